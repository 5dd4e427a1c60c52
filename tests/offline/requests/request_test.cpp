// Offline-open requests through the DLL's exports, against the stand-in terminal. Each request is
// made from a thread that does not own the stand-in's windows.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "debug_capture.h"
#include "product.h"
#include "standin.h"

namespace {

using OfflineTests::TheProduct;
using StandIn::DialogOptions;
using StandIn::DialogRecord;

const std::vector<std::wstring> kItems = {
    L"GBPUSD,H1",      L"EURUSDm,H1",    L"EURUSD,H4",    L"eurusd , h1", L"EURUSD,H1",
    L"XAUUSD,Monthly", L"XAUUSD,Weekly", L"XAUUSD,Daily", L"XAUUSD,M30",  L"XAUUSD,X7",
    L"XAUUSD,M",       L"XAUUSD,Daily1", L"XAUUSD,H1,M1", L"XAUUSD,m-5",  L",H1"};

class Requests : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(TheProduct().openOffline, nullptr);
    ASSERT_NE(TheProduct().isBusy, nullptr);
  }

  // A synchronous request; returns how long it took.
  ULONGLONG Request(const char* symbol, int period) {
    const ULONGLONG start = GetTickCount64();
    TheProduct().openOffline(symbol, period, 0);
    return GetTickCount64() - start;
  }

  DialogRecord OnlyDialog() {
    const std::vector<DialogRecord> dialogs = terminal.Dialogs();
    EXPECT_EQ(dialogs.size(), 1u);
    return dialogs.empty() ? DialogRecord() : dialogs.front();
  }

  StandIn::Terminal terminal;
};

TEST_F(Requests, BusyIsZeroBeforeAnyRequest) { EXPECT_EQ(TheProduct().busyAtLoad, 0); }

// The first item that matches is selected and OK is sent for it; later items are not read and the
// title stays.
TEST_F(Requests, OpensTheFirstMatchingItem) {
  struct Case {
    const char* symbol;
    int period;
    int item;
  } cases[] = {
      {"EURUSD", 60, 3},     // case ignored, spaces around the comma trimmed; item 4 comes later
      {"eurusd", 240, 2},    //
      {"EURUSDm", 60, 1},    // a suffixed symbol is a symbol of its own
      {"gbpusd", 60, 0},     //
      {"XAUUSD", 43200, 5},  // every period text form
      {"XAUUSD", 10080, 6}, {"xauusd", 1440, 7}, {"XAUUSD", 30, 8},
      {"XAUUSD", 0, 9},  // another letter: 0 minutes; "M", "Daily1" and "H1,M1" are skipped
      {"XAUUSD", -5, 13},   {"", 60, 14},  // an empty symbol matches the item that begins with the
                                           // comma
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + ", " + std::to_string(c.period));
    StandIn::Terminal fresh;
    fresh.SetDialogOptions(StandIn::WithItems(kItems));
    TheProduct().openOffline(c.symbol, c.period, 0);
    const std::vector<DialogRecord> dialogs = fresh.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const DialogRecord& dialog = dialogs.front();
    EXPECT_TRUE(dialog.okPressed);
    EXPECT_TRUE(dialog.okLParamWasOkButton);
    EXPECT_EQ(dialog.selectedAtOk, std::vector<int>{c.item});
    EXPECT_EQ(dialog.textReads, c.item + 1);
    EXPECT_EQ(dialog.title, L"Open offline");
    EXPECT_FALSE(dialog.open);
    EXPECT_EQ(fresh.Commands(), 1);
    EXPECT_EQ(TheProduct().isBusy(), 0);
  }
}

// A null symbol pointer is an empty symbol.
TEST_F(Requests, NullSymbolIsTheEmptySymbol) {
  terminal.SetDialogOptions(StandIn::WithItems({L"EURUSD,H1", L" , h1"}));
  TheProduct().openOffline(nullptr, 60, 0);
  const DialogRecord dialog = OnlyDialog();
  EXPECT_TRUE(dialog.okPressed);
  EXPECT_EQ(dialog.selectedAtOk, std::vector<int>{1});
  EXPECT_EQ(TheProduct().isBusy(), 0);
}

