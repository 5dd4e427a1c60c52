// The moving-average lines: applied prices, the four methods of ComputeLine on hand-worked
// histories and their edge cases, and the per-call update of mode 0 (holds, switches, the shift on
// new bars, markers, band levels, the copy index).

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <thread>

#include "line_fixtures.h"

namespace EngineTest {
namespace {

constexpr double kSentinel = -777.0;  // marks a slot that a pass must not write

struct Row {
  std::array<double, Layout::kLineBlockSize> block;
  Row() { block.fill(kSentinel); }
  double* data() { return block.data(); }
  double operator[](int shift) const { return block[shift]; }
  double operator()(int k, int shift) const { return block[k * kRow + shift]; }
};

// ---------------------------------------------------------------------------------------------
// AppliedPrice

TEST(AppliedPrice, EveryCodeAndTheClampPastTheOldestBar) {
  // Oldest bar first: open 1, low 0.5, high 2, close 1.5; newest: open 3, low 2.5, high 4, close 3.
  const std::vector<RateInfo> rates = {{0, 1.0, 0.5, 2.0, 1.5, 9.0}, {60, 3.0, 2.5, 4.0, 3.0, 9.0}};
  struct Case {
    int code;
    double newest, oldest;
  };
  const Case cases[] = {
      {Price::kClose, 3.0, 1.5},
      {Price::kOpen, 3.0, 1.0},
      {Price::kHigh, 4.0, 2.0},
      {Price::kLow, 2.5, 0.5},
      {Price::kMedian, 3.25, 1.25},
      {Price::kTypical, 9.5 / 3.0, 4.0 / 3.0},
      {Price::kWeighted, 3.125, 1.375},
      {7, 0.0, 0.0},
      {-1, 0.0, 0.0},
      {INT_MAX, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppliedPrice(rates.data(), 2, 0, c.code), c.newest) << c.code;
    EXPECT_EQ(AppliedPrice(rates.data(), 2, 1, c.code), c.oldest) << c.code;
    // Every shift past the oldest bar reads the oldest bar.
    for (int shift : {2, 3, 299, INT_MAX}) {
      EXPECT_EQ(AppliedPrice(rates.data(), 2, shift, c.code), c.oldest) << c.code << " " << shift;
    }
  }
  // With one bar every shift reads it; with none there is nothing to read.
  EXPECT_EQ(AppliedPrice(rates.data() + 1, 1, 5, Price::kClose), 3.0);
  EXPECT_EQ(AppliedPrice(rates.data(), 0, 0, Price::kClose), 0.0);
  EXPECT_EQ(AppliedPrice(rates.data(), -3, 0, Price::kClose), 0.0);
}

// ---------------------------------------------------------------------------------------------
// ComputeLine: the methods worked by hand

TEST(ComputeLine, HandWorkedFullPasses) {
  const double s = kSentinel;
  struct Case {
    const char* name;
    int method, period;
    std::vector<double> closes;    // oldest first
    std::vector<double> expected;  // shifts 0, 1, 2, ...; s: not written
  };
  const Case cases[] = {
      // Means of 3: shift 0 = (6 + 5 + 4) / 3; the two oldest shifts are cleared.
      {"simple", Method::kSimple, 3, {1, 2, 3, 4, 5, 6}, {5, 4, 3, 2, 0, 0, s}},
      // alpha 0.5; seed 1 at the oldest bar, then 0.5 * 2 + 0.5 * 1, 0.5 * 4 + 0.5 * 1.5, ...
      {"exponential", Method::kExponential, 3, {1, 2, 4, 8}, {5.375, 2.75, 1.5, 1, s}},
      // Seed: mean of the 3 oldest (2) at shift 3, older slots cleared; then
      // (4 + 2 * 2) / 3 = 8/3, (5 + 2 * 8/3) / 3 = 31/9, (6 + 2 * 31/9) / 3 = 116/27.
      {"smoothed",
       Method::kSmoothed,
       3,
       {1, 2, 3, 4, 5, 6},
       {116.0 / 27, 31.0 / 9, 8.0 / 3, 2, 0, 0, s}},
      // Weights 1, 2, 3 from the oldest: (1 + 4 + 9) / 6, (2 + 6 + 12) / 6, (3 + 8 + 15) / 6.
      {"linear-weighted",
       Method::kLinearWeighted,
       3,
       {1, 2, 3, 4, 5},
       {26.0 / 6, 20.0 / 6, 14.0 / 6, 0, 0, s}},
  };
  for (const Case& c : cases) {
    const std::vector<RateInfo> rates = FlatBars(c.closes);
    Row line;
    ComputeLine(line.data(), 0, c.period, c.method, Price::kClose, rates.data(),
                static_cast<int>(rates.size()), 0);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_DOUBLE_EQ(line[static_cast<int>(i)], c.expected[i]) << c.name << " shift " << i;
    }
    for (int i = static_cast<int>(c.expected.size()); i < kRow; ++i) {
      ASSERT_EQ(line[i], kSentinel) << c.name << " shift " << i;
    }
    for (int i = 0; i < kRow; ++i) ASSERT_EQ(line(1, i), kSentinel) << "row 1 written";
  }
}

TEST(ComputeLine, LineOneUsesTheSecondRow) {
  const std::vector<RateInfo> rates = FlatBars({1, 2, 3, 4, 5, 6});
  Row line;
  ComputeLine(line.data(), 1, 3, Method::kSimple, Price::kClose, rates.data(), 6, 0);
  EXPECT_EQ(line(1, 0), 5.0);
  EXPECT_EQ(line(1, 3), 2.0);
  for (int i = 0; i < kRow; ++i) ASSERT_EQ(line(0, i), kSentinel);
}

TEST(ComputeLine, PeriodOneFollowsThePrice) {
  const std::vector<RateInfo> rates = MakeHistory(40, 3);
  for (int method :
       {Method::kSimple, Method::kExponential, Method::kSmoothed, Method::kLinearWeighted}) {
    for (int code : {Price::kClose, Price::kTypical}) {
      Row line;
      ComputeLine(line.data(), 0, 1, method, code, rates.data(), 40, 0);
      for (int i = 0; i < 40; ++i) {
        // The weighted running total drifts by rounding only.
        EXPECT_NEAR(line[i], AppliedPrice(rates.data(), 40, i, code), 1e-12)
            << "method " << method << " shift " << i;
      }
      EXPECT_EQ(line[40], kSentinel);
    }
  }
}

TEST(ComputeLine, SimpleFullPassClearsTheIncompleteWindows) {
  const std::vector<RateInfo> rates = MakeHistory(100, 4);
  Row line;
  ComputeLine(line.data(), 0, 10, Method::kSimple, Price::kClose, rates.data(), 100, 0);
  for (int i = 0; i <= 90; ++i) {
    double sum = 0;
    for (int j = 0; j < 10; ++j) sum += rates[99 - i - j].close;
    EXPECT_NEAR(line[i], sum / 10, 1e-12) << i;
  }
  for (int i = 91; i <= 99; ++i) EXPECT_EQ(line[i], 0.0) << i;
  for (int i = 100; i < kRow; ++i) ASSERT_EQ(line[i], kSentinel) << i;
}

TEST(ComputeLine, ExponentialSeedsAtTheOldestBarOfAShortHistory) {
  const std::vector<RateInfo> rates = MakeHistory(120, 5);
  Row line;
  ComputeLine(line.data(), 0, 9, Method::kExponential, Price::kHigh, rates.data(), 120, 0);
  EXPECT_EQ(line[119], double{rates[0].high});  // a copy: the record is packed
  const double alpha = 0.2;
  for (int i = 118; i >= 0; --i) {
    EXPECT_EQ(line[i], alpha * rates[119 - i].high + (1 - alpha) * line[i + 1]) << i;
  }
  for (int i = 120; i < kRow; ++i) ASSERT_EQ(line[i], kSentinel);
}

TEST(ComputeLine, ExponentialOnALongHistoryStartsAtShift298) {
  const std::vector<RateInfo> rates = MakeHistory(1000, 6);
  Row line;
  line.block[299] = 1.5;  // whatever shift 299 holds is the start
  ComputeLine(line.data(), 0, 4, Method::kExponential, Price::kClose, rates.data(), 1000, 0);
  EXPECT_EQ(line[299], 1.5);
  EXPECT_EQ(line[298], 0.4 * rates[1000 - 1 - 298].close + (1 - 0.4) * 1.5);
  // A hint of 2 or less is a full computation too; one of 1 is not a seed at shift rateCount - 2.
  for (int last : {1, 2}) {
    Row again;
    again.block[299] = 1.5;
    ComputeLine(again.data(), 0, 4, Method::kExponential, Price::kClose, rates.data(), 1000, last);
    EXPECT_EQ(again.block, line.block) << last;
  }
}

TEST(ComputeLine, SmoothedSeedIsTheMeanOfTheOldestPrices) {
  const std::vector<RateInfo> rates = MakeHistory(120, 7);
  Row line;
  ComputeLine(line.data(), 0, 5, Method::kSmoothed, Price::kLow, rates.data(), 120, 0);
  EXPECT_DOUBLE_EQ(line[115],
                   (rates[0].low + rates[1].low + rates[2].low + rates[3].low + rates[4].low) / 5);
  for (int i = 116; i <= 119; ++i) EXPECT_EQ(line[i], 0.0) << i;
  for (int i = 114; i >= 0; --i) {
    EXPECT_EQ(line[i], (rates[119 - i].low + 4.0 * line[i + 1]) / 5) << i;
  }
}

TEST(ComputeLine, SmoothedSeedBeyondTheStoredShiftsIsCarriedToShift299) {
  const std::vector<RateInfo> rates = MakeHistory(1000, 8);
  Row line;
  ComputeLine(line.data(), 0, 5, Method::kSmoothed, Price::kClose, rates.data(), 1000, 0);
  double seed = 0;
  for (int j = 0; j < 5; ++j) seed += rates[4 - j].close;  // shift 995 first, as the seed adds
  EXPECT_EQ(line[299], seed / 5);
  for (int i = 298; i >= 0; --i) {
    ASSERT_EQ(line[i], (rates[999 - i].close + 4.0 * line[i + 1]) / 5) << i;
  }
}

TEST(ComputeLine, SmoothedPassStartingAmongUnstoredShiftsStartsFromTheSeed) {
  // A hint that leaves D at 299 or more (and short of the seed) would carry an empty sum down to
  // shift 299: such a pass computes from the oldest bar instead.
  const std::vector<RateInfo> rates = MakeHistory(1000, 9);
  Row full;
  ComputeLine(full.data(), 0, 14, Method::kSmoothed, Price::kClose, rates.data(), 1000, 0);
  for (int last : {1, 400, 701}) {  // D = 999, 600, 299
    Row line;
    ComputeLine(line.data(), 0, 14, Method::kSmoothed, Price::kClose, rates.data(), 1000, last);
    EXPECT_EQ(line.block, full.block) << last;
  }
  // D = 298 continues from what shift 299 holds.
  Row line = full;
  line.block[299] = 2.0;
  ComputeLine(line.data(), 0, 14, Method::kSmoothed, Price::kClose, rates.data(), 1000, 702);
  EXPECT_EQ(line[299], 2.0);
  EXPECT_EQ(line[298], (rates[1000 - 1 - 298].close + 13.0 * 2.0) / 14);
}

TEST(ComputeLine, PriceCodeSevenGivesZerosAndACodeWithoutMethodNothing) {
  const std::vector<RateInfo> rates = MakeHistory(80, 10);
  for (int method = 0; method < Method::kCount; ++method) {
    Row line;
    ComputeLine(line.data(), 0, 6, method, 7, rates.data(), 80, 0);
    for (int i = 0; i < 80; ++i) EXPECT_EQ(line[i], 0.0) << method << " " << i;
    EXPECT_EQ(line[80], kSentinel);
  }
  for (int method : {Method::kCount, -1, INT_MIN}) {
    Row line;
    ComputeLine(line.data(), 0, 6, method, Price::kClose, rates.data(), 80, 0);
    EXPECT_EQ(line.block, Row().block) << method;
  }
}

TEST(ComputeLine, AHintRecomputesOnlyTheNewestValues) {
  // On the bar of the previous pass (hint rateCount - 3) the windowed methods rewrite shifts 1
  // and 0, the exponential one shifts 2 to 0 and the smoothed one shifts 3 to 0.
  const std::vector<RateInfo> rates = MakeHistory(200, 11);
  struct Case {
    int method, written;
  };
  for (const Case& c : {Case{Method::kSimple, 2}, Case{Method::kExponential, 3},
                        Case{Method::kSmoothed, 4}, Case{Method::kLinearWeighted, 2}}) {
    Row full;
    ComputeLine(full.data(), 0, 20, c.method, Price::kClose, rates.data(), 200, 0);
    // Only the older neighbour of the recomputed shifts holds its value; the rest is sentinel.
    Row line;
    line.block[c.written] = full[c.written];
    ComputeLine(line.data(), 0, 20, c.method, Price::kClose, rates.data(), 200, 197);
    for (int i = 0; i < c.written; ++i) {
      EXPECT_NEAR(line[i], full[i], 1e-12) << c.method << " shift " << i;
    }
    for (int i = c.written + 1; i < kRow; ++i) {
      ASSERT_EQ(line[i], kSentinel) << c.method << " shift " << i;
    }
  }
}

TEST(ComputeLine, ArgumentsOutsideTheContractStayInsideTheBlock) {
  // Periods the caller never passes, rows outside the block and extreme hints: nothing is read
  // outside the history nor written outside the block (the sanitizer build checks the accesses).
  const std::vector<RateInfo> rates = MakeHistory(60, 12);
  for (int method = 0; method < 4; ++method) {
    for (int period : {0, -1, INT_MIN, 60, 61, INT_MAX}) {
      Row line;
      ComputeLine(line.data(), 0, period, method, Price::kClose, rates.data(), 60, 0);
      EXPECT_EQ(line.block, Row().block) << method << " " << period;
    }
    for (int k : {-1, 2, INT_MAX}) {
      Row line;
      ComputeLine(line.data(), k, 5, method, Price::kClose, rates.data(), 60, 0);
      EXPECT_EQ(line.block, Row().block) << method << " " << k;
    }
    for (int count : {0, 1, 2}) {
      Row line;
      ComputeLine(line.data(), 0, 1, method, Price::kClose, rates.data(), count, 0);
      for (int i = 2; i < kRow; ++i) ASSERT_EQ(line[i], kSentinel) << method << " " << count;
    }
    // A negative hint is a full computation; the largest one recomputes only the newest values.
    Row full, negative, huge;
    ComputeLine(full.data(), 0, 7, method, Price::kClose, rates.data(), 60, 0);
    ComputeLine(negative.data(), 0, 7, method, Price::kClose, rates.data(), 60, INT_MIN);
    EXPECT_EQ(negative.block, full.block) << method;
    ComputeLine(huge.data(), 0, 7, method, Price::kClose, rates.data(), 60, INT_MAX);
    for (int i = 2; i < kRow; ++i) ASSERT_EQ(huge[i], kSentinel) << method << " " << i;
  }
  // A large period over a longer history: the weight total P(P + 1) / 2 exceeds an int.
  const std::vector<RateInfo> flat = FlatBars(std::vector<double>(70000, 1.25));
  Row line;
  ComputeLine(line.data(), 0, 66000, Method::kLinearWeighted, Price::kClose, flat.data(), 70000, 0);
  EXPECT_DOUBLE_EQ(line[0], 1.25);
  EXPECT_DOUBLE_EQ(line[299], 1.25);
}

// ---------------------------------------------------------------------------------------------
// UpdateLines through mode 0

TEST(UpdateLines, EitherHoldLeavesLinesBandsAndMarkersAlone) {
  for (int hold : {Plain::kHoldA, Plain::kHoldB}) {
    Blocks b = Mode0Blocks(MakeHistory(120, 13));
    SetLine(b, 0, 10, Method::kSimple, Price::kClose);
    SetLine(b, 1, 0, Method::kExponential, Price::kClose);
    b.SetPlain(Plain::kLine0UpperDistance, 5);
    b.bandLevels.fill(3.0);
    b.lineBuffers[1] = 9.0;
    b.engineState = {0, 0, 0, 0};
    b.SetPlain(hold, -1);
    const Blocks before = b;
    b.Run(0);
    EXPECT_EQ(b.lineBuffers, before.lineBuffers);
    EXPECT_EQ(b.bandLevels, before.bandLevels);
    EXPECT_EQ(b.engineState, before.engineState);
  }
}

TEST(UpdateLines, PeriodSwitches) {
  const std::vector<RateInfo> rates = MakeHistory(120, 14);
  struct Case {
    const char* name;
    int period0, period1;
    bool line0On, line1On;
    int line1Period;  // effective period of line 1
  };
  const Case cases[] = {
      {"line 0 off, line 1 default", 0, 0, false, true, 8},
      {"both negative", -3, -3, false, false, 0},
      {"line 1 negative", 12, INT_MIN, true, false, 0},
      {"both set", 12, 5, true, true, 5},
  };
  for (const Case& c : cases) {
    Blocks b = Mode0Blocks(rates);
    SetLine(b, 0, c.period0, Method::kSimple, Price::kClose);
    SetLine(b, 1, c.period1, Method::kLinearWeighted, Price::kMedian);
    b.SetPlain(Plain::kLine0UpperDistance, 5);
    b.SetPlain(Plain::kLine1UpperDistance, 5);
    b.bandLevels = {-1, -2, -3, -4};
    b.lineBuffers.fill(kSentinel);
    b.engineState = {7, 7, 0, 0};
    b.Run(0);

    EXPECT_EQ(b.engineState[0], 7) << c.name;  // RSI markers: RSI lines off
    EXPECT_EQ(b.engineState[1], 7) << c.name;
    if (c.line0On) {
      Row expected;
      ComputeLine(expected.data(), 0, c.period0, Method::kSimple, Price::kClose, rates.data(), 120,
                  0);
      EXPECT_EQ(RowOf(b.lineBuffers, 0), RowOf(expected.block, 0)) << c.name;
      EXPECT_EQ(b.engineState[2], 118) << c.name;
      EXPECT_EQ(b.bandLevels[0], 0.0) << c.name;
      EXPECT_GT(b.bandLevels[1], 1.0) << c.name;
    } else {
      EXPECT_EQ(RowOf(b.lineBuffers, 0), std::vector<double>(kRow, kSentinel)) << c.name;
      EXPECT_EQ(b.engineState[2], 0) << c.name;
      EXPECT_EQ(b.bandLevels[0], -1.0) << c.name;
      EXPECT_EQ(b.bandLevels[1], -2.0) << c.name;
    }
    if (c.line1On) {
      Row expected;
      ComputeLine(expected.data(), 1, c.line1Period, Method::kLinearWeighted, Price::kMedian,
                  rates.data(), 120, 0);
      EXPECT_EQ(RowOf(b.lineBuffers, 1), RowOf(expected.block, 1)) << c.name;
      EXPECT_EQ(b.engineState[3], 118) << c.name;
      EXPECT_EQ(b.bandLevels[2], 0.0) << c.name;
      EXPECT_GT(b.bandLevels[3], 1.0) << c.name;
    } else {
      EXPECT_EQ(RowOf(b.lineBuffers, 1), std::vector<double>(kRow, kSentinel)) << c.name;
      EXPECT_EQ(b.engineState[3], 0) << c.name;
      EXPECT_EQ(b.bandLevels[2], -3.0) << c.name;
      EXPECT_EQ(b.bandLevels[3], -4.0) << c.name;
    }
  }
}

// Stored values 1000 + shift in both rows, so that every move shows.
void FillRamp(Blocks& b) {
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < kRow; ++i) b.lineBuffers[k * kRow + i] = 1000.0 + i + k * 0.5;
  }
}

