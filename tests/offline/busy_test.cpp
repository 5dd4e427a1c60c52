// The busy state counts the requests that are accepted and not finished: with a worker request
// still waiting for the opener lock, the end of another request does not make vadIsBusy report 0.
// The opener's library is linked here, so the test can hold the opener lock itself and line the
// requests up deterministically.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "offline/opener.h"
#include "standin.h"

namespace {

bool WaitUntilIdle(DWORD timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  while (Offline::IsBusy() != 0) {
    if (GetTickCount64() - start > timeoutMs) return false;
    Sleep(10);
  }
  return true;
}

TEST(BusyState, ARequestThatEndsLeavesTheOthersAcceptedBusy) {
  StandIn::Terminal terminal;
  terminal.SetDialogOptions(StandIn::WithItems({L"GBPUSD,H1", L"EURUSD,H1"}));
  ASSERT_EQ(Offline::IsBusy(), 0);
  {
    // Holding the lock keeps the worker from starting its Run until the synchronous request,
    // made after it on this thread, has ended.
    Utils::CLock lock(Offline::TheOpenerState().Lock());
    Offline::OpenOffline("GBPUSD", 60, 1);
    EXPECT_EQ(Offline::IsBusy(), 1);
    Offline::OpenOffline("EURUSD", 60, 0);
    const std::vector<StandIn::DialogRecord> first = terminal.Dialogs();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front().selectedAtOk, std::vector<int>{1});
    EXPECT_EQ(Offline::IsBusy(), 1) << "the worker's request is accepted and not finished";
  }
  ASSERT_TRUE(WaitUntilIdle(10000));
  // Idle only once the worker's request has ended too.
  const std::vector<StandIn::DialogRecord> dialogs = terminal.Dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_TRUE(dialogs.back().okPressed);
  EXPECT_EQ(dialogs.back().selectedAtOk, std::vector<int>{0});
}

}  // namespace
