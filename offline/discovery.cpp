#include "offline/discovery.h"

#include <commctrl.h>
#include <shlwapi.h>

namespace Offline {

namespace {

constexpr UINT kItemMask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE | LVIF_INDENT;
constexpr int kTextBufferSize = 1024;
constexpr std::size_t kTopWindowsReserve = 4096;
constexpr std::size_t kTreeReserve = 1024;

static_assert(LVM_GETITEMTEXTW == 0x1073 && LVM_GETITEMW == 0x104B && LVM_SETITEMW == 0x104C,
              "list-view messages of the terminal's window protocol");
static_assert(kItemMask == 0x1F && LVIS_SELECTED == 0x0002, "item record mask and selected bit");
#if defined(__i386__)
// The item record in its full form, ending with the group fields.
static_assert(sizeof(LVITEMW) == 60, "LVITEMW must have its 60-byte form");
#endif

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

std::wstring ReadListItemText(HWND list, int index) {
  wchar_t buffer[kTextBufferSize] = {};
  LVITEMW item = {};
  item.iSubItem = 0;
  item.pszText = buffer;
  item.cchTextMax = kTextBufferSize;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  buffer[kTextBufferSize - 1] = L'\0';
  return std::wstring(buffer);
}

void SelectListItem(HWND list, int index) {
  wchar_t buffer[kTextBufferSize] = {};
  LVITEMW item = {};
  item.mask = kItemMask;
  item.iItem = index;
  item.iSubItem = 0;
  item.stateMask = 0xFFFFFFFFu;
  item.pszText = buffer;
  item.cchTextMax = kTextBufferSize;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  if ((item.state & LVIS_SELECTED) == 0) {
    item.state += LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
}

}  // namespace Offline
