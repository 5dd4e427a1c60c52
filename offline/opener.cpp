#include "offline/opener.h"

#include <commctrl.h>

#include <exception>

#include "engine/engine.h"
#include "offline/discovery.h"
#include "utils/strings.h"

namespace Offline {

namespace {

// Built when the module is loaded, before any export can be called.
OpenerState openerState;

constexpr WPARAM kOpenOfflineCommand = 33053;
constexpr WPARAM kOkIdentifier = 1;
constexpr LONG kCancelIdentifier = 2;
constexpr UINT kItemMask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE | LVIF_INDENT;
constexpr int kTextBufferSize = 1024;
constexpr std::size_t kTreeReserve = 1024;

static_assert(WM_COMMAND == 0x0111 && LVM_GETITEMCOUNT == 0x1004 && LVM_GETITEMTEXTW == 0x1073 &&
                  LVM_GETITEMW == 0x104B && LVM_SETITEMW == 0x104C && GWL_ID == -12,
              "message and index values of the terminal's window protocol");
static_assert(kItemMask == 0x1F && LVIS_SELECTED == 0x0002, "item record mask and selected bit");
#if defined(__i386__)
// The item record in its full form, ending with the group fields.
static_assert(sizeof(LVITEMW) == 60, "LVITEMW must have its 60-byte form");
#endif

constexpr DWORD kAfterCommandMs = 100;
constexpr DWORD kBetweenSweepsMs = 200;
constexpr DWORD kBetweenPollsMs = 200;
constexpr DWORD kAfterOkMs = 100;

// The dialog and its three controls as the search recorded them.
struct DialogWindows {
  HWND dialog = nullptr;
  HWND list = nullptr;
  HWND okButton = nullptr;
  HWND cancelButton = nullptr;

  bool Complete() const {
    return list != nullptr && okButton != nullptr && cancelButton != nullptr;
  }
};

// One candidate: a top-level window without parent or owner whose tree holds exactly 6 entries.
// Records every list view and button it holds; the handles recorded from earlier candidates stay.
void ScanCandidate(HWND candidate, DialogWindows& found) {
  if (GetParent(candidate) != nullptr) return;
  const std::vector<HWND> tree = CollectWindowTree(candidate);
  if (tree.size() != 6) return;
  for (HWND entry : tree) {
    const std::wstring className = WindowClassName(entry);
    if (EqualsNoCase(className, L"SysListView32")) {
      found.list = entry;
      continue;
    }
    const LONG identifier = GetWindowLongW(entry, GWL_ID);
    if (identifier == static_cast<LONG>(kOkIdentifier) && EqualsNoCase(className, L"Button")) {
      found.okButton = entry;
    } else if (identifier == kCancelIdentifier && EqualsNoCase(className, L"Button")) {
      found.cancelButton = entry;
    }
  }
}

// Sweeps the process's top-level windows every 200 ms until a dialog is accepted (true) or the
// search limit has passed without one (false).
bool FindDialog(DialogWindows& found) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    for (HWND candidate : ListProcessTopWindows()) {
      ScanCandidate(candidate, found);
      if (found.Complete()) {
        found.dialog = candidate;
        return true;
      }
    }
    if (GetTickCount64() - start >= CMyThread::kDialogSearchLimitMs) return false;
    Sleep(kBetweenSweepsMs);
  }
}

int ItemCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

// Waits until the list holds, for the second time after the first reading, the same non-zero
// number of items as at that first reading. Zero when the dialog or its list went away meanwhile.
int AwaitFilledList(const DialogWindows& found) {
  const int initialCount = ItemCount(found.list);
  bool seenOnce = false;
  Sleep(kBetweenPollsMs);
  if (!IsWindow(found.dialog)) return 0;
  for (;;) {
    if (!IsWindow(found.list)) return 0;
    const int count = ItemCount(found.list);
    if (count != 0 && count == initialCount) {
      if (seenOnce) return count;
      seenOnce = true;
    }
    Sleep(kBetweenPollsMs);
    if (!IsWindow(found.dialog)) return 0;
  }
}

// Clears the busy flag however Run ends; destroyed before Run's lock is left.
class BusyClearer {
 public:
  explicit BusyClearer(OpenerState& state) : m_state(state) {}
  ~BusyClearer() { m_state.ClearBusy(); }
  BusyClearer(const BusyClearer&) = delete;
  BusyClearer& operator=(const BusyClearer&) = delete;

 private:
  OpenerState& m_state;
};

}  // namespace

void OpenerState::SetBusy() {
  Utils::CLock lock(m_lock);
  m_busy = 1;
}

void OpenerState::ClearBusy() {
  Utils::CLock lock(m_lock);
  m_busy = 0;
}

int OpenerState::Busy() {
  Utils::CLock lock(m_lock);
  return m_busy;
}

OpenerState& TheOpenerState() { return openerState; }

CMyThread::CMyThread(const std::wstring& symbol, int minutes) : m_request{symbol, minutes} {}

int CMyThread::Run() {
  OpenerState& state = TheOpenerState();
  Utils::CLock lock(state.Lock());
  state.SetBusy();
  BusyClearer clearer(state);

  PostMessageW(FindTerminalMainWindow(), WM_COMMAND, kOpenOfflineCommand, 0);
  Sleep(kAfterCommandMs);

  DialogWindows found;
  if (!FindDialog(found)) return 0;

  const int count = AwaitFilledList(found);
  if (count == 0) return 0;
  for (int i = 0; i < count; ++i) {
    if (MatchesRequest(ReadListItemText(found.list, i), m_request)) {
      SelectListItem(found.list, i);
      SendMessageW(found.dialog, WM_COMMAND, kOkIdentifier,
                   reinterpret_cast<LPARAM>(found.okButton));
      Sleep(kAfterOkMs);
      return 0;
    }
  }

  const std::wstring title =
      L"Not found: " + m_request.symbol + L", " + Utils::IntToWString(m_request.minutes);
  SetWindowTextW(found.dialog, title.c_str());
  return 0;
}

std::vector<HWND> CollectWindowTree(HWND window) {
  std::vector<HWND> tree;
  tree.reserve(kTreeReserve);
  tree.push_back(window);
  WindowCollector collector{&tree, nullptr};
  // The length is read again before every step: the entries appended so far are visited too.
  for (std::size_t i = 0; i < tree.size(); ++i) {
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

void OpenOffline(const char* symbol, int period, int flag) {
  OpenerState& state = TheOpenerState();
  // Declared before the lock, so that the lock is left before this reference is dropped.
  Shared::Ptr<CMyThread> request;
  Utils::CLock lock(state.Lock());
  state.SetBusy();
  try {
    const std::wstring wideSymbol =
        Utils::MultiByteToWString(symbol != nullptr ? std::string(symbol) : std::string(), CP_ACP);
    request.Reset(new CMyThread(wideSymbol, period));
    try {
      if (flag == 0) {
        request->Run();
      } else {
        Shared::Ptr<Utils::Thread> started;
        request->Start(started);
      }
    } catch (...) {
      // Run ended by an error, or no thread was created: nobody else drops the self reference.
      request->ResetSelfReference();
      throw;
    }
    if (flag == 0) request->ResetSelfReference();
  } catch (...) {
    state.ClearBusy();
    throw;
  }
}

int IsBusy() { return TheOpenerState().Busy(); }

}  // namespace Offline
