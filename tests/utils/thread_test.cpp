// The thread object on real threads: its failures with their debugger lines and exit codes, its
// lifetime, and concurrent starts.

#include "utils/thread.h"

#include <gtest/gtest.h>
#include <process.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocations.h"
#include "debug_capture.h"
#include "helpers.h"
#include "utils/error.h"

namespace {

using Shared::Ptr;
using TestSupport::DebugCapture;
using Utils::CUtilsError;
using UtilsTests::Event;
using UtilsTests::ThreadExitCode;
using UtilsTests::Tracker;
using UtilsTests::WaitThread;

// A thread whose work is given by the test and that records its destruction.
class TestThread : public Utils::Thread {
 public:
  TestThread(Tracker& tracker, std::function<int()> work)
      : m_tracker(tracker), m_work(std::move(work)) {}
  int Run() override {
    ++m_runs;
    return m_work ? m_work() : Utils::Thread::Run();
  }
  std::atomic<int> m_runs{0};

 protected:
  ~TestThread() override {
    m_tracker.destroyingThread = GetCurrentThreadId();
    ++m_tracker.destroyed;
  }

 private:
  Tracker& m_tracker;
  std::function<int()> m_work;
};

const wchar_t kAlreadyStarted[] = L"CThread was already started! May not run the object twice.";

TEST(Thread, RunResultsAndFailuresBecomeExitCodesAndDebuggerLines) {
  struct Case {
    const char* name;
    std::function<int()> work;
    DWORD exitCode;
    std::vector<std::wstring> writes;
  };
  const Case cases[] = {
      {"base Run", nullptr, 0, {}},
      {"returns 7", [] { return 7; }, 7, {}},
      {"returns -5", [] { return -5; }, 0xFFFFFFFBu, {}},
      {"CUtilsError with E_FAIL",
       []() -> int { throw CUtilsError(L"abc"); },
       0xFFFFFFFFu,
       {L"abc.", L"---- THREAD ERROR, CUE: abc\r\n"}},
      {"CUtilsError with a system code: only the user text",
       []() -> int { throw CUtilsError(HRESULT(0x80070005), L"abc"); },
       0xFFFFFFFFu,
       {CUtilsError(HRESULT(0x80070005), L"abc").GetDescription(),
        L"---- THREAD ERROR, CUE: abc\r\n"}},
      {"CUtilsError with an empty text",
       []() -> int { throw CUtilsError(E_OUTOFMEMORY); },
       0xFFFFFFFFu,
       {CUtilsError(E_OUTOFMEMORY).GetDescription(), L"---- THREAD ERROR, CUE: \r\n"}},
      {"a standard exception",
       []() -> int { throw std::runtime_error("x"); },
       0xFFFFFFFFu,
       {L"---- THREAD ERROR: Unknown exception.\r\n"}},
      {"an int",
       []() -> int { throw 42; },
       0xFFFFFFFFu,
       {L"---- THREAD ERROR: Unknown exception.\r\n"}},
      {"the reference counter's text",
       []() -> int { throw L"Problem..."; },
       0xFFFFFFFFu,
       {L"---- THREAD ERROR: Unknown exception.\r\n"}},
      // The report needs memory: when building its line fails, the report is lost, but the
      // routine still drops its references (checked below for every case).
      {"CUtilsError, with the report's line unable to be built",
       []() -> int {
         const CUtilsError error(L"abc");
         TestSupport::FailAllocationsOnThisThread(0);
         throw error;
       },
       0xFFFFFFFFu,
       {L"abc."}},
      {"an int, with the report's line unable to be built",
       []() -> int {
         TestSupport::FailAllocationsOnThisThread(0);
         throw 42;
       },
       0xFFFFFFFFu,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tracker tracker;
    Ptr<TestThread> object(new TestThread(tracker, c.work));
    DebugCapture capture;
    Ptr<Utils::Thread> started;
    object->Start(started);
    EXPECT_EQ(started.Get(), object.Get());
    ASSERT_NE(object->Handle(), nullptr);
    ASSERT_TRUE(WaitThread(object->Handle()));
    EXPECT_EQ(ThreadExitCode(object->Handle()), c.exitCode);
    EXPECT_EQ(object->ExitCode(), static_cast<int>(c.exitCode));
    EXPECT_EQ(capture.Writes(), c.writes);
    EXPECT_EQ(object->m_runs, 1);
    // The routine has dropped its references (its own and the self reference): ours are the last
    // two.
    EXPECT_EQ(object->RefCount(), 2);
    started.Reset();
    object.Reset();
    EXPECT_EQ(tracker.destroyed, 1);
  }
}

TEST(Thread, SecondStartRaisesAndLeavesTheRunningThreadAlone) {
  Tracker tracker;
  Event go;
  Ptr<TestThread> object(new TestThread(tracker, [&go] {
    go.Wait();
    return 7;
  }));
  Ptr<Utils::Thread> first;
  object->Start(first);
  const HANDLE handle = object->Handle();
  ASSERT_NE(handle, nullptr);

  DebugCapture capture;
  Ptr<Utils::Thread> second;
  try {
    object->Start(second);
    FAIL() << "no error";
  } catch (const CUtilsError& error) {
    EXPECT_EQ(error.GetHResult(), HRESULT(0x80004005));
    EXPECT_EQ(error.GetUserText(), kAlreadyStarted);
  }
  EXPECT_EQ(capture.Writes(), std::vector<std::wstring>{std::wstring(kAlreadyStarted) + L"."});
  EXPECT_FALSE(second);
  EXPECT_EQ(object->Handle(), handle);
  EXPECT_FALSE(WaitThread(handle, 50)) << "the thread still runs";

  go.Set();
  ASSERT_TRUE(WaitThread(handle));
  EXPECT_EQ(ThreadExitCode(handle), 7u);
  EXPECT_EQ(object->m_runs, 1);
  // Also after the thread has finished, the object cannot run again.
  EXPECT_THROW(object->Start(second), CUtilsError);
}

TEST(Thread, NullArgumentEndsTheRoutineWithItsErrorAndExitCodeMinusOne) {
  DebugCapture capture;
  const std::uintptr_t h =
      _beginthreadex(nullptr, 0, &Utils::Thread::ThreadRoutine, nullptr, 0, nullptr);
  ASSERT_NE(h, 0u);
  const HANDLE thread = reinterpret_cast<HANDLE>(h);
  ASSERT_TRUE(WaitThread(thread));
  EXPECT_EQ(ThreadExitCode(thread), 0xFFFFFFFFu);
  CloseHandle(thread);
  EXPECT_EQ(capture.Writes(),
            std::vector<std::wstring>{L"CThread thread routine got a NULL-pointer."});
}

TEST(ThreadLifetime, ConstructionHoldsTheSelfReference) {
  Tracker tracker;
  auto* object = new TestThread(tracker, nullptr);
  EXPECT_EQ(object->RefCount(), 1);
  EXPECT_EQ(object->Handle(), nullptr);
  EXPECT_EQ(object->ExitCode(), 0);
  object->ResetSelfReference();
  EXPECT_EQ(tracker.destroyed, 1);
}

TEST(ThreadLifetime, ObjectLeftWhileRunningIsDestroyedOnTheWorkerAtTheEnd) {
  Tracker tracker;
  Event running;
  Event go;
  HANDLE thread = nullptr;
  {
    Ptr<TestThread> object(new TestThread(tracker, [&running, &go] {
      running.Set();
      go.Wait();
      return 3;
    }));
    Ptr<Utils::Thread> started;
    object->Start(started);
    ASSERT_TRUE(running.Wait());
    EXPECT_EQ(object->RefCount(), 4) << "self, the routine's, ours and the handed-out one";
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), object->Handle(), GetCurrentProcess(), &thread,
                                0, FALSE, DUPLICATE_SAME_ACCESS));
  }  // every outside reference is gone
  EXPECT_FALSE(WaitThread(thread, 50));
  EXPECT_EQ(tracker.destroyed, 0) << "alive until the routine ends";
  go.Set();
  ASSERT_TRUE(WaitThread(thread));
  EXPECT_EQ(ThreadExitCode(thread), 3u);
  EXPECT_EQ(tracker.destroyed, 1);
  EXPECT_EQ(tracker.destroyingThread, GetThreadId(thread));
  EXPECT_NE(tracker.destroyingThread, GetCurrentThreadId());
  CloseHandle(thread);
}

