// A history loaded from scratch keeps no level of the one before. Mode 0 leaves a level it does
// not compute as it was (a line switched off, a history not longer than a period), so the protocol
// zeroes the four level arrays with the work blocks. After the chart changes to another symbol's
// shorter chart, and after new settings that switch line 0 off followed by a reset, every level,
// line value, pending price and exit level is, tick by tick, that of a caller that attached then.
// A caller whose levels outlive the restart (the level arrays kept through it) shows what that
// zeroing prevents: a mode-2 price of the other history.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "caller/caller_blocks.h"
#include "engine/layout.h"
#include "feed.h"
#include "support.h"
#include "sync/follower.h"

namespace SyncTest {
namespace {

using namespace Engine;

constexpr int kBarsBefore = 300;
constexpr int kTicksAfter = 50;  // new bars after the change, one per tick

struct Restart {
  const char* name;
  const char* symbolAfter;
  int barsAfter;      // bars on the chart right after the change
  double priceShift;  // the chart after the change is the walk moved by this much
  double jump;        // and its bars after the first kBarsBefore by this much more
  bool newSettings;   // line 0 switched off and the caller's sync block reset at the change
  bool noLimits;      // limit levels off throughout: mode 2 takes the band and RSI pairs only
};

const Restart kRestarts[] = {
    {"AnotherSymbolsShorterChart", "GBPUSD", 10, 0.23, 0.0, false, false},
    // The market jumps after the change, away from the band levels of line 0 that mode 0 no
    // longer computes.
    {"NewSettingsSwitchLineZeroOffThenAReset", "EURUSD", kBarsBefore, 0.0, 0.03, true, true},
};

void LineZeroOff(CallerBlocks& b) { b.SetReplicated(Replicated::kLine0Period, 0); }

// The four level arrays of a caller, to keep them through a restart as a protocol that does not
// zero them would.
struct Levels {
  std::vector<double> values;
  explicit Levels(const CallerBlocks& b) {
    for (const auto& [block, size] : Blocks(b)) values.insert(values.end(), block, block + size);
  }
  void Restore(CallerBlocks& b) const {
    std::size_t at = 0;
    for (const auto& [block, size] : Blocks(b)) {
      for (int i = 0; i < size; ++i) block[i] = values[at++];
    }
  }
  static std::vector<std::pair<double*, int>> Blocks(const CallerBlocks& b) {
    return {{b.limitLevels, Layout::kLimitLevelCount},
            {b.breakoutLevels, Layout::kBreakoutLevelCount},
            {b.bandLevels, Layout::kBandLevelCount},
            {b.rsiLevels, Layout::kRsiLevelCount}};
  }
};

std::string Describe(const char* who, const std::vector<double>& tick) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%s: band levels of line 0 %.5f / %.5f, RSI levels of line 1 %.5f / %.5f, "
                "mode 2 buy %.5f sell %.5f",
                who, tick[TickAt::kBandLevels], tick[TickAt::kBandLevels + 1],
                tick[TickAt::kRsiLevels + 2], tick[TickAt::kRsiLevels + 3],
                tick[TickAt::kPendingBuy], tick[TickAt::kPendingSell]);
  return text;
}

class Restarts : public ::testing::TestWithParam<Restart> {};

