// The price channel of mode 0 (limit and breakout levels) and the breakout entry test of mode 1.

#include "engine/channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "levels_fixture.h"

namespace EngineTest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Eight bars by shift. The forming bar (shift 0) holds extremes far outside the others: a level or
// signal that counted it would show at once.
const std::vector<Extremes> kChannelBars = {
    {1.09000, 1.21000},  // 0, forming
    {1.10010, 1.10090},  // 1
    {1.10020, 1.10120},  // 2
    {1.09980, 1.10060},  // 3
    {1.10030, 1.10150},  // 4
    {1.10000, 1.10100},  // 5
    {1.09950, 1.10200},  // 6
    {1.10040, 1.10080},  // 7, oldest
};

bool SameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

struct ExtremesCase {
  const char* name;
  std::vector<Extremes> bars;
  int n;
  double low;
  double high;
};

class ExtremesTest : public testing::TestWithParam<ExtremesCase> {};

TEST_P(ExtremesTest, ScansCompletedBarsFromShiftOne) {
  const ExtremesCase& c = GetParam();
  Blocks b = LevelBlocks();
  b.rates = HistoryByShift(c.bars);
  const Call call = CallOver(b);
  EXPECT_PRED2(SameValue, LowestLow(call, c.n), c.low);
  EXPECT_PRED2(SameValue, HighestHigh(call, c.n), c.high);
}

std::vector<Extremes> WithBar(int shift, Extremes e) {
  std::vector<Extremes> bars = kChannelBars;
  bars[shift] = e;
  return bars;
}

INSTANTIATE_TEST_SUITE_P(
    Channel, ExtremesTest,
    testing::Values(
        ExtremesCase{"OneBar", kChannelBars, 1, 1.10010, 1.10090},
        ExtremesCase{"TwoBars", kChannelBars, 2, 1.10010, 1.10120},
        ExtremesCase{"ThreeBars", kChannelBars, 3, 1.09980, 1.10120},
        ExtremesCase{"SixBars", kChannelBars, 6, 1.09950, 1.10200},
        ExtremesCase{"AllCompletedBars", kChannelBars, 7, 1.09950, 1.10200},
        ExtremesCase{"CountCutToHistory", kChannelBars, 100, 1.09950, 1.10200},
        ExtremesCase{"CountCutAtIntMax", kChannelBars, std::numeric_limits<int>::max(), 1.09950,
                     1.10200},
        ExtremesCase{"ZeroCountReadsShiftOne", kChannelBars, 0, 1.10010, 1.10090},
        ExtremesCase{"NegativeCountReadsShiftOne", kChannelBars, -5, 1.10010, 1.10090},
        ExtremesCase{"IntMinCountReadsShiftOne", kChannelBars, std::numeric_limits<int>::min(),
                     1.10010, 1.10090},
        // A NaN bar is passed over, and the bars after it still count.
        ExtremesCase{"NaNBarIsSkipped", WithBar(2, {kNaN, kNaN}), 3, 1.09980, 1.10090},
        // Starting from a NaN, no value is strictly smaller or larger: the result stays NaN.
        ExtremesCase{"NaNAtShiftOneStays", WithBar(1, {kNaN, kNaN}), 6, kNaN, kNaN},
        // Two bars: the channel is shift 1 whatever the count.
        ExtremesCase{"TwoBarHistory", {{1.0, 2.0}, {1.5, 1.6}}, 10, 1.5, 1.6},
        // One bar has no shift 1: nothing is read and the result is 0.0.
        ExtremesCase{"OneBarHistory", {{1.0, 2.0}}, 10, 0.0, 0.0}),
    [](const testing::TestParamInfo<ExtremesCase>& info) { return info.param.name; });

// The settings that choose the channel, and the four levels that mode 0 then stores.
struct ChannelCase {
  const char* name;
  int lowBars;
  int highBars;
  int breakoutBars;
  int breakoutBarsAlt;
  int altMinutes;
  int regimeFlag;
  int regimeStart;
  int regimeAge;  // seconds from regimeStart to regimeClock
  int levelShift;
  int limitOffset;
  int breakoutOffset;
  double limitLow;
  double limitHigh;
  double breakoutUpper;
  double breakoutLower;
};

void SetChannel(Blocks& b, const ChannelCase& c) {
  b.SetPlain(Plain::kLimitLowBars, c.lowBars);
  b.SetPlain(Plain::kLimitHighBars, c.highBars);
  b.SetPlain(Plain::kBreakoutBars, c.breakoutBars);
  b.SetPlain(Plain::kBreakoutBarsAlt, c.breakoutBarsAlt);
  b.SetPlain(Plain::kBreakoutAltMinutes, c.altMinutes);
  b.SymbolInt(SymbolInts::kRegimeFlag) = c.regimeFlag;
  b.SymbolTime(SymbolTimes::kRegimeStart) = c.regimeStart;
  b.SymbolTime(SymbolTimes::kRegimeClock) = c.regimeStart + c.regimeAge;
  b.SetReplicated(Replicated::kLevelShift, c.levelShift);
  b.SetReplicated(Replicated::kLimitOffset, c.limitOffset);
  b.SetReplicated(Replicated::kBreakoutOffset, c.breakoutOffset);
}

