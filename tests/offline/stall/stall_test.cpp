// A terminal whose window thread calls the exports, stalls or never returns, and a terminal without
// a main window or that loses it during a request. No call may hang: every case ends within its
// bound, and a call that does not return fails the test by its own time limit.
//
// The exports and the opener are linked into the program (not loaded from the DLL), so that its
// allocation hooks can watch the records a request's messages point to.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "abi/entry.h"
#include "allocations.h"
#include "debug_capture.h"
#include "offline/discovery.h"
#include "standin.h"

extern "C" void VALDREM_STDCALL vadOpenOffline(const char* symbol, int period, int flag);
extern "C" int VALDREM_STDCALL vadIsBusy();

namespace {

using StandIn::DialogOptions;
using StandIn::DialogRecord;

constexpr ULONGLONG kMessageLimitMs = Offline::kMessageLimitMs;
// Slack for the scheduling of a loaded machine.
constexpr ULONGLONG kSlackMs = 1500;

// A deadlock of the terminal's window thread cannot be undone from the test: the program ends.
[[noreturn]] void EndHung(const char* what) {
  std::fprintf(stderr, "HUNG: %s\n", what);
  std::fflush(stderr);
  std::_Exit(3);
}

// Runs a call on a thread of its own, so that a call that does not return fails the test instead
// of hanging it.
class Watched {
 public:
  explicit Watched(std::function<void()> call) : m_call(std::move(call)) {
    m_start = GetTickCount64();
    m_thread = CreateThread(nullptr, 0, Main, this, 0, nullptr);
  }
  ~Watched() {
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;

  // How long the call took, once it has returned within `limitMs`; nothing if it has not.
  std::optional<ULONGLONG> Wait(ULONGLONG limitMs) {
    if (WaitForSingleObject(m_thread, static_cast<DWORD>(limitMs)) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    return m_end - m_start;
  }

 private:
  static DWORD WINAPI Main(void* self) {
    auto* watched = static_cast<Watched*>(self);
    watched->m_call();
    watched->m_end = GetTickCount64();
    return 0;
  }

  std::function<void()> m_call;
  ULONGLONG m_start = 0;
  ULONGLONG m_end = 0;
  HANDLE m_thread = nullptr;
};

// vadIsBusy from a thread that is not the window thread, which waits while a request runs.
struct BusyReading {
  int busy = -1;
  std::optional<ULONGLONG> took;
};

BusyReading ReadBusyWithin(ULONGLONG limitMs) {
  auto reading = std::make_shared<BusyReading>();
  Watched call([reading] { reading->busy = vadIsBusy(); });
  reading->took = call.Wait(limitMs);
  if (!reading->took) EndHung("vadIsBusy did not return");
  return *reading;
}

bool WaitUntilIdle(ULONGLONG limitMs) {
  const ULONGLONG start = GetTickCount64();
  while (vadIsBusy() != 0) {
    if (GetTickCount64() - start > limitMs) return false;
    Sleep(10);
  }
  return true;
}

// The opener lock is free again: a request whose dialog holds its item is served at once.
void ExpectTheNextRequestServedAtOnce(StandIn::Terminal& terminal) {
  terminal.SetDialogOptions(StandIn::WithItems({L"GBPUSD,H1", L"EURUSD,H1"}));
  const std::size_t before = terminal.Dialogs().size();
  Watched request([] { vadOpenOffline("EURUSD", 60, 0); });
  const std::optional<ULONGLONG> took = request.Wait(3000);
  ASSERT_TRUE(took.has_value()) << "the next request was not served";
  const std::vector<DialogRecord> dialogs = terminal.Dialogs();
  ASSERT_EQ(dialogs.size(), before + 1);
  EXPECT_TRUE(dialogs.back().okPressed);
  EXPECT_EQ(dialogs.back().selectedAtOk, std::vector<int>{1});
}

// The terminal's window thread calls the exports while a worker's request works the dialog (and
// holds the opener lock): vadIsBusy answers 1 at once, vadOpenOffline accepts its request at once,
// with flag 0 too (on a worker thread, and it says so). Every request then completes, one after
// the other, and the busy state reads 1 until the last has ended.
TEST(WindowThread, NeverWaitsForARequestAndEveryRequestCompletes) {
  StandIn::Terminal terminal;
  DialogOptions options = StandIn::WithItems({L"GBPUSD,H1", L"EURUSD,H1", L"USDJPY,H1"});
  options.countScript = {3, 2, 3, 3};  // the first request's list settles at its fourth reading
  terminal.SetDialogOptions(options);
  ASSERT_EQ(vadIsBusy(), 0);

  vadOpenOffline("EURUSD", 60, 1);
  const ULONGLONG deadline = GetTickCount64() + 5000;
  while (terminal.Dialogs().empty() || terminal.Dialogs().front().countsAnswered.empty()) {
    ASSERT_LT(GetTickCount64(), deadline) << "the first request did not reach its list wait";
    Sleep(10);
  }

  TestSupport::DebugCapture debug;
  struct Calls {
    std::vector<int> busy;
    std::vector<ULONGLONG> took;
  };
  auto calls = std::make_shared<Calls>();
  Watched onWindowThread([&terminal, calls] {
    terminal.Invoke([calls] {
      const auto timed = [calls](const std::function<void()>& call) {
        const ULONGLONG start = GetTickCount64();
        call();
        calls->took.push_back(GetTickCount64() - start);
      };
      timed([calls] { calls->busy.push_back(vadIsBusy()); });
      timed([] { vadOpenOffline("GBPUSD", 60, 1); });
      timed([] { vadOpenOffline("USDJPY", 60, 0); });
      timed([calls] { calls->busy.push_back(vadIsBusy()); });
    });
  });
  if (!onWindowThread.Wait(5000)) EndHung("an export did not return on the window thread");
  EXPECT_EQ(calls->busy, (std::vector<int>{1, 1}));
  ASSERT_EQ(calls->took.size(), 4u);
  std::printf(
      "[ on the window thread: vadIsBusy %llu ms, vadOpenOffline flag 1 %llu ms, flag 0 "
      "%llu ms, vadIsBusy %llu ms ]\n",
      static_cast<unsigned long long>(calls->took[0]),
      static_cast<unsigned long long>(calls->took[1]),
      static_cast<unsigned long long>(calls->took[2]),
      static_cast<unsigned long long>(calls->took[3]));
  for (ULONGLONG took : calls->took) EXPECT_LT(took, 200u);
  EXPECT_EQ(debug.Writes(),
            std::vector<std::wstring>{
                L"vadOpenOffline: flag 0 on the terminal's window thread, which the request "
                L"needs; it runs on a worker thread.\r\n"});

  // Read on the window thread until it answers 0.
  int busy = 1;
  ULONGLONG idleTick = 0;
  std::vector<int> readings;
  const ULONGLONG end = GetTickCount64() + 10000;
  while (busy != 0 && GetTickCount64() < end) {
    terminal.Invoke([&] { busy = vadIsBusy(); });
    readings.push_back(busy);
    if (busy == 0) idleTick = GetTickCount64();
    Sleep(20);
  }
  ASSERT_EQ(busy, 0) << "the requests did not end";
  for (std::size_t i = 0; i + 1 < readings.size(); ++i) EXPECT_EQ(readings[i], 1);

  const std::vector<DialogRecord> dialogs = terminal.Dialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(terminal.Events(),
            (std::vector<std::wstring>{L"command", L"ok", L"command", L"ok", L"command", L"ok"}));
  EXPECT_EQ(dialogs[0].selectedAtOk, std::vector<int>{1});
  std::vector<int> later = {dialogs[1].selectedAtOk.at(0), dialogs[2].selectedAtOk.at(0)};
  std::sort(later.begin(), later.end());
  EXPECT_EQ(later, (std::vector<int>{0, 2}));
  for (const DialogRecord& dialog : dialogs) EXPECT_GE(idleTick, dialog.closedTick);
}

// A window thread that stalls longer than the message limit, or never returns, while a request
// waits for its answer: the request ends one message limit after it sent the message, as a
// vanished dialog does (nothing changed, busy state finished, opener lock left), and vadIsBusy on
// another thread, waiting for that request, returns with it. The message is handled once the
// thread goes on.
TEST(StalledWindowThread, EndsTheRequestWithinTheMessageLimit) {
  struct Case {
    const char* name;
    UINT message;
    int stallMs;
    std::size_t countReads;  // what the list answered in the end
    int textReads;
  } cases[] = {
      {"stalls at the item count for longer than the limit", LVM_GETITEMCOUNT,
       static_cast<int>(kMessageLimitMs) + 2000, 1, 0},
      {"never returns from the item count", LVM_GETITEMCOUNT, -1, 1, 0},
      {"never returns from an item's text", LVM_GETITEMTEXTW, -1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn::Terminal terminal;
    DialogOptions options = StandIn::WithItems({L"GBPUSD,H1", L"EURUSD,H1"});
    options.stallMessage = c.message;
    options.stallMs = c.stallMs;
    terminal.SetDialogOptions(options);

    vadOpenOffline("EURUSD", 60, 1);
    ASSERT_EQ(WaitForSingleObject(terminal.StallStarted(), 5000), WAIT_OBJECT_0)
        << "the window thread did not stall";
    const ULONGLONG stalled = GetTickCount64();
    const BusyReading reading = ReadBusyWithin(kMessageLimitMs + 30000);
    const ULONGLONG ended = stalled + *reading.took;
    std::printf("[ %s: vadIsBusy on another thread returned after %llu ms of the stall ]\n", c.name,
                static_cast<unsigned long long>(*reading.took));
    EXPECT_EQ(reading.busy, 0);
    EXPECT_LT(*reading.took, kMessageLimitMs + kSlackMs);

    terminal.ReleaseStall();
    const std::vector<DialogRecord> dialogs = terminal.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const DialogRecord& dialog = dialogs.front();
    EXPECT_LT(ended, dialog.stallEndTick) << "the request ended only once the stall was over";
    EXPECT_TRUE(dialog.open);
    EXPECT_FALSE(dialog.okPressed);
    EXPECT_EQ(dialog.setItemWrites, 0);
    EXPECT_EQ(dialog.title, L"Open offline");
    // The message the request gave up on was handled after all, and no later one was sent.
    EXPECT_EQ(dialog.countsAnswered.size(), c.countReads);
    EXPECT_EQ(dialog.textReads, c.textReads);

    ExpectTheNextRequestServedAtOnce(terminal);
  }
}

// What a message that got no answer points to stays allocated: the window thread writes the
// item's text into it once it goes on, after the request has ended. A request whose messages all
// got their answer frees it.
TEST(StalledWindowThread, WhatALateMessagePointsToOutlivesTheRequest) {
  struct Case {
    const char* name;
    int stallMs;
    int deletes;
  } cases[] = {
      {"every message answered", 0, 1},
      {"the first item's text handled after the request", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn::Terminal terminal;
    DialogOptions options = StandIn::WithItems({L"GBPUSD,H1", L"EURUSD,H1"});
    if (c.stallMs != 0) {
      options.stallMessage = LVM_GETITEMTEXTW;
      options.stallMs = c.stallMs;
    }
    terminal.SetDialogOptions(options);

    {
      // Made on this thread by the synchronous request.
      TestSupport::AllocationWatch records(sizeof(Offline::MessageRecords));
      const ULONGLONG start = GetTickCount64();
      vadOpenOffline("EURUSD", 60, 0);
      const ULONGLONG took = GetTickCount64() - start;
      EXPECT_LT(took, 500 + kMessageLimitMs + kSlackMs);
      EXPECT_EQ(vadIsBusy(), 0);
      EXPECT_TRUE(records.Made());
      EXPECT_EQ(records.Deletes(), c.deletes);

      // The late message is handled now, into memory that is still the request's records.
      terminal.ReleaseStall();
      const std::vector<DialogRecord> dialogs = terminal.Dialogs();
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_EQ(dialogs.front().okPressed, c.stallMs == 0);
      EXPECT_GE(dialogs.front().textReads, 1);
      EXPECT_EQ(records.Deletes(), c.deletes);
    }
    ExpectTheNextRequestServedAtOnce(terminal);
  }
}

// Without a main window nothing would open the dialog: the request ends at once, posts nothing
// (a command posted to no window lands in the caller's own queue), and changes nothing.
TEST(NoMainWindow, TheRequestEndsAtOnceAndPostsNothing) {
  StandIn::Terminal terminal(/*withMainWindow=*/false);
  for (int flag : {0, 1}) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    const ULONGLONG start = GetTickCount64();
    vadOpenOffline("EURUSD", 60, flag);
    ASSERT_TRUE(WaitUntilIdle(15000));
    const ULONGLONG took = GetTickCount64() - start;
    std::printf("[ no main window, flag %d: the request ended after %llu ms ]\n", flag,
                static_cast<unsigned long long>(took));
    EXPECT_LT(took, 500u);
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        << "a command was posted to this thread";
  }
  EXPECT_EQ(terminal.Commands(), 0);
  EXPECT_TRUE(terminal.Dialogs().empty());
}

// The terminal's main window, or the whole terminal, goes away while the request searches for the
// dialog: the request ends at its next sweep, 200 ms later, instead of searching on.
TEST(MainWindowGone, DuringTheSearchTheRequestEndsAtTheNextSweep) {
  for (bool wholeTerminal : {false, true}) {
    SCOPED_TRACE(wholeTerminal ? "the terminal ends" : "the main window is destroyed");
    auto terminal = std::make_unique<StandIn::Terminal>();
    terminal->SetOpenOnCommand(false);
    vadOpenOffline("EURUSD", 60, 1);
    const ULONGLONG deadline = GetTickCount64() + 5000;
    while (terminal->Commands() == 0) {
      ASSERT_LT(GetTickCount64(), deadline) << "the command did not arrive";
      Sleep(10);
    }
    Sleep(300);  // the search is under way
    const ULONGLONG gone = GetTickCount64();
    if (wholeTerminal) {
      terminal.reset();
    } else {
      terminal->DestroyMainWindow();
    }
    ASSERT_TRUE(WaitUntilIdle(15000));
    const ULONGLONG took = GetTickCount64() - gone;
    std::printf("[ %s: the request ended %llu ms later ]\n",
                wholeTerminal ? "terminal ended" : "main window destroyed",
                static_cast<unsigned long long>(took));
    EXPECT_LT(took, 1000u);
  }
}

}  // namespace
