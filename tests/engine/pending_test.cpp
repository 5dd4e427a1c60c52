// MaxPositive and MinPositive, and the pending-order price of mode 2 from the stored levels.

#include "engine/pending.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "levels_fixture.h"

namespace EngineTest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

struct PositiveCase {
  std::array<double, 5> values;
  double max;
  double min;
};

// Zeros and negatives drop out, a NaN never wins wherever it stands.
const PositiveCase kPositiveCases[] = {
    {{0, 0, 0, 0, 0}, 0.0, 0.0},
    {{1.2, 1.1, 0, 0, 0}, 1.2, 1.1},
    {{1.1, 1.2, 0, 0, 0}, 1.2, 1.1},
    {{-1.0, 1.1, 0, 0, 0}, 1.1, 1.1},
    {{1.1, -1.0, 0, 0, 0}, 1.1, 1.1},
    {{-1.0, -2.0, 0, 0, 0}, 0.0, 0.0},
    {{kNaN, 1.1, 0, 0, 0}, 1.1, 1.1},
    {{1.1, kNaN, 0, 0, 0}, 1.1, 1.1},
    {{kNaN, kNaN, 0, 0, 0}, 0.0, 0.0},
    {{kNaN, -1.0, 0, 0, 0}, 0.0, 0.0},
    {{3.0, 0.5, -2.0, kNaN, 2.0}, 3.0, 0.5},
    {{-2.0, kNaN, 0.0, 0.75, 0.25}, 0.75, 0.25},
    {{kInf, 1.0, 0, 0, 0}, kInf, 1.0},
    {{-kInf, 1.0, 0, 0, 0}, 1.0, 1.0},
    {{kTiny, 1.0, 0, 0, 0}, 1.0, kTiny},
    {{1.1, 1.1, 0, 0, 0}, 1.1, 1.1},
};

TEST(PositiveLevels, MaxAndMinOverTable) {
  for (const PositiveCase& c : kPositiveCases) {
    const auto& v = c.values;
    const std::string label = testing::PrintToString(v);
    EXPECT_EQ(MaxPositive(v[0], v[1], v[2], v[3], v[4]), c.max) << label;
    EXPECT_EQ(MinPositive(v[0], v[1], v[2], v[3], v[4]), c.min) << label;
  }
}

TEST(PositiveLevels, NegativeZeroIsNotAboveZero) {
  // -0.0 is not above 0.0: the results are the starting +0.0.
  EXPECT_FALSE(std::signbit(MaxPositive(-0.0, -0.0)));
  EXPECT_FALSE(std::signbit(MinPositive(-0.0, -1.0)));
}

struct PendingCase {
  const char* name;
  int orderType;
  int limitLowBars;
  int limitHighBars;
  int rsi1Threshold;
  int buyLimitOffset;
  int sellLimitOffset;
  int spreadPoints;
  std::array<double, 2> limit;
  std::array<double, 4> band;
  std::array<double, 4> rsi;
  double price;
};

class PendingPriceTest : public testing::TestWithParam<PendingCase> {};

TEST_P(PendingPriceTest, CombinesTheStoredLevels) {
  const PendingCase& c = GetParam();
  Blocks b = LevelBlocks();
  b.rates = MakeHistory(40);
  b.SetPlain(Plain::kLimitLowBars, c.limitLowBars);
  b.SetPlain(Plain::kLimitHighBars, c.limitHighBars);
  b.SetPlain(Plain::kRsi1Threshold, c.rsi1Threshold);
  b.SetPlain(Plain::kBuyLimitOffset, c.buyLimitOffset);
  b.SetPlain(Plain::kSellLimitOffset, c.sellLimitOffset);
  b.SymbolInt(SymbolInts::kSpreadPoints) = c.spreadPoints;
  b.limitLevels = c.limit;
  b.bandLevels = c.band;
  b.rsiLevels = c.rsi;
  b.orderType = c.orderType;
  const Blocks before = b;
  const double price = b.Run(Mode::kPendingPrice);
  EXPECT_NEAR(price, c.price, 1e-12);
  // The price comes from the levels alone: nothing is written, and asking again gives the same.
  EXPECT_EQ(OperationWrites(before, b), std::vector<std::string>{});
  EXPECT_EQ(b.Run(Mode::kPendingPrice), price);
}