TEST(UpdateLines, NewBarsMoveTheFiftyNewestValues) {
  // A code without a method computes nothing, so what mode 0 leaves is the shift alone.
  struct Case {
    int marker;  // with 100 bars, 98 - marker new bars
    int moved;   // how far the values moved
  };
  const Case cases[] = {{98, 0},  {97, 1}, {96, 2}, {60, 38},    {49, 49},
                        {48, 50}, {0, 50}, {99, 0}, {INT_MAX, 0}};
  for (const Case& c : cases) {
    Blocks b = Mode0Blocks(MakeHistory(100, 15));
    SetLine(b, 0, 10, Method::kCount, Price::kClose);
    SetLine(b, 1, 10, Method::kCount, Price::kClose);
    FillRamp(b);
    b.engineState = {0, 0, c.marker, c.marker};
    b.Run(0);
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < kRow; ++i) {
        const int from = i > Layout::kLineShiftDepth ? i : std::max(0, i - c.moved);
        ASSERT_EQ(b.lineBuffers[k * kRow + i], 1000.0 + from + k * 0.5)
            << "marker " << c.marker << " line " << k << " shift " << i;
      }
      EXPECT_EQ(b.engineState[2 + k], 98);
    }
    // The band levels come from the stored value at shift 1, computed or not.
    EXPECT_EQ(b.bandLevels[0], 0.0);
  }
}

