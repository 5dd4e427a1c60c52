// Requests whose dialog never opens end after the 10-second search bound, change nothing and leave
// the opener lock free for the next request; requests whose list never settles end 10 seconds
// after its first reading as not found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_capture.h"
#include "product.h"
#include "standin.h"

namespace {

using OfflineTests::TheProduct;

constexpr ULONGLONG kBoundMs = 10000;

// The opener lock is free again: a request whose dialog holds its item is served at once.
void ExpectTheNextRequestServedAtOnce(StandIn::Terminal& terminal) {
  terminal.SetOpenOnCommand(true);
  terminal.SetDialogOptions(StandIn::WithItems({L"GBPUSD,H1", L"EURUSD,H1"}));
  const std::size_t before = terminal.Dialogs().size();
  const ULONGLONG next = GetTickCount64();
  TheProduct().openOffline("EURUSD", 60, 0);
  EXPECT_LT(GetTickCount64() - next, 3000u);
  const std::vector<StandIn::DialogRecord> dialogs = terminal.Dialogs();
  ASSERT_EQ(dialogs.size(), before + 1);
  EXPECT_TRUE(dialogs.back().okPressed);
  EXPECT_EQ(dialogs.back().selectedAtOk, std::vector<int>{1});
}

TEST(SearchBound, ARequestWhoseDialogNeverOpensEndsAndTheDecoysStayUntouched) {
  ASSERT_NE(TheProduct().openOffline, nullptr);
  EXPECT_EQ(TheProduct().busyAtLoad, 0);
  StandIn::Terminal terminal;
  terminal.SetOpenOnCommand(false);
  terminal.AddDecoys({L"GBPUSD,H1", L"EURUSD,H1"}, true);

  TestSupport::DebugCapture debug;
  const ULONGLONG start = GetTickCount64();
  TheProduct().openOffline("EURUSD", 60, 0);
  const ULONGLONG took = GetTickCount64() - start;
  EXPECT_TRUE(debug.Writes().empty());  // ended quietly
  EXPECT_GE(took, kBoundMs);
  EXPECT_LT(took, kBoundMs + 2000);
  EXPECT_EQ(TheProduct().isBusy(), 0);
  EXPECT_EQ(terminal.Commands(), 1);
  EXPECT_TRUE(terminal.Dialogs().empty());
  const std::vector<StandIn::DecoyRecord> decoys = terminal.Decoys();
  ASSERT_EQ(decoys.size(), 4u);
  for (const StandIn::DecoyRecord& decoy : decoys) {
    SCOPED_TRACE(std::string(decoy.kind.begin(), decoy.kind.end()));
    EXPECT_EQ(decoy.okCommands, 0);
    EXPECT_TRUE(decoy.selected.empty());
    EXPECT_EQ(decoy.title, decoy.kind);
  }

  ExpectTheNextRequestServedAtOnce(terminal);
}

// A list that is empty at the first reading (a terminal without offline history), or whose count
// never comes back to that first reading, ends the wait 10 seconds after the first reading: the
// request ends as not found, the dialog stays open, and the lock is free again.
TEST(ListWaitBound, AListThatNeverSettlesEndsTheRequestAsNotFound) {
  ASSERT_NE(TheProduct().openOffline, nullptr);
  struct Case {
    const char* name;
    std::vector<int> counts;
  } cases[] = {
      {"empty at the first reading", {0}},
      {"never back to its first reading", {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn::Terminal terminal;
    StandIn::DialogOptions options;
    options.items = {L"A,H1", L"EURUSD,H1", L"B,H1"};
    options.countScript = c.counts;
    terminal.SetDialogOptions(options);
    TestSupport::DebugCapture debug;
    // On a worker thread, watched through the stand-in (vadIsBusy would wait for the request):
    // should the wait not end, closing the dialog at the end of the case ends it.
    TheProduct().openOffline("EURUSD", 60, 1);
    const ULONGLONG deadline = GetTickCount64() + kBoundMs + 5000;
    while (terminal.Dialogs().empty() || terminal.Dialogs().front().titleTick == 0) {
      ASSERT_LT(GetTickCount64(), deadline) << "the list wait did not end";
      Sleep(20);
    }
    EXPECT_EQ(TheProduct().isBusy(), 0);
    EXPECT_TRUE(debug.Writes().empty());
    const std::vector<StandIn::DialogRecord> dialogs = terminal.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const StandIn::DialogRecord& dialog = dialogs.front();
    EXPECT_TRUE(dialog.open);
    EXPECT_FALSE(dialog.okPressed);
    EXPECT_EQ(dialog.textReads, 0);
    EXPECT_EQ(dialog.title, L"Not found: EURUSD, 60");
    // The request measures from just before the first reading, the stand-in just after.
    EXPECT_GE(dialog.titleTick - dialog.firstCountTick, kBoundMs - 50);
    EXPECT_LT(dialog.titleTick - dialog.firstCountTick, kBoundMs + 1000);

    // The dialog left open is modal in a terminal: its menu command opens no second one, and the
    // next request works the open dialog. Closed here, so that the next request gets a dialog
    // whose list settles.
    terminal.CloseDialogs();
    ExpectTheNextRequestServedAtOnce(terminal);
  }
}

}  // namespace
