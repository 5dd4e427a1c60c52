// The engine fed through the protocol from a chart capped at N bars (the terminal's "Max bars in
// chart": the history passed never holds more than the newest N bars) gives, tick by tick and bit
// for bit, the levels of the uncapped feed. Fed by count alone (the capped history passed with its
// count, no protocol) the lines drift; a history that changes under the caller restarts the engine,
// and the levels are then those of a caller that attached at that moment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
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

constexpr int kBars = 1200;
constexpr int kCap = 400;

// The terminal's history, with the newest bar as it stands on each of its two ticks: first only
// its open, then complete.
class Terminal {
 public:
  explicit Terminal(unsigned seed) : m_history(MakeHistory(kBars, seed)), m_now(m_history) {}

  // Bar `bar` is the newest; tick 0 shows its open alone, tick 1 the whole bar.
  void Show(int bar, int tick) {
    RateInfo shown = m_history[bar];
    if (tick == 0) {
      shown.high = shown.low = shown.close = shown.open;
      shown.volume = 1;
    }
    m_now[bar] = shown;
  }
  const RateInfo* Bars() const { return m_now.data(); }

 private:
  std::vector<RateInfo> m_history;
  std::vector<RateInfo> m_now;
};

class CappedFeed : public ::testing::TestWithParam<int> {};

TEST_P(CappedFeed, GivesTheUncappedLevelsBitForBitWhileTheCountAloneDrifts) {
  const int method = GetParam();
  Terminal terminal(11 + static_cast<unsigned>(method));
  Feed uncapped(method), capped(method), byCount(method);
  Sync::Follower<MqlRates> follower("EURUSD", 60, Exports().sync);
  std::vector<MqlRates> chart;

  int mismatches = 0, firstMismatch = -1, driftingTicks = 0;
  double drift = 0.0, lineDrift = 0.0, rsiDrift = 0.0;
  for (int bar = 1; bar < kBars; ++bar) {
    for (int tick = 0; tick < 2; ++tick) {
      terminal.Show(bar, tick);
      const int count = bar + 1;
      const std::vector<double> reference = uncapped.Tick(terminal.Bars(), count);

      // The chart shows the newest kCap bars at most.
      const int shown = std::min(count, kCap);
      const RateInfo* oldest = terminal.Bars() + (count - shown);
      chart = ChartOf<MqlRates>(oldest, shown);
      ASSERT_EQ(follower.Follow(chart.data(), shown, capped.Blocks()), Sync::Result::kInStep)
          << "bar " << bar;
      ASSERT_EQ(follower.Count(), shown);
      if (!SameLevels(capped.Tick(follower.Rates(), follower.Count()), reference)) {
        if (firstMismatch < 0) firstMismatch = bar;
        ++mismatches;
      }

      // By count alone: the capped history passed with its count only.
      const std::vector<double> old = byCount.Tick(oldest, shown);
      const double difference = LargestDifference(old, reference);
      if (difference > 1e-6) ++driftingTicks;
      drift = std::max(drift, difference);
      lineDrift = std::max(lineDrift,
                           std::fabs(old[TickAt::kLine0Shift1] - reference[TickAt::kLine0Shift1]));
      rsiDrift =
          std::max(rsiDrift, std::fabs(old[TickAt::kRsi0Shift1] - reference[TickAt::kRsi0Shift1]));
    }
  }
  EXPECT_EQ(mismatches, 0) << "first at bar " << firstMismatch;
  // Once the cap is reached the count alone shifts nothing on a new bar: its levels leave the
  // truth.
  EXPECT_GT(driftingTicks, (kBars - kCap) / 2) << "largest difference " << drift;
  EXPECT_GT(drift, 1e-3);
  std::printf(
      "method %d: capped feed equal on all %d ticks; by count alone it drifts on %d ticks: any "
      "level by "
      "up to %g, line 0 at shift 1 by up to %g, RSI 0 at shift 1 by up to %g\n",
      method, 2 * (kBars - 1), driftingTicks, drift, lineDrift, rsiDrift);
}

std::string MethodName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"Simple", "Exponential", "Smoothed", "LinearWeighted"};
  return kNames[info.param];
}

const auto kMethods = ::testing::Values(Method::kSimple, Method::kExponential, Method::kSmoothed,
                                        Method::kLinearWeighted);

INSTANTIATE_TEST_SUITE_P(EveryMethod, CappedFeed, kMethods, MethodName);

// Older bars are loaded into the chart in the middle of the run: the chart first shows bars from
// kLoadedFrom on, then, at bar kBackfill, from bar kLoadedFrom - 200 on (the cap of 600 bars
// applies all along).
class ChangedHistory : public ::testing::TestWithParam<int> {};