TEST(UpdateLines, NegativeMarkerShiftsAndRestartsWithoutComputing) {
  for (int marker : {-1, -5, INT_MIN}) {
    Blocks b = Mode0Blocks(MakeHistory(100, 16));
    SetLine(b, 0, 10, Method::kSimple, Price::kClose);
    b.SetPlain(Plain::kLine0LowerDistance, 3);
    FillRamp(b);
    b.bandLevels[0] = 5.0;
    b.engineState[2] = marker;
    b.Run(0);
    EXPECT_EQ(b.engineState[2], 98);
    EXPECT_EQ(b.bandLevels[0], 0.0);
    for (int i = 0; i <= 50; ++i) ASSERT_EQ(b.lineBuffers[i], 1000.0) << marker << " " << i;
    for (int i = 51; i < kRow; ++i) ASSERT_EQ(b.lineBuffers[i], 1000.0 + i) << marker;
  }
}

TEST(UpdateLines, MarkerPastTheHistoryRecomputesOnlyTheNewestValues) {
  // The history got shorter than at the previous pass: no shift; a simple line rewrites shifts
  // 1 and 0 (the hint lies beyond the history), and the marker follows the history.
  const std::vector<RateInfo> rates = MakeHistory(100, 17);
  Row full;
  ComputeLine(full.data(), 0, 10, Method::kSimple, Price::kClose, rates.data(), 100, 0);
  for (int marker : {99, 150, INT_MAX}) {
    Blocks b = Mode0Blocks(rates);
    SetLine(b, 0, 10, Method::kSimple, Price::kClose);
    FillRamp(b);
    b.engineState[2] = marker;
    b.Run(0);
    EXPECT_NEAR(b.lineBuffers[0], full[0], 1e-12) << marker;
    EXPECT_NEAR(b.lineBuffers[1], full[1], 1e-12) << marker;
    for (int i = 2; i < kRow; ++i) ASSERT_EQ(b.lineBuffers[i], 1000.0 + i) << marker;
    EXPECT_EQ(b.engineState[2], 98);
  }
}