TEST_F(Requests, WithoutAMatchTheTitleSaysNotFoundAndTheDialogStaysOpen) {
  struct Case {
    const char* symbol;
    int period;
    const wchar_t* title;
  } cases[] = {
      {"USDJPY", 60, L"Not found: USDJPY, 60"},   {"EURUSD", 1440, L"Not found: EURUSD, 1440"},
      {"eurusd", -5, L"Not found: eurusd, -5"},   {"EURUSD", 15, L"Not found: EURUSD, 15"},
      {"XAUUSD", 1, L"Not found: XAUUSD, 1"},  // "XAUUSD,M" has no period
      {" EURUSD", 60, L"Not found:  EURUSD, 60"}, {"", INT_MIN, L"Not found: , -2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + ", " + std::to_string(c.period));
    StandIn::Terminal fresh;
    fresh.SetDialogOptions(
        StandIn::WithItems({L"EURUSD,H1", L"GBPUSD,Daily", L"XAUUSD,M", L"EURUSDm,M15"}));
    TestSupport::DebugCapture debug;
    TheProduct().openOffline(c.symbol, c.period, 0);
    EXPECT_TRUE(debug.Writes().empty());  // reported in the title only
    const std::vector<DialogRecord> dialogs = fresh.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs.front().open);
    EXPECT_FALSE(dialogs.front().okPressed);
    EXPECT_EQ(dialogs.front().title, c.title);
    EXPECT_EQ(dialogs.front().textReads, 4);
    EXPECT_EQ(dialogs.front().setItemWrites, 0);
    EXPECT_EQ(TheProduct().isBusy(), 0);
  }
}

TEST_F(Requests, AnItemAlreadySelectedIsNotWrittenAgainAndOtherSelectionsStay) {
  {
    StandIn::Terminal fresh;
    fresh.SetDialogOptions(StandIn::WithItems({L"A,H1", L"B,H1", L"EURUSD,H1"}, {2}));
    TheProduct().openOffline("EURUSD", 60, 0);
    const std::vector<DialogRecord> dialogs = fresh.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs.front().okPressed);
    EXPECT_EQ(dialogs.front().setItemWrites, 0);
    EXPECT_EQ(dialogs.front().selectedAtOk, std::vector<int>{2});
  }
  {
    StandIn::Terminal fresh;
    fresh.SetDialogOptions(StandIn::WithItems({L"A,H1", L"B,H1", L"EURUSD,H1"}, {0}));
    TheProduct().openOffline("EURUSD", 60, 0);
    const std::vector<DialogRecord> dialogs = fresh.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs.front().okPressed);
    EXPECT_EQ(dialogs.front().setItemWrites, 1);
    EXPECT_EQ(dialogs.front().selectedAtOk, (std::vector<int>{0, 2}));
    EXPECT_EQ(dialogs.front().focusedAtOk, -1);
  }
}

// Decoys made after the dialog come first in the enumeration: 5 and 7 entries, an owned pop-up
// and a window whose control 1 is not a button. Each holds a matching item; none is used.
TEST_F(Requests, DecoyWindowsAreNeverUsed) {
  terminal.SetDialogOptions(StandIn::WithItems({L"GBPUSD,H1", L"EURUSD,H1"}));
  terminal.AddDecoys({L"EURUSD,H1"}, false);
  TheProduct().openOffline("EURUSD", 60, 0);
  const DialogRecord dialog = OnlyDialog();
  EXPECT_TRUE(dialog.okPressed);
  EXPECT_EQ(dialog.selectedAtOk, std::vector<int>{1});
  const std::vector<StandIn::DecoyRecord> decoys = terminal.Decoys();
  ASSERT_EQ(decoys.size(), 4u);
  for (const StandIn::DecoyRecord& decoy : decoys) {
    SCOPED_TRACE(std::string(decoy.kind.begin(), decoy.kind.end()));
    EXPECT_EQ(decoy.okCommands, 0);
    EXPECT_TRUE(decoy.selected.empty());
    EXPECT_EQ(decoy.title, decoy.kind);
  }
}