TEST_P(ChangedHistory, RestartsTheEngineAndTheLevelsRecover) {
  constexpr int kChartCap = 600, kLoadedFrom = 300, kBackfill = 700;
  const int method = GetParam();
  Terminal terminal(23 + static_cast<unsigned>(method));
  Feed uncapped(method), followed(method), byCount(method);
  Sync::Follower<MqlRates> follower("EURUSD", 60, Exports().sync);
  std::vector<MqlRates> chart;

  const auto chartFirst = [&](int count) {
    const int loaded = count - 1 < kBackfill ? kLoadedFrom : kLoadedFrom - 200;
    return std::max(loaded, count - kChartCap);
  };

  // A caller that attaches when the older bars have come in.
  Feed lateCaller(method);
  Sync::Follower<MqlRates> lateFollower("EURUSD", 60, Exports().sync);
  double oldWayError = 0.0, finalDifference = 0.0;
  int unequalToLate = 0;
  for (int bar = 1; bar < kBars; ++bar) {
    for (int tick = 0; tick < 2; ++tick) {
      terminal.Show(bar, tick);
      const int count = bar + 1;
      // The engine given every bar of the history, without a cap.
      const std::vector<double> reference = uncapped.Tick(terminal.Bars(), count);
      const int first = chartFirst(count);
      if (first >= count - 1) continue;  // the chart shows fewer than two bars yet
      const int shown = count - first;
      chart = ChartOf<MqlRates>(terminal.Bars() + first, shown);
      ASSERT_EQ(follower.Follow(chart.data(), shown, followed.Blocks()), Sync::Result::kInStep);
      const std::vector<double> levels = followed.Tick(follower.Rates(), follower.Count());
      const std::vector<double> old = byCount.Tick(terminal.Bars() + first, shown);

      // Loaded from scratch: on the first tick, and when the older bars came in.
      const bool restart = (bar == kLoadedFrom + 1 || bar == kBackfill) && tick == 0;
      EXPECT_EQ(follower.BlockAt(Sync::Block::kRestarted), restart ? 1 : 0) << "bar " << bar;
      if (bar >= kBackfill) {
        ASSERT_EQ(lateFollower.Follow(chart.data(), shown, lateCaller.Blocks()),
                  Sync::Result::kInStep);
        if (!SameLevels(levels, lateCaller.Tick(lateFollower.Rates(), lateFollower.Count()))) {
          ++unequalToLate;
        }
        if (bar < kBackfill + 50)
          oldWayError = std::max(oldWayError, LargestDifference(old, levels));
      }
      finalDifference = LargestDifference(levels, reference);
    }
  }
  EXPECT_EQ(follower.BlockAt(Sync::Block::kRestarts), 2);
  EXPECT_EQ(unequalToLate, 0);
  // By count alone the engine takes the loaded bars for new ones and shifts its lines by them.
  EXPECT_GT(oldWayError, 1e-4);
  // 500 bars after the restart the followed levels agree with those of the whole history. The
  // slowest to forget where it started is the smoothed line of period 50 (49/50 per bar).
  EXPECT_LT(finalDifference, 1e-8);
  std::printf(
      "method %d: restarted at bar %d, equal to a fresh caller since; by count alone off by %g\n",
      method, kBackfill, oldWayError);
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, ChangedHistory, kMethods, MethodName);

// Reconnects: a tick that brings k bars at once to a full chart slides it by k. The fewest bars a
// capped chart must hold (VrSmallestChart) for one line or scan at a time, the others off (line 1
// keeps its default of 8 bars), against reconnects of k bars: at the rule's minimum every tick
// gives the uncapped levels bit for bit; with one bar fewer some tick does not.
struct Reconnect {
  const char* name;
  void (*settings)(CallerBlocks&);
  int barsPerTick;  // k: the most bars one tick brings
  int bars;         // the rule's minimum, as docs/protocol.md states it
};

// A five-digit symbol, both lines' bands on, line 0 with `period` and `method`; nothing else on.
template <int period, int method>
void LineZero(CallerBlocks& b) {
  b.SymbolReal(0, SymbolReals::kPointSize) = 0.00001;
  b.SymbolInt(0, SymbolInts::kDistanceScale) = 10;
  b.SetReplicated(Replicated::kLine0Period, period);
  b.SetReplicated(Replicated::kLine0Method, method);
  for (int row : {Plain::kLine0LowerDistance, Plain::kLine0UpperDistance,
                  Plain::kLine1LowerDistance, Plain::kLine1UpperDistance}) {
    b.SetPlain(row, 20);
  }
}
// An RSI line of `period` (threshold 30) beside line 1 alone.
template <int line, int period>
void RsiLine(CallerBlocks& b) {
  LineZero<0, Method::kSimple>(b);
  b.SetReplicated(line == 0 ? Replicated::kRsi0Period : Replicated::kRsi1Period, period);
  b.SetPlain(line == 0 ? Plain::kRsi0Threshold : Plain::kRsi1Threshold, 30);
}
void BreakoutSeventy(CallerBlocks& b) {
  LineZero<0, Method::kSimple>(b);
  b.SetPlain(Plain::kBreakoutBars, 70);
}

