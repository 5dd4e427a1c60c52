// Requests whose dialog never opens end after the 10-second search bound, change nothing and leave
// the opener lock free for the next request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_capture.h"
#include "product.h"
#include "standin.h"

namespace {

using OfflineTests::TheProduct;

constexpr ULONGLONG kBoundMs = 10000;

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

  // The lock is free: the next request is served at once.
  terminal.SetOpenOnCommand(true);
  terminal.SetDialogOptions(StandIn::WithItems({L"GBPUSD,H1", L"EURUSD,H1"}));
  const ULONGLONG next = GetTickCount64();
  TheProduct().openOffline("EURUSD", 60, 0);
  EXPECT_LT(GetTickCount64() - next, 3000u);
  const std::vector<StandIn::DialogRecord> dialogs = terminal.Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs.front().okPressed);
  EXPECT_EQ(dialogs.front().selectedAtOk, std::vector<int>{1});
}

// Without a main window the command goes nowhere; the worker's request ends after the bound.
TEST(SearchBound, WithoutAMainWindowAWorkerRequestEndsAfterTheBound) {
  ASSERT_NE(TheProduct().openOffline, nullptr);
  StandIn::Terminal terminal(/*withMainWindow=*/false);
  const ULONGLONG start = GetTickCount64();
  TheProduct().openOffline("EURUSD", 60, 1);
  ASSERT_TRUE(OfflineTests::WaitUntilIdle(kBoundMs + 5000));
  const ULONGLONG took = GetTickCount64() - start;
  EXPECT_GE(took, kBoundMs);
  EXPECT_LT(took, kBoundMs + 2000);
  EXPECT_TRUE(terminal.Dialogs().empty());
}

}  // namespace
