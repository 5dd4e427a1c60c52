// Reference counting, critical sections with their scoped holder, and owning handles, on real
// threads.

#include "utils/shared.h"

#include <gtest/gtest.h>
#include <process.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debug_capture.h"
#include "helpers.h"
#include "utils/error.h"
#include "utils/handle.h"
#include "utils/lock.h"

namespace {

using Shared::Ptr;
using TestSupport::DebugCapture;
using Utils::CCriticalSection;
using Utils::CLock;
using Utils::CUtilsError;
using UtilsTests::Counted;
using UtilsTests::Event;
using UtilsTests::Tracker;

// Another thread that enters the section (and leaves it at once) as soon as it can.
class Contender {
 public:
  explicit Contender(CCriticalSection& section) : m_section(section) {
    m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Routine, this, 0, nullptr));
  }
  // Waits for the thread; should it still be blocked, a fault has already been reported.
  ~Contender() {
    if (m_thread == nullptr) return;
    WaitForSingleObject(m_thread, 10000);
    CloseHandle(m_thread);
  }
  Contender(const Contender&) = delete;
  Contender& operator=(const Contender&) = delete;

  // True if the thread has entered the section within the time.
  bool Entered(DWORD milliseconds) { return m_thread != nullptr && m_entered.Wait(milliseconds); }

 private:
  static unsigned __stdcall Routine(void* p) {
    auto* self = static_cast<Contender*>(p);
    CLock lock(self->m_section);
    self->m_entered.Set();
    return 0;
  }

  CCriticalSection& m_section;
  Event m_entered;
  HANDLE m_thread;
};

TEST(CriticalSection, SameThreadEntersAgain) {
  CCriticalSection section;
  section.Enter();
  {
    CLock inner(section);  // would never return if the section were not recursive
  }
  Contender contender(section);
  EXPECT_FALSE(contender.Entered(100)) << "still held by the first entry";
  section.Leave();
  EXPECT_TRUE(contender.Entered(10000));
}

TEST(CriticalSection, UnlockLeavesOnceOnly) {
  CCriticalSection section;
  section.Enter();
  {
    CLock lock(section);
    lock.Unlock();
    lock.Unlock();
  }  // the destructor must not leave again either
  Contender contender(section);
  EXPECT_FALSE(contender.Entered(100)) << "the explicit Enter is still held";
  section.Leave();
  EXPECT_TRUE(contender.Entered(10000));
}

TEST(CriticalSection, LockIsLeftWhenAnErrorPropagates) {
  CCriticalSection section;
  try {
    CLock lock(section);
    throw CUtilsError(L"inside");
  } catch (const CUtilsError&) {
  }
  Contender contender(section);
  EXPECT_TRUE(contender.Entered(10000));
}

class ThreadHandleTest : public testing::Test {
 protected:
  static HANDLE NewHandle() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  static bool IsOpen(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != 0;
  }
};

TEST_F(ThreadHandleTest, SetHandleOverAHeldHandleRaisesAndKeepsIt) {
  const HANDLE first = NewHandle();
  const HANDLE second = NewHandle();
  Utils::CThreadHandle handle;
  EXPECT_EQ(handle.Get(), nullptr);
  handle.SetHandle(first);
  DebugCapture capture;
  const std::wstring text =
      L"SetHandle() is called, but current handle was not closed and it is not invalid handle!";
  try {
    handle.SetHandle(second);
    FAIL() << "no error";
  } catch (const CUtilsError& error) {
    EXPECT_EQ(error.GetHResult(), HRESULT(0x80004005));
    EXPECT_EQ(error.GetUserText(), text);
  }
  EXPECT_EQ(capture.Writes(), std::vector<std::wstring>{text + L"."});
  EXPECT_EQ(handle.Get(), first);
  EXPECT_TRUE(IsOpen(first)) << "nothing is closed";
  EXPECT_TRUE(IsOpen(second));
  CloseHandle(second);
}