class ChannelTest : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelTest, ModeZeroStoresTheLevels) {
  const ChannelCase& c = GetParam();
  Blocks b = LevelBlocks();
  b.rates = HistoryByShift(kChannelBars);
  SetChannel(b, c);
  // Stale values from an earlier pass, which every pass replaces.
  b.limitLevels = {-7.0, -7.0};
  b.breakoutLevels = {-7.0, -7.0};
  EXPECT_EQ(b.Run(Mode::kUpdate), 0.0);
  EXPECT_NEAR(b.limitLevels[0], c.limitLow, 1e-12);
  EXPECT_NEAR(b.limitLevels[1], c.limitHigh, 1e-12);
  EXPECT_NEAR(b.breakoutLevels[0], c.breakoutUpper, 1e-12);
  EXPECT_NEAR(b.breakoutLevels[1], c.breakoutLower, 1e-12);
}

// One distance unit is 10 points, 0.00010.
INSTANTIATE_TEST_SUITE_P(
    Channel, ChannelTest,
    testing::Values(
        ChannelCase{"Plain", 3, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1.09980, 1.10120, 1.10150, 1.09980},
        // levelShift moves inward, the offsets outward.
        ChannelCase{"ShiftAndOffsets", 3, 2, 4, 0, 0, 0, 0, 0, 1, 2, 3, 1.09970, 1.10130, 1.10170,
                    1.09960},
        ChannelCase{"NegativeShiftMovesOutward", 3, 2, 4, 0, 0, 0, 0, 0, -1, 0, 0, 1.09970, 1.10130,
                    1.10160, 1.09970},
        ChannelCase{"SwitchedOff", 0, -1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0.0, 0.0, 0.0, 0.0},
        ChannelCase{"LimitFromShiftOneAlone", 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1.10010, 1.10090,
                    1.10090, 1.10010},
        ChannelCase{"CountsCutToHistory", 50, 50, 100, 0, 0, 0, 0, 0, 0, 0, 0, 1.09950, 1.10200,
                    1.10200, 1.09950},
        // The alternate count applies from exactly breakoutAltMinutes of regime age on.
        ChannelCase{"OldRegimeTakesAltBars", 0, 0, 2, 6, 30, 1, 1000, 1800, 0, 0, 0, 0.0, 0.0,
                    1.10200, 1.09950},
        ChannelCase{"YoungRegimeKeepsBars", 0, 0, 2, 6, 30, 1, 1000, 1799, 0, 0, 0, 0.0, 0.0,
                    1.10120, 1.10010},
        ChannelCase{"NoRegimeStartKeepsBars", 0, 0, 2, 6, 30, 1, 0, 1800, 0, 0, 0, 0.0, 0.0,
                    1.10120, 1.10010},
        ChannelCase{"RegimeFlagOffKeepsBars", 0, 0, 2, 6, 30, 0, 1000, 1800, 0, 0, 0, 0.0, 0.0,
                    1.10120, 1.10010},
        ChannelCase{"AltBarsZeroNeverUsed", 0, 0, 2, 0, 30, 1, 1000, 1800, 0, 0, 0, 0.0, 0.0,
                    1.10120, 1.10010},
        // Row 16 switches the breakout levels even when the alternate count is in force.
        ChannelCase{"BreakoutSwitchIsRowSixteen", 0, 0, 0, 6, 30, 1, 1000, 1800, 0, 0, 0, 0.0, 0.0,
                    0.0, 0.0}),
    [](const testing::TestParamInfo<ChannelCase>& info) { return info.param.name; });

TEST(Channel, HoldKeepsTheLevelsAndModeOneStillAnswers) {
  for (int hold : {Plain::kHoldA, Plain::kHoldB}) {
    Blocks b = LevelBlocks();
    b.rates = HistoryByShift(kChannelBars);
    b.SetPlain(Plain::kLimitLowBars, 3);
    b.SetPlain(Plain::kLimitHighBars, 3);
    b.SetPlain(Plain::kBreakoutBars, 3);
    b.SetPlain(hold, 1);
    b.limitLevels = {1.5, 2.5};
    b.breakoutLevels = {3.5, 4.5};
    b.Run(Mode::kUpdate);
    EXPECT_EQ(b.limitLevels, (std::array<double, 2>{1.5, 2.5}));
    EXPECT_EQ(b.breakoutLevels, (std::array<double, 2>{3.5, 4.5}));
    // The buy edge over shifts 1 to 3 is 1.10120 - 1 point.
    b.SymbolReal(SymbolReals::kCurrentPrice) = 1.10120;
    b.orderType = OrderType::kBuy;
    EXPECT_EQ(b.Run(Mode::kEntrySignal), 1.0);
  }
}

