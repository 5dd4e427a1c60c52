// Many threads issue offline-open requests at the same time, half of them on the caller's thread
// and half on worker threads, while another thread polls the busy flag. Every request is served,
// one at a time, nothing deadlocks, the busy flag never reads 0 while a worker request is accepted
// and not finished, it ends at 0, and every request object is destroyed.
//
// The requests go through Offline::OpenOffline and Offline::IsBusy, the logic behind the exports
// vadOpenOffline and vadIsBusy, linked into this program so that its allocation hooks
// (test_allocations) see every request object: the first allocation of its size that a request
// makes on its calling thread, deleted on whichever thread drops the last reference.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "allocations.h"
#include "offline/opener.h"
#include "standin.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRequestsPerThread = 2;  // one on the caller's thread, one on a worker thread
constexpr int kRequests = kThreads * kRequestsPerThread;
constexpr DWORD kDeadlineMs = 45000;

std::string SymbolOf(int thread, int request) {
  return "SYM" + std::to_string(thread) + "X" + std::to_string(request);
}

// Request r of thread t asks for item t * kRequestsPerThread + r.
int ItemOf(int thread, int request) { return thread * kRequestsPerThread + request; }

struct RequestThread {
  int index = 0;
  HANDLE go = nullptr;
  std::atomic<int> done{0};
  std::unique_ptr<TestSupport::AllocationWatch> objects[kRequestsPerThread];
};

// Per item: its worker request's vadOpenOffline has returned (the request is accepted).
std::atomic<bool> workerAccepted[kRequests];

DWORD WINAPI IssueRequests(void* argument) {
  RequestThread& self = *static_cast<RequestThread*>(argument);
  WaitForSingleObject(self.go, INFINITE);
  for (int r = 0; r < kRequestsPerThread; ++r) {
    // Even threads start with the synchronous mode, odd ones with the worker-thread mode.
    const int flag = (self.index + r) % 2 == 0 ? 0 : 1;
    const std::string symbol = SymbolOf(self.index, r);
    self.objects[r] = std::make_unique<TestSupport::AllocationWatch>(sizeof(Offline::CMyThread));
    try {
      Offline::OpenOffline(symbol.c_str(), 60, flag);
      if (flag != 0) workerAccepted[ItemOf(self.index, r)].store(true);
    } catch (...) {
      ADD_FAILURE() << "request " << symbol << " raised an error";
    }
    self.done.fetch_add(1);
  }
  return 0;
}

struct Poller {
  StandIn::Terminal* terminal = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<long> polls{0};
  std::atomic<long> zeroReadings{0};
  std::atomic<long> outOfRange{0};
  // Readings of 0 while a worker request was accepted before the reading and still had not
  // pressed its OK after it.
  std::atomic<long> zeroWhileAccepted{0};
};

DWORD WINAPI PollBusy(void* argument) {
  Poller& poller = *static_cast<Poller*>(argument);
  while (!poller.stop.load()) {
    std::vector<int> accepted;
    for (int i = 0; i < kRequests; ++i) {
      if (workerAccepted[i].load()) accepted.push_back(i);
    }
    const int busy = Offline::IsBusy();
    poller.polls.fetch_add(1);
    if (busy != 0 && busy != 1) poller.outOfRange.fetch_add(1);
    if (busy == 0) {
      poller.zeroReadings.fetch_add(1);
      std::set<int> opened;
      for (const StandIn::DialogRecord& dialog : poller.terminal->Dialogs()) {
        if (dialog.okPressed && !dialog.selectedAtOk.empty()) {
          opened.insert(dialog.selectedAtOk.front());
        }
      }
      for (int item : accepted) {
        if (opened.count(item) == 0) poller.zeroWhileAccepted.fetch_add(1);
      }
    }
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
  poller.terminal = &terminal;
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
      [&] {
        for (const RequestThread& t : requesters) {
          for (const auto& object : t.objects) {
            if (!object || object->Deletes() == 0) return false;
          }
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

  // The busy flag, polled all along, only ever read 0 or 1, never 0 while a worker request was
  // accepted and not finished, and ends at 0.
  EXPECT_GT(poller.polls.load(), 0);
  EXPECT_EQ(poller.outOfRange.load(), 0);
  EXPECT_EQ(poller.zeroWhileAccepted.load(), 0)
      << "of " << poller.zeroReadings.load() << " readings of 0";
  EXPECT_EQ(Offline::IsBusy(), 0);

  // Every request object was made once and destroyed once.
  EXPECT_TRUE(allDestroyed);
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRequestsPerThread; ++r) {
      const TestSupport::AllocationWatch& object = *requesters[t].objects[r];
      EXPECT_TRUE(object.Made()) << "request " << SymbolOf(t, r);
      EXPECT_EQ(object.Deletes(), 1) << "request " << SymbolOf(t, r);
    }
  }
}

}  // namespace