TEST_F(ThreadHandleTest, CloseClosesOnceAndTheDestructorCloses) {
  const HANDLE h = NewHandle();
  {
    Utils::CThreadHandle handle;
    handle.Close();  // empty: nothing happens
    handle.SetHandle(h);
    handle.Close();
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_FALSE(IsOpen(h));
    // A new handle may take the same value; a second Close must not close it.
    const HANDLE other = NewHandle();
    handle.Close();
    EXPECT_TRUE(IsOpen(other));
    CloseHandle(other);
  }
  const HANDLE kept = NewHandle();
  {
    Utils::CThreadHandle handle;
    handle.SetHandle(kept);
  }
  EXPECT_FALSE(IsOpen(kept)) << "closed by the destructor";
}

TEST(SharedPtr, CountsFollowTheReferences) {
  Tracker tracker;
  Counted* object = new Counted(tracker);
  EXPECT_EQ(object->RefCount(), 0);
  {
    Ptr<Counted> a(object);
    EXPECT_EQ(object->RefCount(), 1);
    Ptr<Counted> b(a);
    EXPECT_EQ(object->RefCount(), 2);
    Ptr<Counted> c;
    EXPECT_FALSE(c);
    c = b;
    EXPECT_EQ(object->RefCount(), 3);
    c = c;  // assignment to itself
    EXPECT_EQ(object->RefCount(), 3);
    Ptr<Shared::Base> base(a);
    EXPECT_EQ(object->RefCount(), 4);
    b.Reset();
    EXPECT_FALSE(b);
    EXPECT_EQ(object->RefCount(), 3);
    Ptr<Counted> empty;
    c = empty;
    EXPECT_EQ(c.Get(), nullptr);
    EXPECT_EQ(object->RefCount(), 2);
    EXPECT_EQ(a.Get(), object);
    EXPECT_EQ(&*a, object);
    EXPECT_EQ(tracker.destroyed, 0);
  }
  EXPECT_EQ(tracker.destroyed, 1);
  EXPECT_EQ(tracker.destroyingThread, GetCurrentThreadId());
}

TEST(SharedPtr, ResetToTheObjectAlreadyHeldKeepsItAlive) {
  Tracker tracker;
  Ptr<Counted> p(new Counted(tracker));
  p.Reset(p.Get());
  EXPECT_EQ(tracker.destroyed, 0);
  EXPECT_EQ(p->RefCount(), 1);
  p.Reset(new Counted(tracker));  // the first object goes
  EXPECT_EQ(tracker.destroyed, 1);
  p.Reset();
  EXPECT_EQ(tracker.destroyed, 2);
}

TEST(SharedPtr, CountBelowZeroThrowsProblemAndLeavesTheLock) {
  Tracker tracker;
  Counted* object = new Counted(tracker);
  try {
    object->Release();
    FAIL() << "nothing thrown";
  } catch (const wchar_t* text) {
    EXPECT_EQ(std::wstring(text), L"Problem...");
  } catch (...) {
    FAIL() << "thrown as something else";
  }
  EXPECT_EQ(object->RefCount(), -1);
  EXPECT_EQ(tracker.destroyed, 0);
  // The reference lock is free again: another thread can change a count.
  Contender contender(Shared::ReferenceLock());
  EXPECT_TRUE(contender.Entered(10000));
  object->AddRef();
  object->AddRef();
  object->Release();
  EXPECT_EQ(tracker.destroyed, 1);
}

// A destructor that needs another thread to change a count: it would wait forever if it ran under
// the reference lock.
class NeedsTheLockWhenDestroyed : public Counted {
 public:
  NeedsTheLockWhenDestroyed(Tracker& tracker, bool& otherThreadGotIn)
      : Counted(tracker), m_otherThreadGotIn(otherThreadGotIn) {}

 protected:
  ~NeedsTheLockWhenDestroyed() override {
    Contender contender(Shared::ReferenceLock());
    m_otherThreadGotIn = contender.Entered(2000);
  }

 private:
  bool& m_otherThreadGotIn;
};

