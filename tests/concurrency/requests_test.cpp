// Many threads issue offline-open requests at the same time, half of them on the caller's thread
// and half on worker threads, while another thread polls the busy flag. Every request is served,
// one at a time, nothing deadlocks, the busy flag ends at 0 and every request object is destroyed.
//
// The requests go through Offline::OpenOffline and Offline::IsBusy, the logic behind the exports
// vadOpenOffline and vadIsBusy. The program replaces operator new and delete: the request object is
// the first allocation of its size that a request makes on its calling thread, and its delete
// (on whichever thread drops the last reference) is its destruction.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "offline/opener.h"
#include "standin.h"

namespace {

// The request objects seen: made on a request's calling thread, destroyed anywhere. A fixed table,
// so that recording allocates nothing.
constexpr int kMaxTracked = 64;
std::atomic<void*> made[kMaxTracked];
std::atomic<bool> destroyed[kMaxTracked];
std::atomic<int> madeCount{0};
thread_local bool awaitingRequestObject = false;

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (awaitingRequestObject && size == sizeof(Offline::CMyThread)) {
    awaitingRequestObject = false;
    const int slot = madeCount.fetch_add(1);
    if (slot < kMaxTracked) made[slot].store(p);
  }
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  const int count = madeCount.load();
  for (int i = 0; i < count && i < kMaxTracked; ++i) {
    if (made[i].load() == p && !destroyed[i].load()) {
      destroyed[i].store(true);
      break;
    }
  }
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

constexpr int kThreads = 8;
constexpr int kRequestsPerThread = 2;  // one on the caller's thread, one on a worker thread
constexpr int kRequests = kThreads * kRequestsPerThread;
constexpr DWORD kDeadlineMs = 45000;

std::string SymbolOf(int thread, int request) {
  return "SYM" + std::to_string(thread) + "X" + std::to_string(request);
}

struct RequestThread {
  int index = 0;
  HANDLE go = nullptr;
  std::atomic<int> done{0};
};

DWORD WINAPI IssueRequests(void* argument) {
  RequestThread& self = *static_cast<RequestThread*>(argument);
  WaitForSingleObject(self.go, INFINITE);
  for (int r = 0; r < kRequestsPerThread; ++r) {
    // Even threads start with the synchronous mode, odd ones with the worker-thread mode.
    const int flag = (self.index + r) % 2 == 0 ? 0 : 1;
    const std::string symbol = SymbolOf(self.index, r);
    awaitingRequestObject = true;
    try {
      Offline::OpenOffline(symbol.c_str(), 60, flag);
    } catch (...) {
      ADD_FAILURE() << "request " << symbol << " raised an error";
    }
    awaitingRequestObject = false;
    self.done.fetch_add(1);
  }
  return 0;
}

struct Poller {
  std::atomic<bool> stop{false};
  std::atomic<long> polls{0};
  std::atomic<long> outOfRange{0};
};

DWORD WINAPI PollBusy(void* argument) {
  Poller& poller = *static_cast<Poller*>(argument);
  while (!poller.stop.load()) {
    const int busy = Offline::IsBusy();
    if (busy != 0 && busy != 1) poller.outOfRange.fetch_add(1);
    poller.polls.fetch_add(1);
    Sleep(1);
  }
  return 0;
}

// Waits for `ready` to hold, at most until the deadline.
template <typename Ready>
bool WaitFor(Ready ready, ULONGLONG deadline) {
  while (!ready()) {
    if (GetTickCount64() > deadline) return false;
    Sleep(20);
  }
  return true;
}

TEST(ConcurrentRequests, EveryRequestServedOneAtATimeAndEveryObjectDestroyed) {
  std::vector<std::wstring> items;
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRequestsPerThread; ++r) {
      const std::string symbol = SymbolOf(t, r);
      items.push_back(std::wstring(symbol.begin(), symbol.end()) + L",H1");
    }
  }
  items.push_back(L"EURUSD,H1");

  StandIn::Terminal terminal;
  terminal.SetDialogOptions(StandIn::WithItems(items));
  ASSERT_EQ(Offline::IsBusy(), 0);
  const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;

  Poller poller;
  HANDLE pollThread = CreateThread(nullptr, 0, PollBusy, &poller, 0, nullptr);
  ASSERT_NE(pollThread, nullptr);

  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<RequestThread> requesters(kThreads);
  std::vector<HANDLE> threads;
  for (int t = 0; t < kThreads; ++t) {
    requesters[t].index = t;
    requesters[t].go = go;
    threads.push_back(CreateThread(nullptr, 0, IssueRequests, &requesters[t], 0, nullptr));
    ASSERT_NE(threads.back(), nullptr);
  }
  SetEvent(go);

  // No deadlock: every calling thread returns, every request reaches its OK, the flag drops to 0.
  const DWORD waited = WaitForMultipleObjects(kThreads, threads.data(), TRUE, kDeadlineMs);
  const bool allOk = WaitFor([&] { return terminal.Events().size() >= 2u * kRequests; }, deadline);
  const bool idle = WaitFor([] { return Offline::IsBusy() == 0; }, deadline);
  // The worker threads drop their references just after their request ends.
  const bool allDestroyed = WaitFor(
      [] {
        for (int i = 0; i < kRequests; ++i) {
          if (!destroyed[i].load()) return false;
        }
        return true;
      },
      deadline);
  poller.stop.store(true);
  if (waited == WAIT_TIMEOUT || !allOk || !idle) {
    // A deadlocked request thread cannot be joined: report and end the program.
    ADD_FAILURE() << "requests did not finish within " << kDeadlineMs << " ms (threads "
                  << (waited == WAIT_TIMEOUT ? "stuck" : "returned") << ", "
                  << terminal.Events().size() / 2 << " of " << kRequests << " OKs)";
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  WaitForSingleObject(pollThread, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  CloseHandle(pollThread);
  CloseHandle(go);

  // Served, one at a time: the terminal saw command, OK, command, OK... and never two commands
  // in a row; each request opened its own item.
  const std::vector<std::wstring> events = terminal.Events();
  ASSERT_EQ(events.size(), 2u * kRequests);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i], i % 2 == 0 ? L"command" : L"ok") << "event " << i;
  }
  const std::vector<StandIn::DialogRecord> dialogs = terminal.Dialogs();
  ASSERT_EQ(dialogs.size(), static_cast<std::size_t>(kRequests));
  std::set<int> opened;
  for (std::size_t i = 0; i < dialogs.size(); ++i) {
    EXPECT_TRUE(dialogs[i].okPressed) << "dialog " << i;
    ASSERT_EQ(dialogs[i].selectedAtOk.size(), 1u) << "dialog " << i;
    opened.insert(dialogs[i].selectedAtOk.front());
    if (i > 0) {
      EXPECT_GE(dialogs[i].openedTick, dialogs[i - 1].firstTextTick) << "dialog " << i;
    }
  }
  EXPECT_EQ(opened.size(), static_cast<std::size_t>(kRequests));
  EXPECT_EQ(opened.count(kRequests), 0u);  // EURUSD was asked for by nobody

  // The busy flag, polled all along, only ever read 0 or 1, and ends at 0.
  EXPECT_GT(poller.polls.load(), 0);
  EXPECT_EQ(poller.outOfRange.load(), 0);
  EXPECT_EQ(Offline::IsBusy(), 0);

  // Every request object was made once and destroyed.
  EXPECT_EQ(madeCount.load(), kRequests);
  EXPECT_TRUE(allDestroyed);
  for (int i = 0; i < kRequests && i < kMaxTracked; ++i) {
    EXPECT_TRUE(destroyed[i].load()) << "request object " << i << " still alive";
  }
}

}  // namespace