TEST(ThreadLifetime, ObjectLeftAfterItsThreadEndedIsDestroyedByTheLastHolder) {
  Tracker tracker;
  Ptr<Utils::Thread> started;
  {
    Ptr<TestThread> object(new TestThread(tracker, nullptr));
    object->Start(started);
    ASSERT_TRUE(WaitThread(object->Handle()));
  }
  EXPECT_EQ(tracker.destroyed, 0);
  EXPECT_EQ(started->RefCount(), 1);
  started.Reset();
  EXPECT_EQ(tracker.destroyed, 1);
  EXPECT_EQ(tracker.destroyingThread, GetCurrentThreadId());
}

TEST(ThreadLifetime, SynchronousRunThenResettingTheSelfReferenceDestroys) {
  Tracker tracker;
  {
    Ptr<TestThread> object(new TestThread(tracker, [] { return 5; }));
    EXPECT_EQ(object->RefCount(), 2);
    EXPECT_EQ(object->Run(), 5);
    object->ResetSelfReference();
    EXPECT_EQ(object->RefCount(), 1);
    EXPECT_EQ(tracker.destroyed, 0);
  }
  EXPECT_EQ(tracker.destroyed, 1);
  EXPECT_EQ(tracker.destroyingThread, GetCurrentThreadId());
}