TEST(Channel, FewerThanTwoBarsGiveNoLevels) {
  for (int bars : {1, 2}) {
    Blocks b = LevelBlocks();
    b.rates =
        HistoryByShift(std::vector<Extremes>(kChannelBars.begin(), kChannelBars.begin() + bars));
    SetChannel(b, ChannelCase{"", 3, 2, 4, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0});
    b.limitLevels = {-7.0, -7.0};
    b.breakoutLevels = {-7.0, -7.0};
    b.Run(Mode::kUpdate);
    if (bars == 1) {
      EXPECT_EQ(b.limitLevels, (std::array<double, 2>{0.0, 0.0}));
      EXPECT_EQ(b.breakoutLevels, (std::array<double, 2>{0.0, 0.0}));
    } else {
      // Two bars: shift 1 alone makes the channel.
      EXPECT_NEAR(b.limitLevels[0], 1.10010 + 0.0001 - 0.0002, 1e-12);
      EXPECT_NEAR(b.breakoutLevels[0], 1.10090 - 0.0001 + 0.0003, 1e-12);
    }
  }
}

// The buy test's edge: HighestHigh 1.20000, entry 5 units of 10 points at 0.00001, no shift or
// offset, less one point: 1.20049.
TEST(EntrySignal, BuyEdgeOfTheWorkedExample) {
  Blocks b = LevelBlocks();
  b.rates = HistoryByShift({{1.19000, 1.25000}, {1.19900, 1.20000}, {1.19800, 1.19950}});
  b.SetPlain(Plain::kBreakoutBars, 2);
  b.SetPlain(Plain::kBuyEntryPoints, 5);
  b.orderType = OrderType::kBuy;
  const double edge = (((1.20000 + 50 * kPoint) - 0 * kPoint) + 0 * kPoint) - kPoint;
  EXPECT_NEAR(edge, 1.20049, 1e-12);
  struct Case {
    double price;
    double signal;
  };
  for (const Case& c : {Case{1.20050, 1.0}, Case{1.20040, 0.0}, Case{edge, 0.0},
                        Case{std::nextafter(edge, 2.0), 1.0}, Case{kNaN, 0.0}}) {
    b.SymbolReal(SymbolReals::kCurrentPrice) = c.price;
    EXPECT_EQ(b.Run(Mode::kEntrySignal), c.signal) << c.price;
  }
}

struct SignalCase {
  const char* name;
  int orderType;
  int breakoutBars;
  int breakoutBarsAlt;
  int regimeFlag;
  int regimeStart;
  int regimeAge;
  int buyEntry;
  int sellEntry;
  int buyEntryAlt;
  int sellEntryAlt;
  int levelShift;
  int breakoutOffset;
  double price;
  double signal;
};

class EntrySignalTest : public testing::TestWithParam<SignalCase> {};

TEST_P(EntrySignalTest, ComparesThePriceWithTheChannelEdge) {
  const SignalCase& c = GetParam();
  Blocks b = LevelBlocks();
  b.rates = HistoryByShift(kChannelBars);
  b.SetPlain(Plain::kBreakoutBars, c.breakoutBars);
  b.SetPlain(Plain::kBreakoutBarsAlt, c.breakoutBarsAlt);
  b.SetPlain(Plain::kBreakoutAltMinutes, 30);
  b.SymbolInt(SymbolInts::kRegimeFlag) = c.regimeFlag;
  b.SymbolTime(SymbolTimes::kRegimeStart) = c.regimeStart;
  b.SymbolTime(SymbolTimes::kRegimeClock) = c.regimeStart + c.regimeAge;
  b.SetPlain(Plain::kBuyEntryPoints, c.buyEntry);
  b.SetPlain(Plain::kSellEntryPoints, c.sellEntry);
  b.SetPlain(Plain::kBuyEntryPointsAlt, c.buyEntryAlt);
  b.SetPlain(Plain::kSellEntryPointsAlt, c.sellEntryAlt);
  b.SetReplicated(Replicated::kLevelShift, c.levelShift);
  b.SetReplicated(Replicated::kBreakoutOffset, c.breakoutOffset);
  b.SymbolReal(SymbolReals::kCurrentPrice) = c.price;
  b.orderType = c.orderType;
  b.limitLevels = {1.5, 2.5};
  b.breakoutLevels = {3.5, 4.5};
  const Blocks before = b;
  EXPECT_EQ(b.Run(Mode::kEntrySignal), c.signal);
  // Mode 1 answers and writes nothing of its own.
  EXPECT_EQ(OperationWrites(before, b), std::vector<std::string>{});
}

