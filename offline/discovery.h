// Finding the terminal's windows inside its own process: the process's top-level windows, a
// window's class name, and the terminal's main window. Plain queries; nothing is kept between
// calls.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace Offline {

// Appends every window an enumeration reports (EnumWindows, EnumChildWindows) to `windows`. The
// callback is reached from the window system, so nothing may leave it: an error stops the
// enumeration and is kept for the caller, who raises it again with RethrowIfFailed.
struct WindowCollector {
  std::vector<HWND>* windows;
  std::exception_ptr error;

  static VALDREM_ENTRY BOOL CALLBACK Append(HWND window, LPARAM collector);
  void RethrowIfFailed() const {
    if (error) std::rethrow_exception(error);
  }
};

// The top-level windows of the current process, in the window system's enumeration order (hidden,
// disabled and owned windows included).
std::vector<HWND> ListProcessTopWindows();

// The window's class name (at most 1023 characters), or an empty text when it cannot be read.
std::wstring WindowClassName(HWND window);

// The first window of ListProcessTopWindows whose root's class name contains both "Metaquotes" and
// "Metatrader" in any letter case; null when there is none.
HWND FindTerminalMainWindow();

}  // namespace Offline
