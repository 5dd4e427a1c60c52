// Finding and reading the terminal's windows inside its own process: the process's top-level
// windows, a window's class name, the terminal's main window, a candidate dialog's window tree,
// and the items of a list view. Plain queries and messages; nothing is kept between calls.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "abi/entry.h"

namespace Offline {

// Appends every window an enumeration reports (EnumWindows, EnumChildWindows) to `windows`, and
// stops the enumeration once the list holds more than `limit` entries. The callback is reached
// from the window system, so nothing may leave it: an error stops the enumeration and is kept for
// the caller, who raises it again with RethrowIfFailed.
struct WindowCollector {
  std::vector<HWND>* windows;
  std::exception_ptr error;
  std::size_t limit = SIZE_MAX;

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

// The window itself, then every descendant of every entry so far: a descendant at depth d
// (children have depth 1) occurs 2^(d-1) times. Collecting stops as soon as the list holds more
// than `limit` entries; the entries gathered so far are returned, so a caller that only asks
// whether a tree holds exactly `limit` entries gets the same answer at a bounded cost.
std::vector<HWND> CollectWindowTree(HWND window, std::size_t limit = SIZE_MAX);

// Column 0 of the list view's item, at most 1023 characters; empty when the item does not exist.
std::wstring ReadListItemText(HWND list, int index);

// Sets the item's selected state unless it is already set; other items and the focus are left.
void SelectListItem(HWND list, int index);

}  // namespace Offline
