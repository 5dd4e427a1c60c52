// Mode 0 fed bar by bar, with several calls on each bar while its close moves, against a single
// full pass over the final history: equal where the passes recompute or carry the values, and
// different where the design makes them differ (shifts beyond 50, long exponential, smoothed and
// RSI histories).

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "line_fixtures.h"

namespace EngineTest {
namespace {

struct Config {
  const char* name;
  int method0, period0, price0;
  int method1, period1, price1;
  int rsiPeriod0, rsiPrice0, rsiPeriod1, rsiPrice1;
};

const Config kWindowed = {
    "windowed", Method::kSimple, 20, Price::kClose,   Method::kLinearWeighted, 12, Price::kTypical,
    14,         Price::kClose,   5,  Price::kWeighted};
const Config kRecurrent = {
    "recurrent", Method::kExponential, 10, Price::kClose, Method::kSmoothed, 7, Price::kMedian,
    9,           Price::kHigh,         2,  Price::kClose};

Blocks Configured(const Config& c, std::vector<RateInfo> rates) {
  Blocks b = Mode0Blocks(std::move(rates));
  SetLine(b, 0, c.period0, c.method0, c.price0);
  SetLine(b, 1, c.period1, c.method1, c.price1);
  SetRsi(b, 0, c.rsiPeriod0, c.rsiPrice0, 30);
  SetRsi(b, 1, c.rsiPeriod1, c.rsiPrice1, 20);
  b.SetPlain(Plain::kLine0LowerDistance, 15);
  b.SetPlain(Plain::kLine0UpperDistance, 25);
  b.SetPlain(Plain::kLine1LowerDistance, 35);
  b.SetPlain(Plain::kLine1UpperDistance, 45);
  return b;
}

// One mode-0 call per tick: the history grows from `first` bars to the final history by one or two
// bars at a time, and each newest bar is called on one to three times with its close moving
// towards its final value, the last call seeing the final bar.
Blocks FeedBarByBar(const Config& c, const std::vector<RateInfo>& final, int first, unsigned seed) {
  std::mt19937 random(seed);
  Blocks b = Configured(c, {});
  const int last = static_cast<int>(final.size());
  for (int n = first;; n += 1 + (random() % 4 == 0)) {
    n = std::min(n, last);
    const int ticks = 1 + static_cast<int>(random() % 3);
    for (int t = 0; t < ticks; ++t) {
      b.rates.assign(final.begin(), final.begin() + n);
      RateInfo& bar = b.rates.back();
      const double offset = (ticks - 1 - t) * 0.0003 * (t % 2 == 0 ? 1 : -1);
      bar.close += offset;
      // Copies: the record is packed, so its fields cannot bind to references.
      const double close = bar.close, high = bar.high, low = bar.low;
      bar.high = std::max(high, close);
      bar.low = std::min(low, close);
      b.Run(0);
    }
    if (n == last) return b;
  }
}

Blocks FullPass(const Config& c, std::vector<RateInfo> rates) {
  Blocks b = Configured(c, std::move(rates));
  b.Run(0);
  return b;
}

using Block = std::array<double, Layout::kLineBlockSize>;

// Largest difference over shifts [from, to] of row k.
double WorstDifference(const Block& a, const Block& b, int k, int from, int to) {
  double worst = 0;
  for (int i = from; i <= to; ++i) {
    const double d = std::fabs(a[k * kRow + i] - b[k * kRow + i]);
    if (!(d <= worst)) worst = d;
  }
  return worst;
}

bool RowsEqual(const Block& a, const Block& b, int k, int from, int to) {
  for (int i = from; i <= to; ++i) {
    if (a[k * kRow + i] != b[k * kRow + i]) return false;
  }
  return true;
}

constexpr int kFirstBars = 60;
constexpr int kCarried = Layout::kLineShiftDepth;  // shifts 0..50 are moved and recomputed

TEST(Mode0Incremental, ShortHistoryMatchesAFullPassUpToShift50) {
  const std::vector<RateInfo> final = MixedWalk(280, 41);
  for (const Config& c : {kWindowed, kRecurrent}) {
    const Blocks inc = FeedBarByBar(c, final, kFirstBars, 42);
    const Blocks full = FullPass(c, final);
    EXPECT_EQ(inc.engineState, full.engineState) << c.name;
    // Running sums drift by rounding; the recurrences repeat the same operations exactly.
    const bool windowed = c.method0 == Method::kSimple;
    for (int k = 0; k < 2; ++k) {
      if (windowed) {
        EXPECT_LE(WorstDifference(inc.lineBuffers, full.lineBuffers, k, 0, kCarried), 1e-12)
            << c.name << " line " << k;
      } else {
        EXPECT_TRUE(RowsEqual(inc.lineBuffers, full.lineBuffers, k, 0, kCarried))
            << c.name << " line " << k;
      }
      EXPECT_TRUE(RowsEqual(inc.rsiGainBuffers, full.rsiGainBuffers, k, 0, kCarried)) << c.name;
      EXPECT_TRUE(RowsEqual(inc.rsiLossBuffers, full.rsiLossBuffers, k, 0, kCarried)) << c.name;
      EXPECT_TRUE(RowsEqual(inc.rsiBuffers, full.rsiBuffers, k, 0, kCarried)) << c.name;
    }
    EXPECT_EQ(inc.rsiLevels, full.rsiLevels) << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(inc.bandLevels[i], full.bandLevels[i], 1e-12) << c.name << " " << i;
      EXPECT_GT(full.bandLevels[i], 1.0) << c.name << " " << i;
    }
  }
}

TEST(Mode0Incremental, ShiftsBeyond50KeepTheFirstPassValues) {
  // Values beyond shift 50 are never moved: they stay as the first pass over the first
  // kFirstBars bars left them, and shifts from kFirstBars on stay empty, where a full pass over
  // the final history has values.
  const std::vector<RateInfo> final = MixedWalk(280, 43);
  for (const Config& c : {kWindowed, kRecurrent}) {
    const Blocks inc = FeedBarByBar(c, final, kFirstBars, 44);
    const Blocks first =
        FullPass(c, std::vector<RateInfo>(final.begin(), final.begin() + kFirstBars));
    const Blocks full = FullPass(c, final);
    for (int k = 0; k < 2; ++k) {
      EXPECT_TRUE(RowsEqual(inc.lineBuffers, first.lineBuffers, k, kCarried + 1, kRow - 1))
          << c.name << " line " << k;
      EXPECT_TRUE(RowsEqual(inc.rsiGainBuffers, first.rsiGainBuffers, k, kCarried + 1, kRow - 1));
      EXPECT_TRUE(RowsEqual(inc.rsiBuffers, first.rsiBuffers, k, kCarried + 1, kRow - 1));
      for (int i = kFirstBars; i < 250; ++i) {
        ASSERT_EQ(inc.lineBuffers[k * kRow + i], 0.0) << c.name << " " << i;
        ASSERT_EQ(inc.rsiBuffers[k * kRow + i], 0.0) << c.name << " " << i;
        ASSERT_GT(full.lineBuffers[k * kRow + i], 1.0) << c.name << " " << i;
      }
    }
    // Shifts 51 to 59 had values in both, for different bars.
    EXPECT_GT(WorstDifference(inc.lineBuffers, full.lineBuffers, 0, kCarried + 1, kFirstBars - 1),
              1e-5)
        << c.name;
  }
}

TEST(Mode0Incremental, LongHistoryWindowedLinesStillMatch) {
  const std::vector<RateInfo> final = MixedWalk(700, 45);
  const Blocks inc = FeedBarByBar(kWindowed, final, kFirstBars, 46);
  const Blocks full = FullPass(kWindowed, final);
  for (int k = 0; k < 2; ++k) {
    EXPECT_LE(WorstDifference(inc.lineBuffers, full.lineBuffers, k, 0, kCarried), 1e-12) << k;
  }
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(inc.bandLevels[i], full.bandLevels[i], 1e-12) << i;
}

TEST(Mode0Incremental, LongHistoryRecurrencesDifferAsDesigned) {
  // Over more than 300 bars a full pass cannot start from the oldest bar: the exponential line
  // starts at shift 298 from the 0.0 of a fresh block, the smoothed line and the RSI carry their
  // seed from beyond shift 299 down to it. The incremental passes kept the true recurrences. The
  // two disagree deep in the stored shifts and converge towards the newest ones.
  const std::vector<RateInfo> final = MixedWalk(700, 47);
  const Blocks inc = FeedBarByBar(kRecurrent, final, kFirstBars, 48);
  const Blocks full = FullPass(kRecurrent, final);

  // The exponential line from the oldest bar, recomputed here.
  const double alpha = 2.0 / 11;
  std::vector<double> ema(final.size());
  const int n = static_cast<int>(final.size());
  ema[n - 1] = PriceAt(final, n - 1);
  for (int s = n - 2; s >= 0; --s) ema[s] = alpha * PriceAt(final, s) + (1 - alpha) * ema[s + 1];
  EXPECT_NEAR(full.lineBuffers[298], alpha * PriceAt(final, 298), 1e-12);  // from 0.0
  EXPECT_GT(std::fabs(full.lineBuffers[298] - ema[298]), 0.5);
  for (int i = 0; i <= kCarried; ++i) {
    ASSERT_NEAR(inc.lineBuffers[i], ema[i], 1e-12) << i;   // the incremental line is exact
    ASSERT_NEAR(full.lineBuffers[i], ema[i], 1e-12) << i;  // converged long before shift 50
  }

  // Smoothed line 1 and both RSI lines: deep shifts differ, the newest agree.
  const std::vector<double> smoothedFirst = RowOf(full.lineBuffers, 1);
  double mean = 0;
  for (int j = 0; j < 7; ++j) mean += AppliedPrice(final.data(), n, n - 7 + j, Price::kMedian);
  EXPECT_NEAR(smoothedFirst[299], mean / 7, 1e-12);  // the carried seed
  EXPECT_LE(WorstDifference(inc.lineBuffers, full.lineBuffers, 1, 0, kCarried), 1e-12);
  for (int r = 0; r < 2; ++r) {
    EXPECT_LE(WorstDifference(inc.rsiGainBuffers, full.rsiGainBuffers, r, 0, kCarried), 1e-12);
    EXPECT_LE(WorstDifference(inc.rsiLossBuffers, full.rsiLossBuffers, r, 0, kCarried), 1e-12);
    EXPECT_LE(WorstDifference(inc.rsiBuffers, full.rsiBuffers, r, 0, kCarried), 1e-6);
  }
  // The full pass's RSI averages at shift 299 are the plain means of the oldest changes, not the
  // smoothed averages that the bar-by-bar feed reached at that bar.
  const Blocks shortFull =
      FullPass(kRecurrent, std::vector<RateInfo>(final.begin(), final.end() - 299));
  EXPECT_GT(std::fabs(full.rsiGainBuffers[299] - shortFull.rsiGainBuffers[0]), 1e-7);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(inc.rsiLevels[i], full.rsiLevels[i], 1e-9) << i;
}

}  // namespace
}  // namespace EngineTest
