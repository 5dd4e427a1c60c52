// Helpers of the support library's tests: objects that record their destruction, and real threads.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

#include "utils/shared.h"

namespace UtilsTests {

// What a counted object leaves behind when it is destroyed.
struct Tracker {
  std::atomic<int> destroyed{0};
  std::atomic<DWORD> destroyingThread{0};
};

class Counted : public virtual Shared::Base {
 public:
  explicit Counted(Tracker& tracker) : m_tracker(tracker) {}

 protected:
  ~Counted() override {
    m_tracker.destroyingThread = GetCurrentThreadId();
    ++m_tracker.destroyed;
  }

 private:
  Tracker& m_tracker;
};

// A manual-reset event, closed when it goes out of scope.
class Event {
 public:
  Event() : m_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() { CloseHandle(m_handle); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set() { SetEvent(m_handle); }
  // True if the event was set within the time.
  bool Wait(DWORD milliseconds = 10000) {
    return WaitForSingleObject(m_handle, milliseconds) == WAIT_OBJECT_0;
  }

 private:
  HANDLE m_handle;
};

// Runs body(0) .. body(count - 1) on as many threads, released together, and waits for all.
void RunThreads(int count, const std::function<void(int)>& body);

// Waits for a thread handle; true if it ended within the time.
bool WaitThread(HANDLE thread, DWORD milliseconds = 10000);

// The exit code of an ended thread.
DWORD ThreadExitCode(HANDLE thread);

}  // namespace UtilsTests
