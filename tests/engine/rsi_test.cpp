// The RSI lines of mode 0: Wilder smoothing worked by hand, the first pass, the carry past shift
// 299, the four candidate prices of the RSI levels, switches, holds and markers.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "line_fixtures.h"

namespace EngineTest {
namespace {

constexpr double kSentinel = -555.0;

Blocks RsiBlocks(std::vector<RateInfo> rates) {
  Blocks b = Mode0Blocks(std::move(rates));
  b.rsiBuffers.fill(kSentinel);
  b.rsiGainBuffers.fill(kSentinel);
  b.rsiLossBuffers.fill(kSentinel);
  return b;
}

double Rsi(const Blocks& b, int r, int i) { return b.rsiBuffers[r * kRow + i]; }
double Gain(const Blocks& b, int r, int i) { return b.rsiGainBuffers[r * kRow + i]; }
double Loss(const Blocks& b, int r, int i) { return b.rsiLossBuffers[r * kRow + i]; }

// Closes 1, 2, 1.5, 2.5, 2 (oldest first), period 2: the seed at shift 2 averages the changes +1
// and -0.5; shifts 1 (+1) and 0 (-0.5) follow by Wilder smoothing.
const std::vector<double> kHandCloses = {1, 2, 1.5, 2.5, 2};

TEST(UpdateRsi, HandWorkedFirstPass) {
  for (int r = 0; r < 2; ++r) {
    Blocks b = RsiBlocks(FlatBars(kHandCloses));
    SetRsi(b, r, 2, Price::kClose, 30);
    b.Run(0);
    const double gains[] = {0.375, 0.75, 0.5};
    const double losses[] = {0.3125, 0.125, 0.25};
    const double rsis[] = {100 - 100 / 2.2, 100 - 100 / 7.0, 100 - 100 / 3.0};
    for (int i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(Gain(b, r, i), gains[i]) << r << " " << i;
      EXPECT_DOUBLE_EQ(Loss(b, r, i), losses[i]) << r << " " << i;
      EXPECT_DOUBLE_EQ(Rsi(b, r, i), rsis[i]) << r << " " << i;
    }
    // The first pass clears the RSI of the P oldest shifts and leaves their averages alone.
    for (int i = 3; i < 5; ++i) {
      EXPECT_EQ(Rsi(b, r, i), 0.0) << i;
      EXPECT_EQ(Gain(b, r, i), kSentinel) << i;
      EXPECT_EQ(Loss(b, r, i), kSentinel) << i;
    }
    for (int i = 5; i < kRow; ++i) ASSERT_EQ(Rsi(b, r, i), kSentinel) << i;
    EXPECT_EQ(b.engineState[r], 3);
    // The other line is off and untouched.
    EXPECT_EQ(RowOf(b.rsiBuffers, 1 - r), std::vector<double>(kRow, kSentinel));
    EXPECT_EQ(b.engineState[1 - r], 0);
  }
}

TEST(UpdateRsi, LevelsByThreshold) {
  // On the hand-worked fixture: c1 = 2.5, G1 = 0.75, L1 = 0.125, Q = 1, G1 / L1 = 6.
  struct Case {
    int threshold;
    double lower, upper;
  };
  const Case cases[] = {
      // R1 = 7/3, R2 = 3/7: a = 2.0417, b = 1.8036, c = 2.5 - 9/28 + 0.125, d = 0.875.
      {30, 0.875, 2.625 - 9.0 / 28},
      // R1 = R2 = 1: all four candidates 1.875.
      {50, 1.875, 1.875},
      // R1 = 0, R2 = +inf: b = +inf, c = -inf; the lower level is d, the upper a.
      {100, 2.625, 1.75},
      // R1 = -0.5, R2 = -2: a = 1.6875, b = 1.5, c = 4.125, d = 3.
      {200, 1.5, 4.125},
  };
  for (const Case& c : cases) {
    Blocks b = RsiBlocks(FlatBars(kHandCloses));
    SetRsi(b, 1, 2, Price::kClose, c.threshold);
    b.Run(0);
    EXPECT_NEAR(b.rsiLevels[2], c.lower, 1e-12) << c.threshold;
    EXPECT_NEAR(b.rsiLevels[3], c.upper, 1e-12) << c.threshold;
  }
}

TEST(UpdateRsi, LevelsWithoutLossesOrWithoutSmoothing) {
  struct Case {
    const char* name;
    std::vector<double> closes;
    int period, threshold;
    double lower, upper;
  };
  const Case cases[] = {
      // Rising on every bar: G1 = 1, L1 = 0, c1 = 9, Q = 2. The rise candidates are NaN and
      // lose: lower d = 9 - 2 / (3/7), upper c = 9 - 2 / (7/3).
      {"rising", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, 30, 9 - 14.0 / 3, 9 - 6.0 / 7},
      // Flat: G1 = L1 = 0, so c = d = c1.
      {"flat", {2, 2, 2, 2, 2, 2}, 3, 30, 2, 2},
      // Period 1 (Q = 0) with a fall at shift 1: all four candidates are c1.
      {"period 1", {1, 3, 2, 2.5}, 1, 30, 2, 2},
  };
  for (const Case& c : cases) {
    Blocks b = RsiBlocks(FlatBars(c.closes));
    SetRsi(b, 0, c.period, Price::kClose, c.threshold);
    b.Run(0);
    EXPECT_NEAR(b.rsiLevels[0], c.lower, 1e-12) << c.name;
    EXPECT_NEAR(b.rsiLevels[1], c.upper, 1e-12) << c.name;
  }
}

TEST(UpdateRsi, RisingPricesGiveAnRsiOfZero) {
  std::vector<double> closes;
  for (int i = 0; i < 40; ++i) closes.push_back(1.0 + 0.001 * i);
  Blocks b = RsiBlocks(FlatBars(closes));
  SetRsi(b, 0, 6, Price::kClose, 30);
  b.Run(0);
  for (int i = 0; i <= 40 - 6 - 1; ++i) {
    EXPECT_EQ(Loss(b, 0, i), 0.0) << i;
    EXPECT_GT(Gain(b, 0, i), 0.0) << i;
    EXPECT_EQ(Rsi(b, 0, i), 0.0) << i;
  }
}

TEST(UpdateRsi, SwitchesAndHolds) {
  const std::vector<RateInfo> rates = MakeHistory(80, 31);
  struct Case {
    const char* name;
    int period, threshold, holdA, holdB;
    bool levelsZeroed;  // otherwise untouched
  };
  const Case cases[] = {
      {"period 0", 0, 30, 0, 0, false},
      {"negative period", -14, 30, 0, 0, false},
      {"threshold 0", 14, 0, 0, 0, true},
      {"negative threshold", 14, -5, 0, 0, true},
      {"hold A", 14, 30, 1, 0, false},
      {"hold B", 14, 30, 0, -1, false},
      {"period INT_MIN", INT_MIN, 30, 0, 0, false},
  };
  for (const Case& c : cases) {
    Blocks b = RsiBlocks(rates);
    SetRsi(b, 0, 14, Price::kClose, 30);  // line 0 runs unless held
    SetRsi(b, 1, c.period, Price::kClose, c.threshold);
    b.SetPlain(Plain::kHoldA, c.holdA);
    b.SetPlain(Plain::kHoldB, c.holdB);
    b.rsiLevels = {-1, -2, -3, -4};
    b.engineState = {5, 5, 5, 5};
    const Blocks before = b;
    b.Run(0);
    EXPECT_EQ(RowOf(b.rsiBuffers, 1), RowOf(before.rsiBuffers, 1)) << c.name;
    EXPECT_EQ(RowOf(b.rsiGainBuffers, 1), RowOf(before.rsiGainBuffers, 1)) << c.name;
    EXPECT_EQ(RowOf(b.rsiLossBuffers, 1), RowOf(before.rsiLossBuffers, 1)) << c.name;
    EXPECT_EQ(b.engineState[1], 5) << c.name;
    EXPECT_EQ(b.rsiLevels[2], c.levelsZeroed ? 0.0 : -3.0) << c.name;
    EXPECT_EQ(b.rsiLevels[3], c.levelsZeroed ? 0.0 : -4.0) << c.name;
    const bool held = c.holdA != 0 || c.holdB != 0;
    EXPECT_EQ(b.engineState[0], held ? 5 : 78) << c.name;
    EXPECT_EQ(b.rsiLevels[0] == -1.0, held) << c.name;
    if (held) {
      EXPECT_EQ(b.rsiBuffers, before.rsiBuffers) << c.name;
    }
  }
}

// Values 1000 + shift (gain), 2000 + shift (loss), 3000 + shift (RSI) in both rows.
void FillRamps(Blocks& b) {
  for (int i = 0; i < 2 * kRow; ++i) {
    b.rsiGainBuffers[i] = 1000.0 + i % kRow;
    b.rsiLossBuffers[i] = 2000.0 + i % kRow;
    b.rsiBuffers[i] = 3000.0 + i % kRow;
  }
}

TEST(UpdateRsi, HistoryNotLongerThanThePeriodIsShiftedButNotComputed) {
  // The shift comes before the length test: 14 bars, period 14, marker 9: three new bars.
  Blocks b = RsiBlocks(MakeHistory(14, 32));
  SetRsi(b, 0, 14, Price::kClose, 30);
  FillRamps(b);
  b.rsiLevels[0] = 7.0;
  b.engineState[0] = 9;
  b.Run(0);
  for (int i = 0; i < kRow; ++i) {
    const int from = i > 50 ? i : std::max(0, i - 3);
    ASSERT_EQ(Gain(b, 0, i), 1000.0 + from) << i;
    ASSERT_EQ(Loss(b, 0, i), 2000.0 + from) << i;
    ASSERT_EQ(Rsi(b, 0, i), 3000.0 + from) << i;
  }
  EXPECT_EQ(b.rsiLevels[0], 7.0);
  EXPECT_EQ(b.engineState[0], 12);
  // No bars at all, and a single bar, with period 1.
  for (int bars : {0, 1}) {
    Blocks e = RsiBlocks(MakeHistory(1, 33));
    e.rates.resize(bars);
    SetRsi(e, 0, 1, Price::kClose, 30);
    e.engineState[0] = INT_MIN;
    e.Run(0);
    EXPECT_EQ(e.engineState[0], bars - 2);
  }
}

TEST(UpdateRsi, NewBarsMoveTheFiftyNewestValues) {
  // The marker says two new bars; the pass then recomputes shifts 3 to 0 from shift 4.
  const std::vector<RateInfo> rates = MakeHistory(120, 34);
  Blocks b = RsiBlocks(rates);
  SetRsi(b, 1, 10, Price::kClose, 30);
  FillRamps(b);
  b.engineState[1] = 116;
  b.Run(0);
  for (int i = 4; i < kRow; ++i) {
    const int from = i > 50 ? i : i - 2;
    ASSERT_EQ(Gain(b, 1, i), 1000.0 + from) << i;
    ASSERT_EQ(Rsi(b, 1, i), 3000.0 + from) << i;
  }
  const double d = rates[119 - 3].close - rates[119 - 4].close;
  EXPECT_EQ(Gain(b, 1, 3), ((d > 0 ? d : 0.0) + 9.0 * 1002.0) / 10);
  EXPECT_EQ(Loss(b, 1, 3), ((d > 0 ? 0.0 : -d) + 9.0 * 2002.0) / 10);
  EXPECT_EQ(b.engineState[1], 118);
}

TEST(UpdateRsi, SecondCallOnTheSameBarRewritesShiftsOneAndZero) {
  Blocks b = RsiBlocks(MakeHistory(200, 35));
  SetRsi(b, 0, 14, Price::kClose, 30);
  b.Run(0);
  const Blocks first = b;
  for (double* row : {b.rsiBuffers.data(), b.rsiGainBuffers.data(), b.rsiLossBuffers.data()}) {
    row[0] = row[1] = row[3] = 42.0;
  }
  b.Run(0);
  for (int i = 0; i < kRow; ++i) {
    const double expectedGain = i == 3 ? 42.0 : Gain(first, 0, i);
    ASSERT_EQ(Gain(b, 0, i), expectedGain) << i;
    ASSERT_EQ(Rsi(b, 0, i), i == 3 ? 42.0 : Rsi(first, 0, i)) << i;
    ASSERT_EQ(Loss(b, 0, i), i == 3 ? 42.0 : Loss(first, 0, i)) << i;
  }
  EXPECT_EQ(b.rsiLevels, first.rsiLevels);
}

TEST(UpdateRsi, LongHistoryCarriesTheSeedDownToShift299) {
  const int n = 1000, p = 14;
  const std::vector<RateInfo> rates = MakeHistory(n, 36);
  Blocks b = RsiBlocks(rates);
  SetRsi(b, 0, p, Price::kOpen, 30);
  b.Run(0);
  double up = 0, down = 0;
  for (int j = n - 2; j >= n - p - 1; --j) {
    const double d = rates[n - 1 - j].open - rates[n - 2 - j].open;
    if (d > 0) {
      up += d;
    } else {
      down += -d;
    }
  }
  EXPECT_EQ(Gain(b, 0, 299), up / p);
  EXPECT_EQ(Loss(b, 0, 299), down / p);
  EXPECT_EQ(Rsi(b, 0, 299), 100 - 100 / ((up / p) / (down / p) + 1));
  const double d = rates[n - 1 - 298].open - rates[n - 1 - 299].open;
  EXPECT_EQ(Gain(b, 0, 298), ((d > 0 ? d : 0.0) + 13.0 * Gain(b, 0, 299)) / p);
  EXPECT_EQ(Loss(b, 0, 298), ((d > 0 ? 0.0 : -d) + 13.0 * Loss(b, 0, 299)) / p);
}

TEST(UpdateRsi, PassStartingAmongUnstoredShiftsRunsAsAFirstPass) {
  const int n = 1000;
  Blocks full = RsiBlocks(MakeHistory(n, 37));
  SetRsi(full, 0, 14, Price::kClose, 30);
  full.Run(0);
  // Markers that put the start at shift 499 and 299, and the extremes below 1: all as full.
  for (int marker : {500, 700, -1, INT_MIN}) {
    Blocks b = RsiBlocks(MakeHistory(n, 37));
    SetRsi(b, 0, 14, Price::kClose, 30);
    FillRamps(b);
    b.engineState[0] = marker;
    b.Run(0);
    EXPECT_EQ(RowOf(b.rsiBuffers, 0), RowOf(full.rsiBuffers, 0)) << marker;
    EXPECT_EQ(RowOf(b.rsiGainBuffers, 0), RowOf(full.rsiGainBuffers, 0)) << marker;
    EXPECT_EQ(RowOf(b.rsiLossBuffers, 0), RowOf(full.rsiLossBuffers, 0)) << marker;
    EXPECT_EQ(b.rsiLevels, full.rsiLevels) << marker;
  }
  // Start at shift 298: the pass continues from the averages stored at shift 299.
  Blocks b = RsiBlocks(MakeHistory(n, 37));
  SetRsi(b, 0, 14, Price::kClose, 30);
  FillRamps(b);
  b.engineState[0] = 701;
  b.Run(0);
  const double d = b.rates[n - 1 - 298].close - b.rates[n - 1 - 299].close;
  EXPECT_EQ(Gain(b, 0, 299), 1299.0);
  EXPECT_EQ(Gain(b, 0, 298), ((d > 0 ? d : 0.0) + 13.0 * 1299.0) / 14);
}

TEST(UpdateRsi, MarkersPastTheHistoryComputeNothingButTheLevels) {
  // The start shift lies below 0: no value changes, the levels come from the stored shift 1.
  for (int marker : {100, 150, INT_MAX}) {
    Blocks b = RsiBlocks(MakeHistory(100, 38));
    SetRsi(b, 0, 3, Price::kClose, 30);
    FillRamps(b);
    b.engineState[0] = marker;
    const Blocks before = b;
    b.Run(0);
    EXPECT_EQ(b.rsiBuffers, before.rsiBuffers) << marker;
    EXPECT_EQ(b.rsiGainBuffers, before.rsiGainBuffers) << marker;
    // G1 = 1001, L1 = 2001, Q = 2, c1 = the close at shift 1: d = c1 - 2002 / (3/7) + 4002.
    const double c1 = b.rates[98].close;
    EXPECT_NEAR(b.rsiLevels[0], c1 - 2002.0 / (100.0 / 70 - 1) + 4002, 1e-9) << marker;
    EXPECT_EQ(b.engineState[0], 98);
  }
}

// Bars for the identical-lines test: a mixed walk with special closes at the given distances from
// the newest bar of the full history.
struct SpecialClose {
  int fromNewest;
  std::uint64_t bits;
};

std::vector<RateInfo> WithSpecialCloses(std::vector<RateInfo> bars,
                                        const std::vector<SpecialClose>& specials) {
  for (const SpecialClose& s : specials) {
    double value;
    std::memcpy(&value, &s.bits, sizeof value);
    bars[bars.size() - 1 - s.fromNewest].close = value;
  }
  return bars;
}

// Line r's RSI, gain and loss rows and its two levels, bit for bit the same in both blocks.
void ExpectLineAsApart(const Blocks& both, const Blocks& apart, int r, const std::string& where) {
  const auto same = [r](const auto& x, const auto& y) {
    return std::memcmp(x.data() + r * kRow, y.data() + r * kRow, kRow * sizeof x[0]) == 0;
  };
  EXPECT_TRUE(same(both.rsiBuffers, apart.rsiBuffers)) << where;
  EXPECT_TRUE(same(both.rsiGainBuffers, apart.rsiGainBuffers)) << where;
  EXPECT_TRUE(same(both.rsiLossBuffers, apart.rsiLossBuffers)) << where;
  EXPECT_EQ(std::memcmp(&both.rsiLevels[2 * r], &apart.rsiLevels[2 * r], 2 * sizeof(double)), 0)
      << where;
}

struct IdenticalCase {
  int period, price, bars;
  std::vector<SpecialClose> specials;
};

// Two RSI lines of one period and applied price are smoothed as one computation where they start
// from the same shift and the same averages. A line's outputs never depend on the other line, so
// each must give, bit for bit, what it gives beside a line of another period: its RSI, gain and
// loss rows and its two levels. The other line starts with another period too, so that the two
// lines first continue from averages that differ (one computation would be wrong there), then,
// after a marker reset, from the oldest bar and after new bars of odd and even counts.
TEST(UpdateRsi, IdenticalLinesGiveWhatEachGivesBesideAnotherLine) {
  constexpr std::uint64_t kQuietNaN = 0x7FF8000000000000ull, kNegativeNaN = 0xFFFC000000000123ull,
                          kPayloadNaN = 0x7FF80000DEADBEEFull, kInfinity = 0x7FF0000000000000ull,
                          kDenormal = 0x0000000000000001ull, kNegativeZero = 0x8000000000000000ull;
  const IdenticalCase cases[] = {
      // The benchmark's caller; plain walks (flat stretches give average losses of 0).
      {14, Price::kClose, 330, {}},
      {2, Price::kTypical, 90, {}},
      {1, Price::kWeighted, 60, {}},
      // NaNs of two payloads and signs meeting in the chain, among the stored shifts.
      {14, Price::kClose, 330, {{40, kPayloadNaN}, {12, kNegativeNaN}, {3, kQuietNaN}}},
      {5, Price::kMedian, 120, {{8, kNegativeNaN}}},
      // Infinities, zeros and denormals.
      {9, Price::kClose, 200, {{30, kInfinity}, {20, kDenormal}, {19, 0}, {7, kNegativeZero}}},
      // Seeds beyond the stored shifts, periods around the history's length.
      {40, Price::kClose, 700, {{2, kPayloadNaN}}},
      {299, Price::kOpen, 320, {}},
      {300, Price::kClose, 330, {}},
  };
  for (std::size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
    const IdenticalCase& k = cases[c];
    const std::vector<RateInfo> rates =
        WithSpecialCloses(MixedWalk(k.bars, 60 + static_cast<unsigned>(c)), k.specials);
    for (int r = 0; r < 2; ++r) {
      Blocks apart = RsiBlocks(rates);
      SetRsi(apart, 0, k.period, k.price, 30);
      SetRsi(apart, 1, k.period, k.price, 25);
      SetRsi(apart, 1 - r, k.period + 1, k.price, r == 0 ? 25 : 30);
      Blocks both = apart;
      // From the oldest bar with the other line apart, then with both lines alike on the same bars
      // and after a new bar; a marker reset (0: from the oldest bar); the same bars again, then 1,
      // 2, 3 and 5 new bars.
      const int grows[] = {0, 0, 1, 0, 0, 1, 2, 3, 5};
      int count = k.bars - 12;
      for (int call = 0; call < 9; ++call) {
        if (call == 1) SetRsi(both, 1 - r, k.period, k.price, r == 0 ? 25 : 30);
        if (call == 3) {
          both.engineState.fill(0);
          apart.engineState.fill(0);
        }
        count += grows[call];
        both.Run(Mode::kUpdate, count);
        apart.Run(Mode::kUpdate, count);
        const std::string where = "case " + std::to_string(c) + ", line " + std::to_string(r) +
                                  ", bars " + std::to_string(count);
        ExpectLineAsApart(both, apart, r, where);
      }
    }
  }
}

// Two lines of one period whose markers differ start at different shifts: even where their stored
// averages there are the same (a flat history: all 0), each continues from its own. A bar at a
// shift that one line takes as final and the other recomputes is rewritten, so that the two
// continuations differ.
TEST(UpdateRsi, LinesAlikeAtDifferentShiftsAreSmoothedEachOnItsOwn) {
  for (int r = 0; r < 2; ++r) {
    Blocks both = RsiBlocks(FlatBars(std::vector<double>(60, 1.0)));
    SetRsi(both, 0, 3, Price::kClose, 30);
    SetRsi(both, 1, 3, Price::kClose, 25);
    Blocks apart = both;
    const int other = 1 - r;
    const int otherThreshold = r == 0 ? 25 : 30;
    SetRsi(apart, other, 4, Price::kClose, otherThreshold);
    both.Run(Mode::kUpdate, 50);
    apart.Run(Mode::kUpdate, 50);
    // The other line off for a new bar: its marker stays behind.
    SetRsi(both, other, 3, Price::kClose, 0);
    SetRsi(apart, other, 4, Price::kClose, 0);
    both.Run(Mode::kUpdate, 51);
    apart.Run(Mode::kUpdate, 51);
    // Back on: on the next bar line r continues from shift 3, the other line recomputes it.
    SetRsi(both, other, 3, Price::kClose, otherThreshold);
    SetRsi(apart, other, 4, Price::kClose, otherThreshold);
    both.rates[48].close = 1.5;
    apart.rates[48].close = 1.5;
    both.Run(Mode::kUpdate, 52);
    apart.Run(Mode::kUpdate, 52);
    ExpectLineAsApart(both, apart, r, "line " + std::to_string(r));
    EXPECT_NE(both.rsiGainBuffers[r * kRow + 2], both.rsiGainBuffers[other * kRow + 2]);
  }
}

// Two lines of one period and price that start at the same shift from averages with the same
// gain (0.0) but losses that differ in their last bit are not one computation. 33 bars, the 15
// oldest falling: line 1 (marker 0) seeds at shift 18 with a gain of 0.0; line 0 (marker 15)
// continues from the averages stored at shift 18, its loss one step of the last bit above line
// 1's seed. Each line must give what it gives alone.
TEST(UpdateRsi, LinesWhoseAveragesDifferOnlyInTheLossAreSmoothedEachOnItsOwn) {
  std::vector<double> closes;
  for (int i = 0; i < 15; ++i) closes.push_back(1.2 - 0.0007 * i - 0.0001 * (i % 3));
  const std::vector<RateInfo> walk = MixedWalk(18, 91);
  for (const RateInfo& bar : walk) {
    const double close = bar.close;  // read by value: the record is packed
    closes.push_back(close);
  }
  constexpr int kBars = 33, kPeriod = 14, kSeed = kBars - kPeriod - 1;
  ASSERT_EQ(static_cast<int>(closes.size()), kBars);

  Blocks seeded = RsiBlocks(FlatBars(closes));
  SetRsi(seeded, 1, kPeriod, Price::kMedian, 25);
  seeded.Run(Mode::kUpdate);
  ASSERT_EQ(Gain(seeded, 1, kSeed), 0.0);
  const double seedLoss = Loss(seeded, 1, kSeed);

  Blocks both = RsiBlocks(FlatBars(closes));
  SetRsi(both, 0, kPeriod, Price::kMedian, 30);
  SetRsi(both, 1, kPeriod, Price::kMedian, 25);
  both.engineState = {15, 0, 0, 0};
  // The 16 new bars since marker 15 move line 0's stored shift 2 to the shift 18 it continues from.
  both.rsiGainBuffers[2] = 0.0;
  both.rsiLossBuffers[2] = std::nextafter(seedLoss, 1.0);
  Blocks alone[2] = {both, both};
  SetRsi(alone[0], 1, 0, Price::kMedian, 25);
  SetRsi(alone[1], 0, 0, Price::kMedian, 30);
  both.Run(Mode::kUpdate);
  for (int r = 0; r < 2; ++r) {
    alone[r].Run(Mode::kUpdate);
    ExpectLineAsApart(both, alone[r], r, "line " + std::to_string(r));
  }
  ASSERT_EQ(Gain(both, 0, kSeed), 0.0);
  EXPECT_NE(Loss(both, 0, kSeed), Loss(both, 1, kSeed));
}

}  // namespace
}  // namespace EngineTest
