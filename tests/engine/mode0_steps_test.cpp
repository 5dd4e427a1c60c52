// Mode 0 steps the moving-average lines and the RSI lines in shared rounds (update.cpp). Its
// outputs must be those of the lines, the channel and the RSI lines updated one after the other.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/channel.h"
#include "engine_parts.h"
#include "levels_fixture.h"
#include "line_fixtures.h"

namespace EngineTest {
namespace {

struct StepCase {
  int method0, price0, period0;
  int method1, price1, period1;
  int rsiPeriod0, rsiPrice0, rsiPeriod1, rsiPrice1;
  int bars;
};

const StepCase kStepCases[] = {
    // The benchmark's caller: the lines and both RSI lines of one period.
    {Method::kExponential, Price::kClose, 14, Method::kSimple, Price::kClose, 14, 14, Price::kClose,
     14, Price::kClose, 300},
    // Every method, periods and price codes that differ, long histories (windows above the
    // stored shifts, seeds beyond them), RSI lines that start at different shifts.
    {Method::kSmoothed, Price::kTypical, 40, Method::kLinearWeighted, Price::kWeighted, 120, 9,
     Price::kMedian, 30, Price::kHigh, 1000},
    {Method::kLinearWeighted, Price::kOpen, 7, Method::kSmoothed, Price::kLow, 3, 30, Price::kClose,
     5, Price::kTypical, 420},
    {Method::kSimple, Price::kWeighted, 350, Method::kExponential, Price::kMedian, 2, 2,
     Price::kOpen, 250, Price::kWeighted, 700},
    // One RSI line off, a method code that computes nothing, a short history.
    {Method::kSimple, Price::kClose, 5, 7, Price::kClose, 9, 0, Price::kClose, 21, Price::kLow, 60},
    {Method::kExponential, 9, 12, Method::kSimple, Price::kHigh, 26, 14, Price::kClose, 0,
     Price::kClose, 35},
};

TEST(Mode0, LinesSteppedBesideTheRsiGiveTheOutputsOfOneUpdateAfterTheOther) {
  for (std::size_t c = 0; c < sizeof kStepCases / sizeof kStepCases[0]; ++c) {
    const StepCase& k = kStepCases[c];
    Blocks start = Mode0Blocks(MixedWalk(k.bars, 40 + static_cast<unsigned>(c)));
    SetLine(start, 0, k.period0, k.method0, k.price0);
    SetLine(start, 1, k.period1, k.method1, k.price1);
    SetRsi(start, 0, k.rsiPeriod0, k.rsiPrice0, 30);
    SetRsi(start, 1, k.rsiPeriod1, k.rsiPrice1, 25);
    start.SetPlain(Plain::kLine0LowerDistance, 10);
    start.SetPlain(Plain::kLine1UpperDistance, 10);
    start.SetPlain(Plain::kLimitLowBars, 12);
    start.SetPlain(Plain::kBreakoutBars, 20);

    // From the oldest bar, then on the same history again, then after three new bars.
    for (const int grow : {0, 0, 3}) {
      const std::string where = "case " + std::to_string(c) + ", grow " + std::to_string(grow);
      const std::vector<RateInfo> longer = MixedWalk(k.bars + grow, 40 + static_cast<unsigned>(c));
      start.rates = longer;

      Blocks stepped = start;
      stepped.Run(Mode::kUpdate);

      Blocks sequential = start;
      Call call = CallOver(sequential);
      UpdateLines(call);
      UpdateChannel(call);
      UpdateRsi(call);

      EXPECT_EQ(OperationWrites(sequential, stepped), std::vector<std::string>{}) << where;
      EXPECT_FALSE(OperationWrites(start, stepped).empty()) << where;
      start = stepped;
    }
  }
}

}  // namespace
}  // namespace EngineTest