// Every way a pointer drops the last reference it held: the destructor must run after the
// reference lock has been left.
TEST(SharedPtr, DestructionHappensAfterTheReferenceLockIsLeft) {
  struct Case {
    const char* name;
    bool holdsAnother;  // the pointer holds another object afterwards
    std::function<void(Ptr<NeedsTheLockWhenDestroyed>&, Tracker&, bool&)> drop;
  };
  const Case cases[] = {
      {"Reset", false, [](auto& p, Tracker&, bool&) { p.Reset(); }},
      {"Reset to another object", true,
       [](auto& p, Tracker& tracker, bool& otherGotIn) {
         p.Reset(new NeedsTheLockWhenDestroyed(tracker, otherGotIn));
       }},
      {"the destructor", false,
       [](auto& p, Tracker&, bool&) {
         Ptr<NeedsTheLockWhenDestroyed> last(p);
         p.Reset();
       }},
      {"assigning an empty pointer", false,
       [](auto& p, Tracker&, bool&) {
         const Ptr<NeedsTheLockWhenDestroyed> empty;
         p = empty;
       }},
      {"assigning a pointer to another object", true,
       [](auto& p, Tracker& tracker, bool& otherGotIn) {
         const Ptr<NeedsTheLockWhenDestroyed> other(
             new NeedsTheLockWhenDestroyed(tracker, otherGotIn));
         p = other;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tracker tracker;
    Tracker otherTracker;
    bool gotIn = false;
    bool otherGotIn = false;
    Ptr<NeedsTheLockWhenDestroyed> p(new NeedsTheLockWhenDestroyed(tracker, gotIn));
    c.drop(p, otherTracker, otherGotIn);
    EXPECT_EQ(tracker.destroyed, 1);
    EXPECT_TRUE(gotIn) << "the destructor ran under the reference lock";
    EXPECT_EQ(static_cast<bool>(p), c.holdsAnother);
    p.Reset();
    EXPECT_EQ(otherTracker.destroyed, c.holdsAnother ? 1 : 0);
    EXPECT_EQ(otherGotIn, c.holdsAnother);
  }
}

TEST(SharedPtrStress, ManyThreadsSharingReferencesDestroyEachObjectOnce) {
  constexpr int kObjects = 64;
  constexpr int kSlots = 16;
  constexpr int kThreads = 16;
  constexpr int kSteps = 3000;
  std::vector<Tracker> trackers(kObjects);
  std::vector<Ptr<Counted>> slots(kSlots);
  // Every thread holds some of the objects at first (and some are in the shared slots) and lets
  // them go while working, so objects lose their last reference on many different threads.
  std::vector<std::vector<Ptr<Counted>>> held(kThreads);
  for (int i = 0; i < kObjects; ++i) {
    Ptr<Counted> object(new Counted(trackers[i]));
    held[i % kThreads].push_back(object);
    if (i < kSlots) slots[i] = object;
  }

  UtilsTests::RunThreads(kThreads, [&](int index) {
    std::vector<Ptr<Counted>> mine;
    mine.swap(held[index]);
    unsigned seed = 12345u + static_cast<unsigned>(index);
    auto next = [&seed](unsigned n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    for (int step = 0; step < kSteps; ++step) {
      Ptr<Counted>& slot = slots[next(kSlots)];
      switch (next(5)) {
        case 0: {  // copy from a shared slot and drop it again
          Ptr<Counted> copy(slot);
          Ptr<Counted> second = copy;
          break;
        }
        case 1:  // reset a shared slot to one of my objects
          if (!mine.empty()) slot.Reset(mine[next(static_cast<unsigned>(mine.size()))].Get());
          break;
        case 2: {  // reset a shared slot to what another slot holds
          Ptr<Counted> other(slots[next(kSlots)]);
          slot = other;
          break;
        }
        case 3:  // drop one of my references
          if (!mine.empty()) mine.pop_back();
          break;
        case 4:  // empty a slot
          slot.Reset();
          break;
      }
    }
  });
  int destroyedWhileRunning = 0;
  for (const Tracker& t : trackers) destroyedWhileRunning += t.destroyed;
  EXPECT_GT(destroyedWhileRunning, 0) << "the workers dropped last references too";
  for (Ptr<Counted>& slot : slots) slot.Reset();
  for (int i = 0; i < kObjects; ++i) EXPECT_EQ(trackers[i].destroyed, 1) << "object " << i;
}

}  // namespace
