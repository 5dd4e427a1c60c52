// The steps every dllMF call performs before its operation: status, copy index, null history,
// short history, mode folding and the UTC clock stamp.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>

#include "blocks.h"
#include "engine/calendar.h"
#include "engine/copy_index.h"

namespace EngineTest {
namespace {

// What the common steps write: status, the six clock fields and utcNow.
std::vector<std::string> CommonStepPositions() {
  std::vector<std::string> out = {"settings[0]",
                                  "symbolTimes[" + std::to_string(SymbolTimes::kUtcNow) + "]"};
  for (int row : {Plain::kUtcSecond, Plain::kUtcMinute, Plain::kUtcHour, Plain::kUtcMonth,
                  Plain::kUtcYear, Plain::kUtcDay}) {
    out.push_back("settings[" + std::to_string(row * Layout::kSettingsSlots) + "]");
  }
  return out;
}

// Blocks filled with a recognisable pattern, so that a write of any value shows.
Blocks Patterned(int bars) {
  Blocks b;
  for (std::size_t i = 0; i < b.settings.size(); ++i) b.settings[i] = 7000 + static_cast<int>(i);
  b.SetPlain(Plain::kHoldA, 0);
  b.SetPlain(Plain::kHoldB, 0);
  b.limitLevels.fill(-1.5);
  b.breakoutLevels.fill(-2.5);
  b.bandLevels.fill(-3.5);
  b.rsiLevels.fill(-4.5);
  b.symbolTimes.fill(-9);
  b.rates = MakeHistory(bars);
  return b;
}

TEST(CallContract, NullHistoryWritesOnlyTheStatus) {
  Blocks before = Patterned(100);
  for (int mode : {0, 1, 2, 3, 4, 12, -1}) {
    Blocks after = before;
    EXPECT_EQ(after.Run(mode, /*withRates=*/false), 0.0);
    EXPECT_EQ(after.Status(), Status::kNoHistory);
    EXPECT_EQ(Differences(before, after), std::vector<std::string>{"settings[0]"}) << mode;
  }
}

TEST(CallContract, ShortHistoryIsFlaggedAndStillProcessed) {
  struct Case {
    int bars;
    int status;
  };
  for (const Case& c : {Case{29, Status::kShortHistory}, Case{1, Status::kShortHistory},
                        Case{30, Status::kOk}, Case{31, Status::kOk}}) {
    Blocks b = Patterned(c.bars);
    b.Run(4);
    EXPECT_EQ(b.Status(), c.status) << c.bars;
    EXPECT_NE(b.settings[Plain::kUtcYear * Layout::kSettingsSlots], 7000 + Plain::kUtcYear * 12)
        << "the clock is stamped on a short history too";
  }
  // A count of 0 or less with a history present is short, not missing.
  Blocks b = Patterned(40);
  b.Run(4, 0);
  EXPECT_EQ(b.Status(), Status::kShortHistory);
  b.Run(4, -5);
  EXPECT_EQ(b.Status(), Status::kShortHistory);
}

TEST(CallContract, ModesWithoutAnOperationWriteStatusAndClockOnly) {
  const Blocks before = Patterned(100);
  std::vector<std::string> expected = CommonStepPositions();
  std::sort(expected.begin(), expected.end());
  for (int mode : {-1, -100, 4, 5, 6, 9}) {
    Blocks after = before;
    EXPECT_EQ(after.Run(mode), 0.0) << mode;
    EXPECT_EQ(after.Status(), Status::kOk);
    std::vector<std::string> changed = Differences(before, after);
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, expected) << "mode " << mode;
  }
}

TEST(CallContract, HeldModeZeroAndItsAliasesWriteStatusAndClockOnly) {
  // Modes above 9 read as 0, so with a hold set they too change nothing but the common steps.
  const std::vector<std::string> common = CommonStepPositions();
  for (int hold : {Plain::kHoldA, Plain::kHoldB}) {
    Blocks before = Patterned(100);
    before.SetPlain(hold, 1);
    for (int mode : {0, 10, 12, 1000}) {
      Blocks after = before;
      EXPECT_EQ(after.Run(mode), 0.0);
      for (const std::string& p : Differences(before, after)) {
        EXPECT_NE(std::find(common.begin(), common.end(), p), common.end())
            << "mode " << mode << " changed " << p;
      }
    }
  }
}

TEST(CallContract, ClockFieldsAndUnixTimeAgreeWithTheMachineClock) {
  Blocks b = Patterned(50);
  b.symbolIndex = 3;
  const auto t0 = std::chrono::system_clock::now();
  b.Run(4);
  const auto t1 = std::chrono::system_clock::now();
  const int64_t lo =
      std::chrono::duration_cast<std::chrono::seconds>(t0.time_since_epoch()).count();
  const int64_t hi =
      std::chrono::duration_cast<std::chrono::seconds>(t1.time_since_epoch()).count();

  // utcNow lands in row 0 whatever symbolIndex is; row 3 keeps its content.
  const int64_t now = static_cast<uint32_t>(b.symbolTimes[SymbolTimes::kUtcNow]);
  EXPECT_GE(now, lo - 1);
  EXPECT_LE(now, hi + 1);
  EXPECT_EQ(b.symbolTimes[3 * Layout::kSymbolRowLength + SymbolTimes::kUtcNow], -9);

  // The six fields describe the same second as utcNow.
  auto field = [&](int row) { return b.settings[row * Layout::kSettingsSlots]; };
  const int64_t fromFields = Engine::DaysFromCivil(field(Plain::kUtcYear), field(Plain::kUtcMonth),
                                                   field(Plain::kUtcDay)) *
                                 86400 +
                             field(Plain::kUtcHour) * 3600 + field(Plain::kUtcMinute) * 60 +
                             field(Plain::kUtcSecond);
  EXPECT_EQ(fromFields, now);
  EXPECT_GE(field(Plain::kUtcMonth), 1);
  EXPECT_LE(field(Plain::kUtcMonth), 12);
}

TEST(CopyIndex, EveryThreadStartsTheGeneratorAfresh) {
  // The Windows C runtime's rand from seed 1 yields 41, 18467, 6334, 26500, 19169, ...
  auto firstDraws = [] {
    std::vector<int> draws;
    for (int i = 0; i < 5; ++i) draws.push_back(Engine::NextRandom15());
    return draws;
  };
  std::vector<int> a, b;
  std::thread([&] { a = firstDraws(); }).join();
  std::thread([&] { b = firstDraws(); }).join();
  EXPECT_EQ(a, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
  EXPECT_EQ(b, a);
  std::vector<int> n;
  std::thread([&] {
    for (int i = 0; i < 5; ++i) n.push_back(Engine::DrawCopyIndex());
  }).join();
  EXPECT_EQ(n, (std::vector<int>{1, 6, 2, 8, 6}));
}

TEST(CopyIndex, CoversOneToNineUniformly) {
  std::array<int, 10> counts{};
  constexpr int kDraws = 90000;
  for (int i = 0; i < kDraws; ++i) {
    const int n = Engine::DrawCopyIndex();
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 9);
    ++counts[n];
  }
  for (int n = 1; n <= 9; ++n) {
    EXPECT_NEAR(counts[n], kDraws / 9, kDraws / 9 / 10) << "N = " << n;
  }
}

}  // namespace
}  // namespace EngineTest
