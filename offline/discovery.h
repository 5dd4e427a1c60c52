// Finding and reading the terminal's windows inside its own process: the process's top-level
// windows, a window's class name, the terminal's main window, a candidate dialog's window tree,
// and the items of a list view. Plain queries and messages with a time limit; nothing is kept
// between calls.
#pragma once

#include <windows.h>
// After windows.h.
#include <commctrl.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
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

// True when the calling thread owns a window that FindTerminalMainWindow would accept: the thread
// that runs the terminal's windows, which must never wait for a request (the request waits for it).
bool IsTerminalWindowThread();

// The window itself, then every descendant of every entry so far: a descendant at depth d
// (children have depth 1) occurs 2^(d-1) times. Collecting stops as soon as the list holds more
// than `limit` entries; the entries gathered so far are returned, so a caller that only asks
// whether a tree holds exactly `limit` entries gets the same answer at a bounded cost.
std::vector<HWND> CollectWindowTree(HWND window, std::size_t limit = SIZE_MAX);

// How long a request waits for the answer to one message it sends to the terminal's windows.
inline constexpr DWORD kMessageLimitMs = 5000;

// Sends a message to a window of the terminal's and waits for its answer at most kMessageLimitMs,
// and not at all when the window's thread appears hung (it has not taken a message for 5 seconds).
// Empty when no answer came: timed out, hung, or no such window.
std::optional<LRESULT> SendWithLimit(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr int kItemTextSize = 1024;

// What the messages of one request point to: an item's text, the item record and the dialog's
// new title. A message that got no answer in time may still be handled by the window thread later,
// which then reads or writes them: from then on (`handedOver`) they must never be freed.
struct MessageRecords {
  wchar_t text[kItemTextSize];
  LVITEMW item;
  std::wstring title;
  bool handedOver = false;
};

// Deletes a request's records unless a message handed them over to the window thread.
struct FreeUnlessHandedOver {
  void operator()(MessageRecords* records) const {
    if (!records->handedOver) delete records;
  }
};
using OwnedRecords = std::unique_ptr<MessageRecords, FreeUnlessHandedOver>;

// The messages below go through SendWithLimit and point into `records`; each marks them handed
// over when it gets no answer.

// The number of items of the list view; empty when no answer came.
std::optional<int> ItemCount(HWND list);

// Column 0 of the list view's item, at most 1023 characters (empty when the item does not exist);
// no value when no answer came.
std::optional<std::wstring> ReadListItemText(HWND list, int index, MessageRecords& records);

// Sets the item's selected state unless it is already set; other items and the focus are left.
// False when a message got no answer.
bool SelectListItem(HWND list, int index, MessageRecords& records);

// Replaces the window's title; false when no answer came.
bool SetTitle(HWND window, const std::wstring& title, MessageRecords& records);

}  // namespace Offline
