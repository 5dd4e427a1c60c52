// Opening an offline chart the way a user would: the terminal's Open Offline dialog is opened with
// its menu command, found among the process's windows, its list awaited and searched, and the
// matching item opened with OK (or "Not found: ..." written into the dialog's title).
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "offline/matching.h"
#include "utils/lock.h"
#include "utils/thread.h"

namespace Offline {

class AcceptedRequest;

// The opener lock and the number of requests accepted and not yet finished, one pair per process
// (a static object, constructed when the module is loaded). The lock is recursive; a request's Run
// holds it from start to end. The count needs no lock, so that the terminal's window thread can
// accept a request and read the count without waiting for a running request.
class OpenerState {
 public:
  OpenerState() = default;
  OpenerState(const OpenerState&) = delete;
  OpenerState& operator=(const OpenerState&) = delete;

  Utils::CCriticalSection& Lock() { return m_lock; }
  // 1 while at least one request is accepted and not finished, else 0. Takes no lock.
  int Busy() const { return m_pending.load() > 0 ? 1 : 0; }

 private:
  friend class AcceptedRequest;

  Utils::CCriticalSection m_lock;
  std::atomic<int> m_pending{0};
};

OpenerState& TheOpenerState();

// One request counted as accepted and not finished, from its construction until its destruction.
// The one owner of a request's busy state: vadOpenOffline accepts the request and hands this token
// to the request object, whose Run finishes it (or the object's destruction, if it never runs).
// Moving hands it on; a token moved from counts nothing.
class AcceptedRequest {
 public:
  explicit AcceptedRequest(OpenerState& state);
  AcceptedRequest(AcceptedRequest&& other) noexcept;
  ~AcceptedRequest();
  AcceptedRequest(const AcceptedRequest&) = delete;
  AcceptedRequest& operator=(const AcceptedRequest&) = delete;

 private:
  OpenerState* m_state = nullptr;
};

// One request: the symbol and the period in minutes, and its accepted-request token. Run works the
// dialog on the calling thread, which must not be the thread that owns the terminal's windows, and
// finishes the request when it ends, however it ends. Every wait of Run is bounded: the dialog
// search and the list wait by the limits below, each message to the terminal's windows by
// kMessageLimitMs (discovery.h); a message without an answer ends the request as a vanished dialog
// does.
class CMyThread : public Utils::Thread {
 public:
  CMyThread(const std::wstring& symbol, int minutes, AcceptedRequest accepted);
  int Run() override;

  // The dialog search gives up after this long without a dialog.
  static constexpr DWORD kDialogSearchLimitMs = 10000;
  // The list wait gives up this long after the first item count: the request then ends as not
  // found.
  static constexpr DWORD kListWaitLimitMs = 10000;

 protected:
  ~CMyThread() override = default;

 private:
  Request m_request;
  AcceptedRequest m_accepted;
};

// The request logic of vadOpenOffline: enters the opener lock, accepts the request (busy from
// then on) and runs it on this thread (flag 0) or on a new worker thread (any other flag). A null
// symbol is an empty one. A failure (conversion, thread start, an error inside a synchronous Run)
// is raised again for the caller to absorb; the request is finished by then.
// On the terminal's window thread (IsTerminalWindowThread) it never waits: it accepts the request
// without the opener lock and starts a worker thread, which waits for the lock; a request with
// flag 0 there, which could not work, runs on a worker thread too, and says so on the debugger
// output.
void OpenOffline(const char* symbol, int period, int flag);

// The request logic of vadIsBusy: 1 while a request is accepted and not finished, read under the
// opener lock (so it waits while a request runs), except on the terminal's window thread, where it
// answers at once.
int IsBusy();

}  // namespace Offline