// One distance unit is 0.00010; a spread of 20 points is 0.00020. Levels: limit {low, high}, band
// {line 0 lower, line 0 upper, line 1 lower, line 1 upper}, rsi {line 0 lower, upper, line 1
// lower, upper}.
INSTANTIATE_TEST_SUITE_P(
    Pending, PendingPriceTest,
    testing::Values(
        // MinPositive(1.1000, 1.1020 - 0.0002) = 1.1000, raised by the spread.
        PendingCase{"BuyWorkedExample",
                    0,
                    5,
                    0,
                    0,
                    0,
                    0,
                    20,
                    {1.1000, 0},
                    {0, 0, 1.1020, 0},
                    {0, 0, 0, 0},
                    1.1002},
        PendingCase{"BuyPendingIsBuy",
                    2,
                    5,
                    0,
                    0,
                    0,
                    0,
                    20,
                    {1.1000, 0},
                    {0, 0, 1.1020, 0},
                    {0, 0, 0, 0},
                    1.1002},
        // A limit level not yet computed: the band level comes out unchanged.
        PendingCase{
            "BuyBandAlone", 0, 5, 0, 0, 0, 0, 20, {0, 0}, {0, 0, 1.1020, 0}, {0, 0, 0, 0}, 1.1020},
        PendingCase{"BuyNaNLimitDropsOut",
                    0,
                    5,
                    0,
                    0,
                    0,
                    0,
                    20,
                    {kNaN, 0},
                    {0, 0, 1.1020, 0},
                    {0, 0, 0, 0},
                    1.1020},
        // A band level of 0.0 is negative after the spread and drops out.
        PendingCase{"BuyZeroBandDropsOut",
                    0,
                    5,
                    0,
                    0,
                    0,
                    0,
                    20,
                    {1.1000, 0},
                    {0, 0, 0, 0},
                    {0, 0, 0, 0},
                    1.1002},
        // pairA 1.1000, pairB MinPositive(1.1010, 1.1028) = 1.1010; the higher, + spread - 0.0003.
        PendingCase{"BuyHigherPairWins",
                    0,
                    5,
                    0,
                    30,
                    3,
                    0,
                    20,
                    {1.1000, 0},
                    {1.1030, 0, 1.1020, 0},
                    {0, 0, 1.1010, 0},
                    1.1009},
        // pairB MinPositive(1.1040, 1.1028) = 1.1028: the band level, unchanged, less 0.0003.
        PendingCase{"BuyRsiPairBand",
                    0,
                    5,
                    0,
                    30,
                    3,
                    0,
                    20,
                    {1.1000, 0},
                    {1.1030, 0, 1.1020, 0},
                    {0, 0, 1.1040, 0},
                    1.1027},
        PendingCase{"BuyLimitPairSwitchedOff",
                    0,
                    0,
                    0,
                    30,
                    0,
                    0,
                    20,
                    {1.2000, 0},
                    {1.1030, 0, 1.2020, 0},
                    {0, 0, 1.1010, 0},
                    1.1012},
        // No level on the buy side: sp - [buyLimitOffset], not a price.
        PendingCase{"BuyNoLevel",
                    0,
                    0,
                    0,
                    0,
                    3,
                    0,
                    20,
                    {1.1000, 1.2000},
                    {1.1, 1.2, 1.1, 1.2},
                    {1.1, 1.2, 1.1, 1.2},
                    -0.0001},
        // pairA max(1.1050, 1.1040), pairB max(1.1045, 1.1030); the lower, + 0.0002. No spread.
        PendingCase{"SellLowerPairWins",
                    1,
                    0,
                    5,
                    30,
                    0,
                    2,
                    20,
                    {0, 1.1050},
                    {0, 1.1030, 0, 1.1040},
                    {0, 0, 0, 1.1045},
                    1.1047},
        PendingCase{"SellPendingIsSell",
                    3,
                    0,
                    5,
                    30,
                    0,
                    2,
                    20,
                    {0, 1.1050},
                    {0, 1.1030, 0, 1.1040},
                    {0, 0, 0, 1.1045},
                    1.1047},
        PendingCase{"SellLimitPairSwitchedOff",
                    1,
                    0,
                    0,
                    30,
                    0,
                    2,
                    20,
                    {0, 1.1050},
                    {0, 1.1030, 0, 1.1040},
                    {0, 0, 0, 1.1045},
                    1.1047},
        PendingCase{"SellRsiPairSwitchedOff",
                    1,
                    0,
                    5,
                    0,
                    0,
                    2,
                    20,
                    {0, 1.1050},
                    {0, 1.1030, 0, 1.1040},
                    {0, 0, 0, 1.1045},
                    1.1052},
        PendingCase{
            "SellLevelsZero", 1, 0, 5, 0, 0, 2, 20, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0002},
        // No level on the sell side: [sellLimitOffset].
        PendingCase{"SellNoLevel",
                    1,
                    0,
                    0,
                    0,
                    0,
                    2,
                    20,
                    {1.1, 1.2},
                    {1.1, 1.2, 1.1, 1.2},
                    {1.1, 1.2, 1.1, 1.2},
                    0.0002},
        PendingCase{"OrderTypeFour",
                    4,
                    5,
                    5,
                    30,
                    1,
                    1,
                    20,
                    {1.1, 1.2},
                    {1.1, 1.2, 1.1, 1.2},
                    {1.1, 1.2, 1.1, 1.2},
                    0.0},
        PendingCase{"NegativeOrderType",
                    -1,
                    5,
                    5,
                    30,
                    1,
                    1,
                    20,
                    {1.1, 1.2},
                    {1.1, 1.2, 1.1, 1.2},
                    {1.1, 1.2, 1.1, 1.2},
                    0.0}),
    [](const testing::TestParamInfo<PendingCase>& info) { return info.param.name; });

TEST(Pending, WorkedExampleIsExact) {
  // The buy side's order of operations: (max(pairA, pairB) + sp) - [offset].
  Blocks b = LevelBlocks();
  b.rates = MakeHistory(40);
  b.SetPlain(Plain::kLimitLowBars, 5);
  b.SetPlain(Plain::kBuyLimitOffset, 1);
  b.SymbolInt(SymbolInts::kSpreadPoints) = 20;
  b.limitLevels = {1.1000, 0};
  b.bandLevels = {0, 0, 1.1020, 0};
  b.orderType = OrderType::kBuy;
  const double sp = 20.0 * kPoint;
  EXPECT_EQ(b.Run(Mode::kPendingPrice), (1.1000 + sp) - 10.0 * kPoint);
}

}  // namespace
}  // namespace EngineTest
