// A smoothed and a linear-weighted line of one applied price, which mode 0 steps together
// (paired_lines.h), against each line's own pass (ComputeLine): bit for bit on a full pass and on a
// general pass over the same bar, in either line order, for every price code.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "line_fixtures.h"

namespace EngineTest {
namespace {

struct PairCase {
  int smoothedLine;  // the line (0 or 1) that is smoothed; the other is linear-weighted
  int price;
  int smoothedPeriod, weightedPeriod;
  int bars;
  int nanShift;  // a bar whose close is NaN, by shift; -1: none
};

const PairCase kPairCases[] = {
    {0, Price::kClose, 14, 14, 300, -1},   // the benchmark's lines
    {1, Price::kClose, 14, 21, 300, -1},   // the other order, periods that differ
    {0, Price::kTypical, 40, 3, 1000, 7},  // seeds and windows above the stored shifts, a NaN
    {1, Price::kWeighted, 2, 120, 420, 250},
    {0, Price::kMedian, 350, 9, 700, -1},  // a seed beyond shift 299
    {1, Price::kOpen, 5, 5, 40, 3},
    {0, Price::kHigh, 9, 30, 302, -1},
    {1, Price::kLow, 30, 2, 301, 0},
    {0, 9, 12, 12, 200, -1},  // a code that is no applied price
};

// Whether line k of `b` holds, bit for bit, what its own pass gives on `start` with start hint
// `last`.
void ExpectEachLineAlone(const Blocks& start, const Blocks& b, const PairCase& c, int last,
                         const std::string& where) {
  for (int k = 0; k < Layout::kLineCount; ++k) {
    const bool smoothed = k == c.smoothedLine;
    std::array<double, Layout::kLineBlockSize> alone = start.lineBuffers;
    ComputeLine(alone.data(), k, smoothed ? c.smoothedPeriod : c.weightedPeriod,
                smoothed ? Method::kSmoothed : Method::kLinearWeighted, c.price, b.rates.data(),
                static_cast<int>(b.rates.size()), last);
    EXPECT_EQ(
        std::memcmp(RowOf(alone, k).data(), RowOf(b.lineBuffers, k).data(), sizeof(double) * kRow),
        0)
        << where << ", line " << k;
  }
}

TEST(PairedLines, GiveWhatEachLineGivesAlone) {
  for (std::size_t i = 0; i < sizeof kPairCases / sizeof kPairCases[0]; ++i) {
    const PairCase& c = kPairCases[i];
    std::vector<RateInfo> rates = MixedWalk(c.bars, 70 + static_cast<unsigned>(i));
    if (c.nanShift >= 0) {
      // A NaN close, and where there is a newer bar a NaN of the other sign in it: which of two
      // NaNs an addition keeps shows in the bits.
      rates[c.bars - 1 - c.nanShift].close = std::numeric_limits<double>::quiet_NaN();
      if (c.nanShift > 0)
        rates[c.bars - c.nanShift].close = -std::numeric_limits<double>::quiet_NaN();
    }
    Blocks b = Mode0Blocks(rates);
    SetLine(b, c.smoothedLine, c.smoothedPeriod, Method::kSmoothed, c.price);
    SetLine(b, 1 - c.smoothedLine, c.weightedPeriod, Method::kLinearWeighted, c.price);
    // Two RSI lines: their chains run beside the lines' steps in rounds.
    SetRsi(b, 0, 14, Price::kClose, 30);
    SetRsi(b, 1, 21, Price::kClose, 30);
    const std::string where = "case " + std::to_string(i);

    // A full pass from the oldest bar.
    Blocks start = b;
    b.Run(Mode::kUpdate);
    ExpectEachLineAlone(start, b, c, 0, where + ", full pass");

    // The general pass on the same bar (an RSI marker reset keeps the call off the steady path):
    // the lines continue from their stored values, start hint rateCount - 3.
    b.engineState[State::kRsiMarker0] = 0;
    start = b;
    b.Run(Mode::kUpdate);
    ExpectEachLineAlone(start, b, c, c.bars - 3, where + ", same bar");
  }
}

}  // namespace
}  // namespace EngineTest