// The list wait: the count read right after the dialog was found is kept; matching starts at the
// second later poll whose count is non-zero and equal to it.
TEST_F(Requests, MatchingStartsAtTheSecondPollEqualToTheFirstReading) {
  struct Case {
    const char* name;
    std::vector<int> counts;  // answered by the list, read by read
    int readsBeforeMatching;
  } cases[] = {
      {"filled at once", {}, 3},
      {"stable twice, not in a row", {3, 3, 4, 3}, 4},
      {"falling to zero between", {2, 0, 2, 0, 2}, 5},
      {"other count first", {3, 4, 3, 3}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn::Terminal fresh;
    DialogOptions options;
    options.items = {L"A,H1", L"EURUSD,H1", L"EURUSD,H4", L"EURUSD,M1"};
    options.countScript = c.counts;
    fresh.SetDialogOptions(options);
    TheProduct().openOffline("EURUSD", 60, 0);
    const std::vector<DialogRecord> dialogs = fresh.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const DialogRecord& dialog = dialogs.front();
    EXPECT_EQ(dialog.countReadsBeforeFirstText, c.readsBeforeMatching);
    EXPECT_EQ(static_cast<int>(dialog.countsAnswered.size()), c.readsBeforeMatching);
    EXPECT_TRUE(dialog.okPressed);
    EXPECT_EQ(dialog.selectedAtOk, std::vector<int>{1});
    // 200 ms before the first poll and between polls.
    EXPECT_GE(dialog.firstTextTick - dialog.openedTick,
              static_cast<ULONGLONG>(200 * (c.readsBeforeMatching - 1) - 20));
  }
}

// A list that is not at its final count at the first reading is never matched; the request ends
// when the dialog or its list goes away, and nothing is changed.
TEST_F(Requests, AListNotYetFilledAtTheFirstReadingIsNeverMatched) {
  struct Case {
    const char* name;
    DialogOptions options;
    bool listDestroyed;
  };
  const std::vector<std::wstring> items = {L"A,H1", L"EURUSD,H1", L"B,H1", L"C,H1", L"D,H1",
                                           L"E,H1", L"F,H1",      L"G,H1", L"H,H1", L"I,H1"};
  std::vector<Case> cases;
  {
    DialogOptions o;
    o.items = items;
    o.countScript = {2, 3};  // filling at the first reading, then stable
    o.closeDialogAtRead = 8;
    cases.push_back({"still filling, dialog closed", o, false});
  }
  {
    DialogOptions o;
    o.items = items;
    o.countScript = {0, 3};  // empty at the first reading
    o.closeDialogAtRead = 6;
    cases.push_back({"empty first, dialog closed", o, false});
  }
  {
    DialogOptions o;
    o.items = items;
    o.countScript = {0, 3};
    o.destroyListAtRead = 4;
    cases.push_back({"empty first, list destroyed", o, true});
  }
  {
    DialogOptions o;
    o.items = items;
    o.fillStepMs = 60;  // one item every 60 ms from the opening
    o.closeAfterMs = 2000;
    cases.push_back({"filled gradually by a timer", o, false});
  }
  {
    DialogOptions o;
    o.items = items;
    o.fillDelayMs = 700;  // all items at once, 700 ms after the opening
    o.closeAfterMs = 2000;
    cases.push_back({"filled after a delay", o, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn::Terminal fresh;
    fresh.SetDialogOptions(c.options);
    const ULONGLONG start = GetTickCount64();
    TheProduct().openOffline("EURUSD", 60, 0);
    const ULONGLONG took = GetTickCount64() - start;
    const std::vector<DialogRecord> dialogs = fresh.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const DialogRecord& dialog = dialogs.front();
    ASSERT_FALSE(dialog.countsAnswered.empty());
    EXPECT_LT(dialog.countsAnswered.front(), 10);  // not complete at the first reading
    EXPECT_EQ(dialog.textReads, 0);
    EXPECT_FALSE(dialog.okPressed);
    EXPECT_EQ(dialog.setItemWrites, 0);
    EXPECT_EQ(dialog.title, L"Open offline");
    EXPECT_EQ(dialog.open, c.listDestroyed);
    if (c.options.closeDialogAtRead >= 0) {
      EXPECT_EQ(static_cast<int>(dialog.countsAnswered.size()), c.options.closeDialogAtRead + 1);
    }
    if (c.options.destroyListAtRead >= 0) {
      EXPECT_EQ(static_cast<int>(dialog.countsAnswered.size()), c.options.destroyListAtRead + 1);
    }
    if (c.options.closeAfterMs > 0) {
      EXPECT_GE(took, static_cast<ULONGLONG>(c.options.closeAfterMs));
    }
    EXPECT_EQ(TheProduct().isBusy(), 0);
  }
}

// Flags other than 0 run the request on a worker thread: the call returns at once, and vadIsBusy
// then reports 1 until the worker has taken the opener lock, after which it waits for the request.
TEST_F(Requests, WorkerThreadModeForEveryNonZeroFlag) {
  for (int flag : {1, -1, 7}) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    StandIn::Terminal fresh;
    fresh.SetDialogOptions(StandIn::WithItems({L"A,H1", L"EURUSD,H1"}));
    const ULONGLONG start = GetTickCount64();
    TheProduct().openOffline("EURUSD", 60, flag);
    const ULONGLONG returned = GetTickCount64() - start;
    const int busy = TheProduct().isBusy();
    const std::vector<DialogRecord> atBusy = fresh.Dialogs();
    EXPECT_LT(returned, 300u);  // a request takes at least 500 ms
    if (busy == 0) {
      // The worker had the lock: vadIsBusy waited for the whole request.
      ASSERT_EQ(atBusy.size(), 1u);
      EXPECT_TRUE(atBusy.front().okPressed);
    } else {
      EXPECT_EQ(busy, 1);
    }
    ASSERT_TRUE(OfflineTests::WaitUntilIdle(10000));
    const std::vector<DialogRecord> dialogs = fresh.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs.front().okPressed);
    EXPECT_EQ(dialogs.front().selectedAtOk, std::vector<int>{1});
  }
}

// vadIsBusy never reports 0 while a request is in progress: called while the worker's Run waits
// for the list, it returns only once that Run has ended (the dialog closed), and then reports 0.
TEST_F(Requests, IsBusyWaitsWhileARequestRuns) {
  DialogOptions options;
  options.items = {L"EURUSD,H1"};
  options.countScript = {0, 1};  // never matched
  options.closeAfterMs = 1500;
  terminal.SetDialogOptions(options);
  TheProduct().openOffline("EURUSD", 60, 1);
  // Run holds the opener lock from its start: once the list has been counted twice, it is inside
  // its list wait.
  const ULONGLONG deadline = GetTickCount64() + 5000;
  while (terminal.Dialogs().empty() || terminal.Dialogs().front().countsAnswered.size() < 2) {
    ASSERT_LT(GetTickCount64(), deadline) << "the request did not reach its list wait";
    Sleep(10);
  }
  const ULONGLONG called = GetTickCount64();
  const int busy = TheProduct().isBusy();
  const ULONGLONG returned = GetTickCount64();
  const DialogRecord dialog = OnlyDialog();
  EXPECT_EQ(busy, 0);
  EXPECT_FALSE(dialog.open);
  EXPECT_FALSE(dialog.okPressed);
  EXPECT_LT(called, dialog.closedTick) << "called before the dialog closed";
  EXPECT_GE(returned, dialog.closedTick) << "returned before the request ended";
}

// A deep window among the process's top-level windows costs the dialog search nothing: its tree is
// collected only until it holds more than the dialog's 6 entries (in full, a chain 14 deep holds
// 16384 entries and takes Wine about a second to enumerate, on every sweep).
TEST_F(Requests, ADeepWindowDoesNotSlowTheDialogSearch) {
  DialogOptions options = StandIn::WithItems({L"A,H1", L"EURUSD,H1"});
  options.deepWindowDepth = 14;
  terminal.SetDialogOptions(options);
  TheProduct().openOffline("EURUSD", 60, 0);
  const DialogRecord dialog = OnlyDialog();
  EXPECT_TRUE(dialog.okPressed);
  EXPECT_EQ(dialog.selectedAtOk, std::vector<int>{1});
  // The search starts 100 ms after the command that opened the dialog.
  EXPECT_LT(dialog.firstCountTick - dialog.openedTick, 600u);
}

TEST_F(Requests, SynchronousModeEndsWithTheRequest) {
  terminal.SetDialogOptions(StandIn::WithItems({L"A,H1", L"EURUSD,H1"}));
  const ULONGLONG took = Request("EURUSD", 60);
  EXPECT_EQ(TheProduct().isBusy(), 0);
  const DialogRecord dialog = OnlyDialog();
  EXPECT_TRUE(dialog.okPressed);
  // 100 ms after the command, two polls 200 ms apart, 100 ms after OK.
  EXPECT_GE(took, 580u);
}

// Requests made together from two threads are carried out one after the other.
TEST_F(Requests, TwoRequestsFromTwoThreadsRunOneAfterTheOther) {
  for (int flag : {0, 1}) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    StandIn::Terminal fresh;
    fresh.SetDialogOptions(StandIn::WithItems({L"GBPUSD,H1", L"EURUSD,H1"}));
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread first([&] {
      WaitForSingleObject(go, INFINITE);
      TheProduct().openOffline("EURUSD", 60, flag);
    });
    std::thread second([&] {
      WaitForSingleObject(go, INFINITE);
      TheProduct().openOffline("GBPUSD", 60, flag);
    });
    SetEvent(go);
    first.join();
    second.join();
    // vadIsBusy counts every accepted request: it reports 0 only once both have ended.
    ASSERT_TRUE(OfflineTests::WaitUntilIdle(10000));
    CloseHandle(go);

    EXPECT_EQ(fresh.Events(), (std::vector<std::wstring>{L"command", L"ok", L"command", L"ok"}));
    const std::vector<DialogRecord> dialogs = fresh.Dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    ASSERT_EQ(dialogs[0].selectedAtOk.size(), 1u);
    ASSERT_EQ(dialogs[1].selectedAtOk.size(), 1u);
    // One dialog per request, one item each.
    EXPECT_EQ(dialogs[0].selectedAtOk[0] + dialogs[1].selectedAtOk[0], 1);
    // The second dialog opened only after the first was done with.
    EXPECT_GE(dialogs[1].openedTick, dialogs[0].firstTextTick);
  }
}

}  // namespace
