#include "offline/discovery.h"

#include <shlwapi.h>

#include <exception>

#include "engine/engine.h"

namespace Offline {

namespace {

struct Enumeration {
  std::vector<HWND>* windows;
  std::exception_ptr error;
};

// Reached from the window system: nothing may leave it, so an error stops the enumeration and is
// raised again by the caller.
VALDREM_ENTRY BOOL CALLBACK AppendTopWindow(HWND window, LPARAM context) {
  auto* enumeration = reinterpret_cast<Enumeration*>(context);
  try {
    enumeration->windows->push_back(window);
    return TRUE;
  } catch (...) {
    enumeration->error = std::current_exception();
    return FALSE;
  }
}

}  // namespace

std::vector<HWND> ListProcessTopWindows() {
  const DWORD process = GetCurrentProcessId();
  std::vector<HWND> all;
  all.reserve(4096);
  Enumeration enumeration{&all, nullptr};
  EnumWindows(AppendTopWindow, reinterpret_cast<LPARAM>(&enumeration));
  if (enumeration.error) std::rethrow_exception(enumeration.error);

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