// A derived constructor that fails after the thread part exists: the thread part's destructor
// runs while the self reference still holds the object, which must not destroy it a second time.
class FailingThread : public Utils::Thread {
 public:
  FailingThread() { throw std::runtime_error("no"); }
};

// Run in a child process (a death test), so that a destruction gone wrong ends only the child: a
// crash there ends it at once with the exception's code (no debugger is started), and a second
// delete that does not crash is counted by the watch (which keeps the block until it ends).
TEST(ThreadLifetime, FailingDerivedConstructorDestroysTheObjectOnce) {
  EXPECT_EXIT(
      {
        SetUnhandledExceptionFilter(
            [](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
        TestSupport::AllocationWatch watch(sizeof(FailingThread));
        try {
          new FailingThread;
        } catch (const std::runtime_error&) {
        }
        std::_Exit(watch.Made() ? 10 + watch.Deletes() : 1);
      },
      testing::ExitedWithCode(11), "")
      << "exit 11: deleted once, by the failed new-expression; 12: deleted twice; a crash code "
         "(0xC0000005 is -1073741819): destroyed twice";
}

TEST(ThreadStress, ConcurrentStartsStartOneThread) {
  constexpr int kObjects = 40;
  constexpr int kCallers = 8;
  for (int n = 0; n < kObjects; ++n) {
    Tracker tracker;
    Event go;
    Ptr<TestThread> object(new TestThread(tracker, [&go] {
      go.Wait();
      return 0;
    }));
    std::atomic<int> started{0};
    std::atomic<int> refused{0};
    DebugCapture capture;
    UtilsTests::RunThreads(kCallers, [&](int) {
      Ptr<Utils::Thread> out;
      try {
        object->Start(out);
        if (out.Get() == object.Get()) ++started;
      } catch (const CUtilsError& error) {
        if (error.GetUserText() == kAlreadyStarted) ++refused;
      }
    });
    go.Set();
    ASSERT_TRUE(WaitThread(object->Handle()));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(refused, kCallers - 1);
    EXPECT_EQ(object->m_runs, 1);
    EXPECT_EQ(capture.Writes().size(), static_cast<std::size_t>(kCallers - 1));
    object.Reset();
    EXPECT_EQ(tracker.destroyed, 1);
  }
}

TEST(ThreadStress, ManyStartedAndAbandonedObjectsAreEachDestroyedOnce) {
  constexpr int kObjects = 1000;
  std::vector<Tracker> trackers(kObjects);
  std::vector<HANDLE> threads;
  for (int i = 0; i < kObjects; ++i) {
    // Held only by its self reference and the handed-out reference, dropped at once: the routine
    // may finish before Start returns.
    auto* object = new TestThread(trackers[i], [i] { return i; });
    Ptr<Utils::Thread> out;
    object->Start(out);
    ASSERT_EQ(out.Get(), object);
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), out->Handle(), GetCurrentProcess(), &copy, 0,
                                FALSE, DUPLICATE_SAME_ACCESS));
    threads.push_back(copy);
  }
  for (int i = 0; i < kObjects; ++i) {
    ASSERT_TRUE(WaitThread(threads[i]));
    EXPECT_EQ(ThreadExitCode(threads[i]), static_cast<DWORD>(i));
    CloseHandle(threads[i]);
  }
  for (int i = 0; i < kObjects; ++i) EXPECT_EQ(trackers[i].destroyed, 1) << "object " << i;
}

}  // namespace