// Over shifts 1 to 4 the channel is 1.09980 to 1.10150; over 1 to 2, 1.10010 to 1.10120; over 1
// to 6, 1.09950 to 1.10200. The forming bar's 1.21000 and 1.09000 never count.
INSTANTIATE_TEST_SUITE_P(
    Channel, EntrySignalTest,
    testing::Values(
        // Buy edge 1.10150 + 0.00050 - 0.00001 = 1.10199.
        SignalCase{"BuyAboveEdge", 0, 4, 0, 0, 0, 0, 5, 50, 0, 0, 0, 0, 1.10200, 1.0},
        SignalCase{"BuyBelowEdge", 0, 4, 0, 0, 0, 0, 5, 50, 0, 0, 0, 0, 1.10198, 0.0},
        // Sell edge 1.09980 - 0.00050 + 0.00001 = 1.09931.
        SignalCase{"SellBelowEdge", 1, 4, 0, 0, 0, 0, 50, 5, 0, 0, 0, 0, 1.09930, 1.0},
        SignalCase{"SellAboveEdge", 1, 4, 0, 0, 0, 0, 50, 5, 0, 0, 0, 0, 1.09932, 0.0},
        // Buy edge 1.10150 + 0.00050 - 0.00010 + 0.00030 - 0.00001 = 1.10219.
        SignalCase{"BuyShiftAndOffset", 0, 4, 0, 0, 0, 0, 5, 0, 0, 0, 1, 3, 1.10220, 1.0},
        SignalCase{"BuyShiftAndOffsetShort", 0, 4, 0, 0, 0, 0, 5, 0, 0, 0, 1, 3, 1.10218, 0.0},
        // Sell edge 1.09980 - 0.00050 + 0.00010 - 0.00030 + 0.00001 = 1.09911.
        SignalCase{"SellShiftAndOffset", 1, 4, 0, 0, 0, 0, 0, 5, 0, 0, 1, 3, 1.09910, 1.0},
        SignalCase{"SellShiftAndOffsetShort", 1, 4, 0, 0, 0, 0, 0, 5, 0, 0, 1, 3, 1.09912, 0.0},
        // regimeFlag 1: rows 27 and 28, whatever the regime's age.
        SignalCase{"BuyAltEntry", 0, 4, 0, 1, 0, 0, 50, 50, 2, 2, 0, 0, 1.10170, 1.0},
        SignalCase{"SellAltEntry", 1, 4, 0, 1, 0, 0, 50, 50, 2, 2, 0, 0, 1.09960, 1.0},
        // Alternate bars: edge 1.10199 once the regime is 30 minutes old, 1.10119 before.
        SignalCase{"OldRegimeAltBars", 0, 2, 6, 1, 1000, 1800, 0, 0, 0, 0, 0, 0, 1.10150, 0.0},
        SignalCase{"YoungRegimeBars", 0, 2, 6, 1, 1000, 1799, 0, 0, 0, 0, 0, 0, 1.10150, 1.0},
        SignalCase{"NoRegimeStartBars", 0, 2, 6, 1, 0, 1800, 0, 0, 0, 0, 0, 0, 1.10150, 1.0},
        SignalCase{"OldRegimeAltBarsSell", 1, 2, 6, 1, 1000, 1800, 0, 0, 0, 0, 0, 0, 1.10000, 0.0},
        // breakoutBars 0 does not switch the test off: the channel is shift 1 (edge 1.10089), or
        // the alternate channel when it is in force.
        SignalCase{"NoBreakoutBarsShiftOne", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.10090, 1.0},
        SignalCase{"NoBreakoutBarsAltChannel", 0, 0, 6, 1, 1000, 1800, 0, 0, 0, 0, 0, 0, 1.10150,
                   0.0},
        SignalCase{"OtherOrderType", 2, 4, 0, 0, 0, 0, 5, 5, 0, 0, 0, 0, 5.0, 0.0},
        SignalCase{"NegativeOrderType", -1, 4, 0, 0, 0, 0, 5, 5, 0, 0, 0, 0, 5.0, 0.0}),
    [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

TEST(EntrySignal, NoCompletedBarNoSignal) {
  Blocks b = LevelBlocks();
  b.rates = HistoryByShift({{1.0, 1.1}});
  for (int side : {OrderType::kBuy, OrderType::kSell}) {
    b.orderType = side;
    // Any edge over a real bar would give a signal at these prices.
    b.SymbolReal(SymbolReals::kCurrentPrice) = side == OrderType::kBuy ? 1e9 : -1e9;
    EXPECT_EQ(b.Run(Mode::kEntrySignal), 0.0);
  }
}

}  // namespace
}  // namespace EngineTest