const Reconnect kReconnects[] = {
    {"Smoothed42", LineZero<42, Method::kSmoothed>, 1, 42 + 1 + 4},
    {"Smoothed42", LineZero<42, Method::kSmoothed>, 4, 42 + 4 + 4},
    {"Smoothed42", LineZero<42, Method::kSmoothed>, 20, 42 + 20 + 4},
    {"Rsi0Period14", RsiLine<0, 14>, 20, 14 + 20 + 3},
    {"Rsi1Period40", RsiLine<1, 40>, 1, 40 + 1 + 3},
    {"Rsi1Period40", RsiLine<1, 40>, 3, 40 + 3 + 3},
    {"Exponential50", LineZero<50, Method::kExponential>, 10, 50 + 1},
    {"Exponential10", LineZero<10, Method::kExponential>, 40, 40 + 6},
    {"Simple60", LineZero<60, Method::kSimple>, 10, 60 + 1},
    {"LinearWeighted45", LineZero<45, Method::kLinearWeighted>, 25, 45 + 1},
    {"BreakoutBars70", BreakoutSeventy, 5, 70 + 1},
};

// Ticks on which a chart capped at `cap` bars, followed through the protocol, gives other levels
// than the uncapped chart: bars come one a tick (its open, then the whole bar), and at three
// reconnects `k` at once.
int UnequalTicks(const Reconnect& r, int cap) {
  constexpr int kBars = 420;
  const int reconnects[] = {200, 270, 340};
  Terminal terminal(71);
  Feed uncapped(r.settings), capped(r.settings);
  Sync::Follower<MqlRates> follower("EURUSD", 60, Exports().sync);
  int unequal = 0;
  for (int bar = 1; bar < kBars; ++bar) {
    // A reconnect: the bars before `bar` come in whole on this tick.
    const bool reconnect =
        std::find(std::begin(reconnects), std::end(reconnects), bar) != std::end(reconnects);
    if (reconnect) bar += r.barsPerTick - 1;
    for (int tick = 0; tick < 2; ++tick) {
      terminal.Show(bar, tick);
      const int count = bar + 1;
      const std::vector<double> reference = uncapped.Tick(terminal.Bars(), count);
      const int shown = std::min(count, cap);
      const std::vector<MqlRates> chart =
          ChartOf<MqlRates>(terminal.Bars() + (count - shown), shown);
      if (follower.Follow(chart.data(), shown, capped.Blocks()) != Sync::Result::kInStep) {
        ADD_FAILURE() << "no sync on bar " << bar;
        return -1;
      }
      if (!SameLevels(capped.Tick(follower.Rates(), follower.Count()), reference)) ++unequal;
    }
  }
  return unequal;
}

class Reconnects : public ::testing::TestWithParam<Reconnect> {};

TEST_P(Reconnects, TheRulesMinimumGivesTheUncappedLevelsAndOneBarFewerDoesNot) {
  const Reconnect& r = GetParam();
  BlockStorage storage(1, 1);
  r.settings(storage.Blocks());
  EXPECT_EQ(
      Exports().smallestChart(storage.settings.data(), storage.symbolInts.data(), 0, r.barsPerTick),
      r.bars);
  const int atMinimum = UnequalTicks(r, r.bars);
  const int oneFewer = UnequalTicks(r, r.bars - 1);
  EXPECT_EQ(atMinimum, 0);
  EXPECT_GT(oneFewer, 0);
  std::printf("%-17s k = %2d: minimum %3d bars: %s; %3d bars: %d ticks differ\n", r.name,
              r.barsPerTick, r.bars,
              atMinimum == 0 ? "capped == uncapped on every tick" : "DIFFERS", r.bars - 1,
              oneFewer);
}

INSTANTIATE_TEST_SUITE_P(Table, Reconnects, ::testing::ValuesIn(kReconnects),
                         [](const ::testing::TestParamInfo<Reconnect>& info) {
                           return std::string(info.param.name) + "_k" +
                                  std::to_string(info.param.barsPerTick);
                         });

}  // namespace
}  // namespace SyncTest