TEST(UpdateLines, HistoryNotLongerThanThePeriodGetsNoValues) {
  for (int bars : {0, 1, 2, 10}) {
    Blocks b = Mode0Blocks(MakeHistory(std::max(bars, 1), 18));
    b.rates.resize(bars);
    SetLine(b, 0, 10, Method::kSimple, Price::kClose);
    b.SetPlain(Plain::kLine0LowerDistance, 3);
    FillRamp(b);
    b.bandLevels[0] = 5.0;
    b.engineState[2] = -100;  // the shift needs rateCount > period too
    const Blocks before = b;
    b.Run(0);
    EXPECT_EQ(b.lineBuffers, before.lineBuffers) << bars;
    EXPECT_EQ(b.bandLevels[0], 0.0);
    EXPECT_EQ(b.engineState[2], bars - 2);
  }
  // Period INT_MAX is never shorter than a history.
  Blocks b = Mode0Blocks(MakeHistory(50, 19));
  SetLine(b, 1, INT_MAX, Method::kLinearWeighted, Price::kClose);
  FillRamp(b);
  const Blocks before = b;
  b.Run(0);
  EXPECT_EQ(b.lineBuffers, before.lineBuffers);
  EXPECT_EQ(b.engineState[3], 48);
}

TEST(UpdateLines, BandLevelsAroundTheValueAtShiftOne) {
  struct Case {
    const char* name;
    int code;
    int lower, upper, scale;
    double point;
    double lowerOffset, upperOffset;  // expected distance from line[1]; NaN: no level (0.0)
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"upper only", Price::kClose, 0, 20, 10, 0.00001, none, 0.002},
      {"both", Price::kClose, 7, 3, 3, 0.01, 0.21, 0.09},
      {"negative distances", Price::kClose, -5, INT_MIN, 10, 0.00001, none, none},
      // 65536 * 65537 wraps to 65536 in 32 bits.
      {"wrapping product", Price::kClose, 65536, 1, 65537, 1e-6, 0.065536, 0.065537},
      {"zero scale", Price::kClose, 4, 4, 0, 0.00001, 0.0, 0.0},
      {"no value at shift 1", 7, 5, 5, 10, 0.00001, none, none},
  };
  for (const Case& c : cases) {
    Blocks b = Mode0Blocks(MakeHistory(60, 20));
    SetLine(b, 0, 0, Method::kSimple, Price::kClose);
    SetLine(b, 1, 6, Method::kSimple, c.code);
    b.SetPlain(Plain::kLine1LowerDistance, c.lower);
    b.SetPlain(Plain::kLine1UpperDistance, c.upper);
    b.SymbolInt(SymbolInts::kDistanceScale) = c.scale;
    b.SymbolReal(SymbolReals::kPointSize) = c.point;
    b.bandLevels = {-1, -2, -3, -4};
    b.Run(0);
    const double base = b.lineBuffers[kRow + 1];
    if (std::isnan(c.lowerOffset)) {
      EXPECT_EQ(b.bandLevels[2], 0.0) << c.name;
    } else {
      EXPECT_NEAR(b.bandLevels[2], base - c.lowerOffset, 1e-12) << c.name;
    }
    if (std::isnan(c.upperOffset)) {
      EXPECT_EQ(b.bandLevels[3], 0.0) << c.name;
    } else {
      EXPECT_NEAR(b.bandLevels[3], base + c.upperOffset, 1e-12) << c.name;
    }
    EXPECT_EQ(b.bandLevels[0], -1.0) << c.name;  // line 0 off
  }
  // The int product is converted before the multiplication by pointSize: 20 * 10 = 200 points.
  Blocks b = Mode0Blocks(MakeHistory(60, 20));
  SetLine(b, 0, 6, Method::kSimple, Price::kClose);
  b.SetPlain(Plain::kLine0UpperDistance, 20);
  b.Run(0);
  EXPECT_EQ(b.bandLevels[1], b.lineBuffers[1] + 200.0 * 0.00001);
}

