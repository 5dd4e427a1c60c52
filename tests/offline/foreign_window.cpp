// A terminal-like window in another process: a top-level window whose class name holds both words
// the opener looks for. It lives until it is closed, at most a minute.
#include "foreign_window.h"

#include <windows.h>

int main() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
  };
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = OfflineTests::kForeignClass;
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, OfflineTests::kForeignClass, L"Another terminal",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
  if (window == nullptr) return 1;
  SetTimer(window, 1, 60000, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER) DestroyWindow(window);
    DispatchMessageW(&message);
  }
  return 0;
}
