// Opening an offline chart the way a user would: the terminal's Open Offline dialog is opened with
// its menu command, found among the process's windows, its list awaited and searched, and the
// matching item opened with OK (or "Not found: ..." written into the dialog's title).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "offline/matching.h"
#include "utils/sync.h"
#include "utils/thread.h"

namespace Offline {

// The opener lock and the busy flag, one pair per process (a static object, constructed when the
// module is loaded). The flag is only read or written under the lock; the lock is recursive.
class OpenerState {
 public:
  OpenerState() = default;
  OpenerState(const OpenerState&) = delete;
  OpenerState& operator=(const OpenerState&) = delete;

  Utils::CCriticalSection& Lock() { return m_lock; }
  void SetBusy();
  void ClearBusy();
  int Busy();

 private:
  Utils::CCriticalSection m_lock;
  int m_busy = 0;
};

OpenerState& TheOpenerState();

// One request: the symbol and the period in minutes. Run works the dialog on the calling thread,
// which must not be the thread that owns the terminal's windows.
class CMyThread : public Utils::Thread {
 public:
  CMyThread(const std::wstring& symbol, int minutes);
  int Run() override;

  // The dialog search gives up after this long without a dialog.
  static constexpr DWORD kDialogSearchLimitMs = 10000;

 protected:
  ~CMyThread() override = default;

 private:
  Request m_request;
};

// The window itself, then every descendant of every entry so far: a descendant at depth d (children
// have depth 1) occurs 2^(d-1) times.
std::vector<HWND> CollectWindowTree(HWND window);

// Column 0 of the item, at most 1023 characters; empty when the item does not exist.
std::wstring ReadListItemText(HWND list, int index);

// Sets the item's selected state unless it is already set; other items and the focus are left.
void SelectListItem(HWND list, int index);

// The request logic of vadOpenOffline: enters the opener lock, sets the busy flag and runs the
// request on this thread (flag 0) or on a new worker thread (any other flag). A null symbol is an
// empty one. A failure (conversion, thread start, an error inside a synchronous Run) clears the
// busy flag and is raised again; the caller absorbs it.
void OpenOffline(const char* symbol, int period, int flag);

// The request logic of vadIsBusy: the busy flag, read under the opener lock (so it waits while a
// request runs).
int IsBusy();

}  // namespace Offline