TEST(UpdateLines, NoBandLevelsFromANonPositiveOrMissingValue) {
  // A method outside 0 to 3 computes nothing: the levels come from whatever shift 1 holds.
  for (double stored : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1.25}) {
    Blocks b = Mode0Blocks(MakeHistory(60, 21));
    SetLine(b, 0, 6, 9, Price::kClose);
    b.SetPlain(Plain::kLine0LowerDistance, 10);
    b.SetPlain(Plain::kLine0UpperDistance, 10);
    b.lineBuffers[1] = stored;
    b.engineState[2] = 58;
    b.bandLevels[0] = b.bandLevels[1] = 9.0;
    b.Run(0);
    const bool levels = stored > 0.0;
    EXPECT_EQ(b.bandLevels[0], levels ? 1.25 - 100.0 * 0.00001 : 0.0) << stored;
    EXPECT_EQ(b.bandLevels[1], levels ? 1.25 + 100.0 * 0.00001 : 0.0) << stored;
  }
}

TEST(UpdateLines, ThreeNewBarsLeaveTheUnseenBarAsACopyForLongWindows) {
  // Windowed methods rewrite shifts max(n + 3 - P, 1) to 0 after n new bars: with a period of 20
  // and three new bars, shift 2 keeps the copy of the old shift-0 value, as the shift left it.
  const std::vector<RateInfo> rates = MakeHistory(103, 22);
  Blocks b = Mode0Blocks(rates);
  b.rates.resize(100);
  SetLine(b, 0, 20, Method::kSimple, Price::kClose);
  b.Run(0);
  const double oldNewest = b.lineBuffers[0];
  b.rates = rates;
  b.Run(0);
  Row full;
  ComputeLine(full.data(), 0, 20, Method::kSimple, Price::kClose, rates.data(), 103, 0);
  EXPECT_NEAR(b.lineBuffers[0], full[0], 1e-12);
  EXPECT_NEAR(b.lineBuffers[1], full[1], 1e-12);
  EXPECT_EQ(b.lineBuffers[2], oldNewest);
  EXPECT_EQ(b.lineBuffers[3], oldNewest);
  EXPECT_NE(b.lineBuffers[2], full[2]);
}

