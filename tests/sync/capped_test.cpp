// The engine fed through the protocol from a chart capped at N bars (the terminal's "Max bars in
// chart": the history passed never holds more than the newest N bars) gives, tick by tick and bit
// for bit, the levels of the uncapped feed. Fed by count alone (the capped history passed with its
// count, no protocol) the lines drift; a history that changes under the caller restarts the engine,
// and the levels are then those of a caller that attached at that moment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "api.h"
#include "caller/caller_blocks.h"
#include "engine/layout.h"
#include "support.h"
#include "sync/follower.h"

namespace SyncTest {
namespace {

using namespace Engine;

constexpr int kBars = 1200;
constexpr int kCap = 400;

// One caller's blocks and the calls of one tick.
class Feed {
 public:
  explicit Feed(int method) : m_storage(1, 2) { ApplySettings(m_storage.Blocks(), method); }

  CallerBlocks& Blocks() { return m_storage.Blocks(); }

  // Mode 0, mode 2 for both sides and mode 3 for both orders on `count` bars: every level the
  // engine gives, with the newest two values of each line.
  std::vector<double> Tick(const RateInfo* rates, int count) {
    CallerBlocks& b = m_storage.Blocks();
    const RateInfo newest = rates[count - 1];
    b.SymbolReal(0, SymbolReals::kCurrentPrice) = newest.close;
    b.SymbolTime(0, SymbolTimes::kRegimeClock) = newest.time;
    b.SymbolTime(0, SymbolTimes::kSymbolClock) = newest.time;
    const auto engine = Exports().engine;
    Invoke(b, Mode::kUpdate, rates, count, {}, engine);
    std::vector<double> out(b.bandLevels, b.bandLevels + Layout::kBandLevelCount);
    out.insert(out.end(), b.rsiLevels, b.rsiLevels + Layout::kRsiLevelCount);
    out.insert(out.end(), b.limitLevels, b.limitLevels + Layout::kLimitLevelCount);
    out.insert(out.end(), b.breakoutLevels, b.breakoutLevels + Layout::kBreakoutLevelCount);
    for (int k = 0; k < Layout::kLineCount; ++k) {
      for (int shift = 0; shift < 2; ++shift) {
        out.push_back(b.lineBuffers[k * Layout::kLineLength + shift]);
        out.push_back(b.rsiBuffers[k * Layout::kLineLength + shift]);
      }
    }
    out.push_back(Invoke(b, Mode::kPendingPrice, rates, count, {0, OrderType::kBuy, 0}, engine));
    out.push_back(Invoke(b, Mode::kPendingPrice, rates, count, {0, OrderType::kSell, 0}, engine));
    for (int row = 0; row < 2; ++row) {
      out.push_back(Invoke(b, Mode::kExitLevel, rates, count, {0, row, row}, engine));
    }
    return out;
  }

 private:
  BlockStorage m_storage;
};

// Where Feed::Tick puts line 0 and RSI line 0 at shift 1.
constexpr int kLine0Shift1 = 14;
constexpr int kRsi0Shift1 = 15;

bool SameLevels(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size() * sizeof(double));
}

double LargestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double largest = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
  return largest;
}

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
      lineDrift = std::max(lineDrift, std::fabs(old[kLine0Shift1] - reference[kLine0Shift1]));
      rsiDrift = std::max(rsiDrift, std::fabs(old[kRsi0Shift1] - reference[kRsi0Shift1]));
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

}  // namespace
}  // namespace SyncTest
