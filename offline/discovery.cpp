#include "offline/discovery.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <iterator>

namespace Offline {

namespace {

constexpr UINT kItemMask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE | LVIF_INDENT;
constexpr std::size_t kTopWindowsReserve = 4096;
constexpr std::size_t kTreeReserve = 1024;

static_assert(LVM_GETITEMTEXTW == 0x1073 && LVM_GETITEMW == 0x104B && LVM_SETITEMW == 0x104C,
              "list-view messages of the terminal's window protocol");
static_assert(kItemMask == 0x1F && LVIS_SELECTED == 0x0002, "item record mask and selected bit");
#if defined(__i386__)
// The item record in its full form, ending with the group fields.
static_assert(sizeof(LVITEMW) == 60, "LVITEMW must have its 60-byte form");
#endif

constexpr int kClassNameSize = 1024;

// The class test of the main window; allocates nothing, so that enumeration callbacks can use it.
bool IsTerminalMainWindow(HWND window) {
  wchar_t name[kClassNameSize] = {};
  GetClassNameW(GetAncestor(window, GA_ROOT), name, kClassNameSize);
  return StrStrIW(name, L"Metaquotes") != nullptr && StrStrIW(name, L"Metatrader") != nullptr;
}

// Reached from the window system, which keeps only a 4-byte aligned stack on 32-bit Windows.
VALDREM_ENTRY BOOL CALLBACK StopAtMainWindow(HWND window, LPARAM found) {
  if (!IsTerminalMainWindow(window)) return TRUE;
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

}  // namespace

BOOL CALLBACK WindowCollector::Append(HWND window, LPARAM collector) {
  auto* self = reinterpret_cast<WindowCollector*>(collector);
  try {
    self->windows->push_back(window);
    return self->windows->size() <= self->limit ? TRUE : FALSE;
  } catch (...) {
    self->error = std::current_exception();
    return FALSE;
  }
}

std::vector<HWND> ListProcessTopWindows() {
  const DWORD process = GetCurrentProcessId();
  std::vector<HWND> all;
  all.reserve(kTopWindowsReserve);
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
  wchar_t buffer[kClassNameSize] = {};
  GetClassNameW(window, buffer, kClassNameSize);
  return std::wstring(buffer);
}

HWND FindTerminalMainWindow() {
  for (HWND window : ListProcessTopWindows()) {
    if (IsTerminalMainWindow(window)) return window;
  }
  return nullptr;
}

bool IsTerminalWindowThread() {
  bool found = false;
  EnumThreadWindows(GetCurrentThreadId(), StopAtMainWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::vector<HWND> CollectWindowTree(HWND window, std::size_t limit) {
  std::vector<HWND> tree;
  tree.reserve(kTreeReserve);
  tree.push_back(window);
  WindowCollector collector{&tree, nullptr, limit};
  // The length is read again before every step: the entries appended so far are visited too.
  for (std::size_t i = 0; i < tree.size() && tree.size() <= limit; ++i) {
    EnumChildWindows(tree[i], WindowCollector::Append, reinterpret_cast<LPARAM>(&collector));
    collector.RethrowIfFailed();
  }
  return tree;
}

std::optional<LRESULT> SendWithLimit(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                          kMessageLimitMs, &result) == 0) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

std::optional<int> ItemCount(HWND list) {
  const std::optional<LRESULT> count = SendWithLimit(list, LVM_GETITEMCOUNT, 0, 0);
  if (!count) return std::nullopt;
  return static_cast<int>(*count);
}

namespace {

// A message that points into `records`; marks them handed over when it gets no answer.
std::optional<LRESULT> SendPointing(HWND window, UINT message, WPARAM wParam,
                                    MessageRecords& records, const void* target) {
  const std::optional<LRESULT> result =
      SendWithLimit(window, message, wParam, reinterpret_cast<LPARAM>(target));
  if (!result) records.handedOver = true;
  return result;
}

// The item record zero-filled, pointing at the zero-filled text buffer.
LVITEMW& FreshItem(MessageRecords& records) {
  std::fill(std::begin(records.text), std::end(records.text), L'\0');
  records.item = LVITEMW{};
  records.item.iSubItem = 0;
  records.item.pszText = records.text;
  records.item.cchTextMax = kItemTextSize;
  return records.item;
}

}  // namespace

std::optional<std::wstring> ReadListItemText(HWND list, int index, MessageRecords& records) {
  const LVITEMW& item = FreshItem(records);
  if (!SendPointing(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), records, &item)) {
    return std::nullopt;
  }
  records.text[kItemTextSize - 1] = L'\0';
  return std::wstring(records.text);
}

bool SelectListItem(HWND list, int index, MessageRecords& records) {
  LVITEMW& item = FreshItem(records);
  item.mask = kItemMask;
  item.iItem = index;
  item.stateMask = 0xFFFFFFFFu;
  if (!SendPointing(list, LVM_GETITEMW, 0, records, &item)) return false;
  if ((item.state & LVIS_SELECTED) != 0) return true;
  item.state += LVIS_SELECTED;
  return SendPointing(list, LVM_SETITEMW, 0, records, &item).has_value();
}

bool SetTitle(HWND window, const std::wstring& title, MessageRecords& records) {
  records.title = title;
  return SendPointing(window, WM_SETTEXT, 0, records, records.title.c_str()).has_value();
}

}  // namespace Offline