// The first five copy indices drawn on a fresh thread are 1, 6, 2, 8 and 6.
constexpr int kFirstDraws[] = {1, 6, 2, 8, 6};

std::vector<std::vector<double>> RunOnFreshThread(Blocks& b, int calls) {
  std::vector<std::vector<double>> rows;
  std::thread([&] {
    for (int i = 0; i < calls; ++i) {
      b.engineState = {0, 0, 0, 0};
      b.Run(0);
      rows.push_back(RowOf(b.lineBuffers, 0));
    }
  }).join();
  return rows;
}

TEST(UpdateLines, ReplicatedSettingsAreReadAtTheCopyDrawn) {
  const std::vector<RateInfo> rates = MakeHistory(150, 23);
  Blocks b = Mode0Blocks(rates);
  SetLine(b, 0, 0, Method::kSimple, Price::kClose);
  for (int slot = 1; slot <= 9; ++slot) b.At(Replicated::kLine0Period, slot) = 10 + slot;
  const auto rows = RunOnFreshThread(b, 5);
  ASSERT_EQ(rows.size(), 5u);
  for (int call = 0; call < 5; ++call) {
    Row expected;
    expected.block.fill(0.0);
    ComputeLine(expected.data(), 0, 10 + kFirstDraws[call], Method::kSimple, Price::kClose,
                rates.data(), 150, 0);
    // Each pass clears only its own tail, so compare the shifts every period computes.
    for (int i = 0; i <= 150 - 19; ++i) {
      ASSERT_EQ(rows[call][i], expected[i]) << "call " << call << " shift " << i;
    }
  }
  EXPECT_NE(rows[0][0], rows[1][0]);

  // All nine copies equal: every call gives the same line.
  b.SetReplicated(Replicated::kLine0Period, 12);
  b.lineBuffers.fill(0.0);
  const auto same = RunOnFreshThread(b, 5);
  for (int call = 1; call < 5; ++call) EXPECT_EQ(same[call], same[0]) << call;
}

}  // namespace
}  // namespace EngineTest
