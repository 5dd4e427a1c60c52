// Finding the terminal's windows inside its own process: the process's top-level windows, a
// window's class name, and the terminal's main window. Plain queries; nothing is kept between
// calls.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace Offline {

// The top-level windows of the current process, in the window system's enumeration order (hidden,
// disabled and owned windows included).
std::vector<HWND> ListProcessTopWindows();

// The window's class name (at most 1023 characters), or an empty text when it cannot be read.
std::wstring WindowClassName(HWND window);

// The first window of ListProcessTopWindows whose root's class name contains both "Metaquotes" and
// "Metatrader" in any letter case; null when there is none.
HWND FindTerminalMainWindow();

}  // namespace Offline
