#include "offline/discovery.h"

#include <shlwapi.h>

namespace Offline {

BOOL CALLBACK WindowCollector::Append(HWND window, LPARAM collector) {
  auto* self = reinterpret_cast<WindowCollector*>(collector);
  try {
    self->windows->push_back(window);
    return TRUE;
  } catch (...) {
    self->error = std::current_exception();
    return FALSE;
  }
}

std::vector<HWND> ListProcessTopWindows() {
  const DWORD process = GetCurrentProcessId();
  std::vector<HWND> all;
  all.reserve(4096);
  WindowCollector collector{&all, nullptr};
  EnumWindows(WindowCollector::Append, reinterpret_cast<LPARAM>(&collector));
  collector.RethrowIfFailed();

  std::vector<HWND> own;
  for (HWND window : all) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process) own.push_back(window);
  }
  return own;
}

std::wstring WindowClassName(HWND window) {
  wchar_t buffer[1024] = {};
  GetClassNameW(window, buffer, 1024);
  return std::wstring(buffer);
}

HWND FindTerminalMainWindow() {
  for (HWND window : ListProcessTopWindows()) {
    const std::wstring name = WindowClassName(GetAncestor(window, GA_ROOT));
    if (StrStrIW(name.c_str(), L"Metaquotes") != nullptr &&
        StrStrIW(name.c_str(), L"Metatrader") != nullptr) {
      return window;
    }
  }
  return nullptr;
}

}  // namespace Offline
