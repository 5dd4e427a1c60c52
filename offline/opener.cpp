#include "offline/opener.h"

#include <commctrl.h>

#include <optional>
#include <utility>
#include <vector>

#include "offline/discovery.h"
#include "utils/strings.h"

namespace Offline {

namespace {

// Built when the module is loaded, before any export can be called.
OpenerState openerState;

constexpr WPARAM kOpenOfflineCommand = 33053;
constexpr WPARAM kOkIdentifier = 1;
constexpr LONG kCancelIdentifier = 2;
// The dialog's window tree as the search collects it holds exactly this many entries.
constexpr std::size_t kDialogTreeEntries = 6;

static_assert(WM_COMMAND == 0x0111 && LVM_GETITEMCOUNT == 0x1004 && GWL_ID == -12,
              "message and index values of the terminal's window protocol");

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

// One candidate: a top-level window without parent or owner whose tree holds exactly 6 entries
// (its collection stops at the seventh). Records every list view and button it holds; the handles
// recorded from earlier candidates stay.
void ScanCandidate(HWND candidate, DialogWindows& found) {
  if (GetParent(candidate) != nullptr) return;
  const std::vector<HWND> tree = CollectWindowTree(candidate, kDialogTreeEntries);
  if (tree.size() != kDialogTreeEntries) return;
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

// Sweeps the process's top-level windows every 200 ms until a dialog is accepted (true), or the
// search limit has passed without one, or the terminal's main window is gone (false).
bool FindDialog(HWND mainWindow, DialogWindows& found) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (!IsWindow(mainWindow)) return false;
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

enum class ListWait {
  kFilled,    // the count to match is known
  kVanished,  // the dialog or its list went away, or the list did not answer in time
  kTimedOut,  // the list did not settle within the limit
};

// Waits until the list holds, for the second time after the first reading, the same non-zero
// number of items as at that first reading (then `count` is that number), polling every 200 ms
// for at most the list-wait limit from the first reading.
ListWait AwaitFilledList(const DialogWindows& found, int& count) {
  const ULONGLONG firstReading = GetTickCount64();
  const std::optional<int> initialCount = ItemCount(found.list);
  if (!initialCount) return ListWait::kVanished;
  bool seenOnce = false;
  for (;;) {
    Sleep(kBetweenPollsMs);
    if (!IsWindow(found.dialog) || !IsWindow(found.list)) return ListWait::kVanished;
    const std::optional<int> polled = ItemCount(found.list);
    if (!polled) return ListWait::kVanished;
    count = *polled;
    if (count != 0 && count == *initialCount) {
      if (seenOnce) return ListWait::kFilled;
      seenOnce = true;
    }
    if (GetTickCount64() - firstReading >= CMyThread::kListWaitLimitMs) return ListWait::kTimedOut;
  }
}

}  // namespace

OpenerState& TheOpenerState() { return openerState; }

AcceptedRequest::AcceptedRequest(OpenerState& state) : m_state(&state) { ++state.m_pending; }

AcceptedRequest::AcceptedRequest(AcceptedRequest&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr)) {}

// A token moved from counts nothing.
AcceptedRequest::~AcceptedRequest() {
  if (m_state != nullptr) --m_state->m_pending;
}

CMyThread::CMyThread(const std::wstring& symbol, int minutes, AcceptedRequest accepted)
    : m_request{symbol, minutes}, m_accepted(std::move(accepted)) {}

int CMyThread::Run() {
  OpenerState& state = TheOpenerState();
  Utils::CLock lock(state.Lock());
  // Declared after the lock: the request is finished however Run ends, before the lock is left.
  AcceptedRequest finishing(std::move(m_accepted));

  const HWND mainWindow = FindTerminalMainWindow();
  if (mainWindow == nullptr) return 0;  // no window would ever open the dialog
  PostMessageW(mainWindow, WM_COMMAND, kOpenOfflineCommand, 0);
  Sleep(kAfterCommandMs);

  DialogWindows found;
  if (!FindDialog(mainWindow, found)) return 0;

  // On the heap: a message that gets no answer in time hands them over to the window thread.
  const OwnedRecords records(new MessageRecords());
  int count = 0;
  const ListWait wait = AwaitFilledList(found, count);
  if (wait == ListWait::kVanished) return 0;
  if (wait == ListWait::kFilled) {
    for (int i = 0; i < count; ++i) {
      const std::optional<std::wstring> text = ReadListItemText(found.list, i, *records);
      if (!text) return 0;
      if (MatchesRequest(*text, m_request)) {
        if (!SelectListItem(found.list, i, *records)) return 0;
        if (!SendWithLimit(found.dialog, WM_COMMAND, kOkIdentifier,
                           reinterpret_cast<LPARAM>(found.okButton))) {
          return 0;
        }
        Sleep(kAfterOkMs);
        return 0;
      }
    }
  }

  // No item matched, or the list never settled: the dialog stays open for the user.
  SetTitle(found.dialog,
           L"Not found: " + m_request.symbol + L", " + Utils::IntToWString(m_request.minutes),
           *records);
  return 0;
}

void OpenOffline(const char* symbol, int period, int flag) {
  OpenerState& state = TheOpenerState();
  // The window thread must never wait for the opener lock: the request holding it may be waiting
  // for this very thread.
  const bool windowThread = IsTerminalWindowThread();
  if (windowThread && flag == 0) {
    OutputDebugStringW(
        L"vadOpenOffline: flag 0 on the terminal's window thread, which the request needs; it runs "
        L"on a worker thread.\r\n");
    flag = 1;
  }
  // Declared before the lock, so that the lock is left before this reference is dropped.
  Shared::Ptr<CMyThread> request;
  std::optional<Utils::CLock> lock;
  if (!windowThread) lock.emplace(state.Lock());
  // Busy from here on. A failure before the request object exists finishes the request here; the
  // object takes the token over, and its Run, or its destruction if it never runs, finishes it.
  AcceptedRequest accepted(state);
  const std::wstring wideSymbol =
      Utils::MultiByteToWString(symbol != nullptr ? std::string(symbol) : std::string(), CP_ACP);
  request.Reset(new CMyThread(wideSymbol, period, std::move(accepted)));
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
}

int IsBusy() {
  OpenerState& state = TheOpenerState();
  if (IsTerminalWindowThread()) return state.Busy();
  Utils::CLock lock(state.Lock());
  return state.Busy();
}

}  // namespace Offline