TEST_P(Restarts, EveryLevelIsAFreshCallersFromTheRestartOn) {
  const Restart& r = GetParam();
  const std::vector<RateInfo> before = MakeHistory(kBarsBefore, 41);
  // The chart after the change: the same walk going on, or another symbol's shorter chart.
  std::vector<RateInfo> after =
      r.newSettings ? MakeHistory(kBarsBefore + kTicksAfter, 41)
                    : MakeHistory(r.barsAfter + kTicksAfter, 42, before.back().time + 7 * kHour);
  for (std::size_t i = 0; i < after.size(); ++i) {
    const double shift = r.priceShift + (static_cast<int>(i) >= kBarsBefore ? r.jump : 0.0);
    after[i].open += shift;
    after[i].high += shift;
    after[i].low += shift;
    after[i].close += shift;
  }

  // The caller follows the first chart for its last 20 bars, as does one whose levels outlive a
  // restart.
  Feed caller(Method::kExponential), keeping(Method::kExponential), fresh(Method::kExponential);
  if (r.noLimits) {
    for (Feed* f : {&caller, &keeping, &fresh}) {
      f->Blocks().SetPlain(Plain::kLimitLowBars, 0);
      f->Blocks().SetPlain(Plain::kLimitHighBars, 0);
    }
  }
  Sync::Follower<MqlRates> follower("EURUSD", 60, Exports().sync);
  Sync::Follower<MqlRates> keepingFollower("EURUSD", 60, Exports().sync);
  for (int count = kBarsBefore - 20; count <= kBarsBefore; ++count) {
    const std::vector<MqlRates> chart = ChartOf<MqlRates>(before.data(), count);
    ASSERT_EQ(follower.Follow(chart.data(), count, caller.Blocks()), Sync::Result::kInStep);
    ASSERT_EQ(keepingFollower.Follow(chart.data(), count, keeping.Blocks()), Sync::Result::kInStep);
    ASSERT_TRUE(SameLevels(caller.Tick(follower.Rates(), count),
                           keeping.Tick(keepingFollower.Rates(), count)));
  }

  // The change, and a caller that attaches at it.
  Sync::Follower<MqlRates> freshFollower(r.symbolAfter, 60, Exports().sync);
  if (r.newSettings) {
    for (Feed* f : {&caller, &keeping, &fresh}) LineZeroOff(f->Blocks());
    follower.Reset();
    keepingFollower.Reset();
  } else {
    follower.Rename(r.symbolAfter, 60);
    keepingFollower.Rename(r.symbolAfter, 60);
  }

  int kept = 0;  // ticks on which the caller whose levels outlive the restart differs
  for (int t = 0; t <= kTicksAfter; ++t) {
    SCOPED_TRACE("tick " + std::to_string(t));
    const int count = r.barsAfter + t;
    const std::vector<MqlRates> chart = ChartOf<MqlRates>(after.data(), count);
    ASSERT_EQ(follower.Follow(chart.data(), count, caller.Blocks()), Sync::Result::kInStep);
    ASSERT_EQ(freshFollower.Follow(chart.data(), count, fresh.Blocks()), Sync::Result::kInStep);
    const Levels levels(keeping.Blocks());
    ASSERT_EQ(keepingFollower.Follow(chart.data(), count, keeping.Blocks()), Sync::Result::kInStep);
    EXPECT_EQ(follower.BlockAt(Sync::Block::kRestarted), t == 0 ? 1 : 0);
    if (t == 0) levels.Restore(keeping.Blocks());

    const std::vector<double> got = caller.Tick(follower.Rates(), count);
    const std::vector<double> want = fresh.Tick(freshFollower.Rates(), count);
    const std::vector<double> old = keeping.Tick(keepingFollower.Rates(), count);
    EXPECT_TRUE(SameLevels(got, want)) << Describe("restarted", got) << "\n"
                                       << Describe("fresh", want);
    kept += SameLevels(old, want) ? 0 : 1;
    if (t == 0 || t == kTicksAfter) {
      std::printf("%s, %d bars after the change (%d on the chart):\n  %s\n  %s\n  %s\n", r.name, t,
                  count, Describe("restarted caller", got).c_str(),
                  Describe("fresh caller", want).c_str(),
                  Describe("levels kept through the restart", old).c_str());
    }
  }
  // The levels kept through the restart leave stale values that mode 2 uses (line 0's band
  // levels for good, RSI line 1's until the chart is longer than its period).
  EXPECT_GT(kept, 0);
}

INSTANTIATE_TEST_SUITE_P(Protocol, Restarts, ::testing::ValuesIn(kRestarts),
                         [](const ::testing::TestParamInfo<Restart>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace SyncTest
