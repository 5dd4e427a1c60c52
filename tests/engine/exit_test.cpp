// The exit distance (methods, bounds, age and regime ladders, extra points) and the exit level of
// mode 3.

#include "engine/exit.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "levels_fixture.h"

namespace EngineTest {
namespace {

// NaN bars and prices feed the cases where no finite base exists and the lower bound has to
// replace it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity is used only in the rounding table, where it maps to INT_MIN just as NaN does.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Expected write lists build the order's row offset from this index times Layout::kOrderRowLength.
constexpr int kOrder = 1;  // the order's row; row 0 stays untouched

// Over shifts 1 to 10 the range is 1.10000 (shift 3) to 1.10250 (shift 7), 250 points; shift 11
// widens it to 1.0 .. 1.2, and the forming bar is never scanned.
std::vector<Extremes> ExitBars() {
  // Twelve bars give eleven completed ones, so any bar count above 11 is cut to shifts 1 to 11 and
  // takes in the wide shift 11.
  std::vector<Extremes> bars(12, Extremes{1.10100, 1.10150});
  // The forming bar's extremes are wider than shifts 1 to 10, so a distance that scanned it would
  // miss every 250-point case.
  bars[0] = {1.05000, 1.15000};
  bars[3].low = 1.10000;
  bars[7].high = 1.10250;
  // Shift 11 spans 0.2, or 20000 points, so a count of 11 or more jumps the range from 250 to
  // 20000 points.
  bars[11] = {1.00000, 1.20000};
  return bars;
}

// Method 0, bounds 0 to 1000 units (0 to 10000 points), no ladders, no extra points.
Blocks ExitBlocks() {
  // The default bounds leave the method free to decide the distance anywhere between 0 and 10000
  // points.
  Blocks b = LevelBlocks();
  b.rates = HistoryByShift(ExitBars());
  // orderIndex picks the row that ExitDistance reads its fixed points from and writes kExitPoints
  // into.
  b.orderIndex = kOrder;
  b.SetPlain(Plain::kExitMinPoints, 0);
  // Here a unit is ten points, as MethodZeroStartsAtLowerBound shows: 10 units give 100.
  b.SetPlain(Plain::kExitMaxPoints, 1000);
  return b;
}

// Selects method m and fills its column of the method table. Scanning methods read `bars`
// completed bars and take `percent` of the range or the room: 50 percent of 250 points gives 125.
void UseMethod(Blocks& b, int m, int bars, int percent) {
  b.SetPlain(Plain::kExitMethod, m);
  b.At(MethodTable::kMethodBars, m) = bars;
  b.At(MethodTable::kMethodPercent, m) = percent;
}

// Marks method m as fixed, so the base is the order's own kFixedExitPoints instead of a scan.
// FixedMethodOnOneBar shows that this needs no completed bar.
void UseFixed(Blocks& b, int m, int points) {
  b.SetPlain(Plain::kExitMethod, m);
  b.At(MethodTable::kMethodFixed, m) = 1;
  b.OrderInt(OrderInts::kFixedExitPoints) = points;
}

// Age-ladder levels 1 to 5 at 10, 20, 30, 40, 50 minutes with 8, 6, 4, 2, 1 units; the order is
// `ageMinutes` old.
void UseAgeLadder(Blocks& b, int levels, int ageSeconds) {
  // Only the first `levels` rungs take part, and 0 switches the ladder off even though all five
  // are filled.
  b.SetPlain(Plain::kAgeLevels, levels);
  const int minutes[] = {10, 20, 30, 40, 50};
  const int distance[] = {8, 6, 4, 2, 1};
  for (int k = 0; k < Ladder::kAgeLevelCount; ++k) {
    b.SetReplicated(Ladder::kAgeMinutes[k], minutes[k]);
    b.SetReplicated(Ladder::kAgeDistance[k], distance[k]);
  }
  // Age is kSymbolClock minus the order's kOpenTime, so ageSeconds alone sets it. At 35 * 60 the
  // order reaches the 30-minute rung: level 3, 4 units, 40 points.
  b.OrderTime(OrderTimes::kOpenTime) = 500000;
  b.SymbolTime(SymbolTimes::kSymbolClock) = 500000 + ageSeconds;
}

// Regime-ladder levels 1 to 3 at 10, 20, 30 minutes with 9, 6, 3 units; the regime is `ageSeconds`
// old.
void UseRegimeLadder(Blocks& b, int levels, int ageSeconds) {
  b.SetPlain(Plain::kRegimeLevels, levels);
  // The regime ladder runs only with kRegimeFlag set and a nonzero kRegimeStart, as
  // RegimeLadderFlagOff and RegimeLadderNoRegime show.
  b.SymbolInt(SymbolInts::kRegimeFlag) = 1;
  const int minutes[] = {10, 20, 30};
  const int distance[] = {9, 6, 3};
  for (int k = 0; k < Ladder::kRegimeLevelCount; ++k) {
    b.SetReplicated(Ladder::kRegimeMinutes[k], minutes[k]);
    b.SetReplicated(Ladder::kRegimeDistance[k], distance[k]);
  }
  // Regime age is kRegimeClock minus kRegimeStart. At 25 * 60 it falls between the 20- and
  // 30-minute rungs: level 2, 6 units, 60 points.
  b.SymbolTime(SymbolTimes::kRegimeStart) = 1000;
  b.SymbolTime(SymbolTimes::kRegimeClock) = 1000 + ageSeconds;
}

// Whole-number bars at pointSize 1, so that v is exact and the rounding shows: range 5 over shift
// 1, high 105.
void UseWholeBars(Blocks& b) {
  // The forming bar is never read, and shift 1 spans 100 to 105: a range of 5 points at pointSize
  // 1.
  b.rates = HistoryByShift({{0.0, 1000.0}, {100.0, 105.0}});
  b.SymbolReal(SymbolReals::kPointSize) = 1.0;
  // A lower bound of -1000 units lets negative rounded bases through, so RoundsNegativeHalfDown
  // can return -3.
  b.SetPlain(Plain::kExitMinPoints, -1000);
}

struct DistanceCase {
  const char* name;
  std::function<void(Blocks&)> setup;
  int exitPoints;  // written into the order's row
  int returned;    // with the extra points
};

class ExitDistanceTest : public testing::TestWithParam<DistanceCase> {};

// ExitDistance runs directly over CallOver's view. The return may carry extra points, while
// kExitPoints holds only the bounded and capped base.
TEST_P(ExitDistanceTest, BoundsAndCapsTheBase) {
  const DistanceCase& c = GetParam();
  Blocks b = ExitBlocks();
  c.setup(b);
  Call call = CallOver(b);
  EXPECT_EQ(ExitDistance(call), c.returned);
  EXPECT_EQ(b.OrderInt(OrderInts::kExitPoints), c.exitPoints);
}

INSTANTIATE_TEST_SUITE_P(
    Exit, ExitDistanceTest,
    testing::Values(
        DistanceCase{"MethodZeroStartsAtLowerBound",
                     [](Blocks& b) {
                       // Method 0 does no scan and takes the lower bound: 10 units, 100 points,
                       // well under the upper 500.
                       b.SetPlain(Plain::kExitMinPoints, 10);
                       b.SetPlain(Plain::kExitMaxPoints, 50);
                     },
                     100, 100},
        DistanceCase{"UpperBoundZero", [](Blocks& b) { b.SetPlain(Plain::kExitMaxPoints, 0); }, 0,
                     0},
        DistanceCase{"UpperBoundZeroNegativeLadder",
                     [](Blocks& b) {
                       // With both bounds at 0 the base is 0, yet the age rung's -3 units still
                       // take it down to -30. A rung's cap is not held to the lower bound.
                       b.SetPlain(Plain::kExitMaxPoints, 0);
                       UseAgeLadder(b, 1, 3600);
                       b.SetReplicated(Replicated::kAgeDistance1, -3);
                     },
                     -30, -30},
        // (-50 + 100) * 15 / 100 = 7 (750 / 100 truncated): lower bound 70 points.
        DistanceCase{"MinAdjustMinusFifty",
                     [](Blocks& b) {
                       b.SetPlain(Plain::kExitMinPoints, 15);
                       b.SetPlain(Plain::kExitMinAdjust, -50);
                     },
                     70, 70},
        // (20 + 100) * 50 / 100 = 60 units.
        DistanceCase{"MaxAdjust",
                     [](Blocks& b) {
                       b.SetPlain(Plain::kExitMaxPoints, 50);
                       b.SetPlain(Plain::kExitMaxAdjust, 20);
                       // The fixed base of 1000 points sits above the adjusted 600 and is cut down
                       // to it.
                       UseFixed(b, 1, 1000);
                     },
                     600, 600},
        DistanceCase{"CrossedBoundsUpperWins",
                     [](Blocks& b) {
                       // When the lower bound is above the upper one, the upper bound decides: 50
                       // units, 500 points.
                       b.SetPlain(Plain::kExitMinPoints, 60);
                       b.SetPlain(Plain::kExitMaxPoints, 50);
                     },
                     500, 500},
        // 250 points of range, half of it.
        DistanceCase{"RangeMethod", [](Blocks& b) { UseMethod(b, 3, 10, 50); }, 125, 125},
        DistanceCase{"RangeMethodSix", [](Blocks& b) { UseMethod(b, 6, 10, 100); }, 250, 250},
        // Eleven bars reach shift 11: 0.2 of range, 20000 points, ten percent.
        DistanceCase{"RangeMethodWiderChannel", [](Blocks& b) { UseMethod(b, 1, 11, 10); }, 2000,
                     2000},
        DistanceCase{"RangeMethodBarsCutToHistory", [](Blocks& b) { UseMethod(b, 2, 500, 10); },
                     2000, 2000},
        DistanceCase{"RangeMethodZeroBarsReadsShiftOne", [](Blocks& b) { UseMethod(b, 2, 0, 100); },
                     50, 50},
        // Room to the high for a buy: (1.10250 - 1.10100) / 0.00001.
        DistanceCase{"RoomMethodBuy",
                     [](Blocks& b) {
                       // For side 0, method 8 measures from the current price up to the highest
                       // high of shifts 1 to 10.
                       UseMethod(b, 8, 10, 100);
                       b.SymbolReal(SymbolReals::kCurrentPrice) = 1.10100;
                       b.OrderInt(OrderInts::kOrderSide) = 0;
                     },
                     150, 150},
        DistanceCase{"RoomMethodBuyAboveHigh",
                     [](Blocks& b) {
                       UseMethod(b, 8, 10, 100);
                       b.SetPlain(Plain::kExitMinPoints, 2);
                       // A price above the high makes the room -50 points, below the lower bound
                       // of 2 units, so the bound's 20 points are stored.
                       b.SymbolReal(SymbolReals::kCurrentPrice) = 1.10300;
                       b.OrderInt(OrderInts::kOrderSide) = 0;
                     },
                     20, 20},
        DistanceCase{"RoomMethodSell",
                     [](Blocks& b) {
                       UseMethod(b, 11, 10, 100);
                       b.SymbolReal(SymbolReals::kCurrentPrice) = 1.10100;
                       // For side 1 the room runs down to the lowest low: 1.10100 - 1.10000, 100
                       // points.
                       b.OrderInt(OrderInts::kOrderSide) = 1;
                     },
                     100, 100},
        DistanceCase{"RoomMethodOtherSide",
                     [](Blocks& b) {
                       UseMethod(b, 7, 10, 100);
                       b.SetPlain(Plain::kExitMinPoints, 2);
                       b.SymbolReal(SymbolReals::kCurrentPrice) = 1.10100;
                       // Side 2 is neither buy nor sell, and the result is just the lower bound's
                       // 20 points.
                       b.OrderInt(OrderInts::kOrderSide) = 2;
                     },
                     20, 20},
        DistanceCase{"FixedMethod", [](Blocks& b) { UseFixed(b, 5, 333); }, 333, 333},
        DistanceCase{"FixedMethodOnOneBar",
                     [](Blocks& b) {
                       UseFixed(b, 9, 333);
                       // Cutting the history to the forming bar leaves no completed bar, yet the
                       // fixed 333 still comes through.
                       b.rates.resize(1);
                     },
                     333, 333},
        DistanceCase{"FixedBelowLowerBound",
                     [](Blocks& b) {
                       UseFixed(b, 5, -5);
                       // A negative fixed base is raised to the lower bound like any other, giving
                       // 20 points.
                       b.SetPlain(Plain::kExitMinPoints, 2);
                     },
                     20, 20},
        // Half away from zero: 5 * 50 / 100 = 2.5 gives 3, and -2.5 gives -3.
        DistanceCase{"RoundsHalfUp",
                     [](Blocks& b) {
                       UseWholeBars(b);
                       // Method 3 over one bar at 50 percent of the range 5 gives v = 2.5 exactly.
                       UseMethod(b, 3, 1, 50);
                     },
                     3, 3},
        DistanceCase{"RoundsBelowHalfDown",
                     [](Blocks& b) {
                       UseWholeBars(b);
                       // 9 percent of 5 is 0.45, which rounds to 0.
                       UseMethod(b, 3, 1, 9);
                     },
                     0, 0},
        DistanceCase{"RoundsNegativeHalfDown",
                     [](Blocks& b) {
                       UseWholeBars(b);
                       UseMethod(b, 8, 1, 50);
                       // Price 110 is 5 above the high of 105, so the room is -5 and half of it is
                       // -2.5.
                       b.SymbolReal(SymbolReals::kCurrentPrice) = 110.0;
                     },
                     -3, -3},
        DistanceCase{"RoundsNegativeBelowHalfUp",
                     [](Blocks& b) {
                       UseWholeBars(b);
                       UseMethod(b, 8, 1, 30);
                       // Price 106 gives a room of -1, and 30 percent of that is -0.3, which
                       // rounds to 0.
                       b.SymbolReal(SymbolReals::kCurrentPrice) = 106.0;
                     },
                     0, 0},
        // No finite v: the base is INT_MIN and the lower bound replaces it.
        DistanceCase{"PointSizeZero",
                     [](Blocks& b) {
                       UseMethod(b, 3, 10, 50);
                       b.SetPlain(Plain::kExitMinPoints, -7);
                       // Dividing the range by a zero point size leaves no finite v.
                       b.SymbolReal(SymbolReals::kPointSize) = 0.0;
                     },
                     -70, -70},
        DistanceCase{"PointSizeZeroFlatBars",
                     [](Blocks& b) {
                       UseMethod(b, 3, 1, 50);
                       // Flat bars give a zero range, and 0 / 0 is NaN, so this case too falls to
                       // the lower bound of 20 points.
                       b.rates = HistoryByShift({{1.0, 1.0}, {1.0, 1.0}});
                       b.SetPlain(Plain::kExitMinPoints, 2);
                       b.SymbolReal(SymbolReals::kPointSize) = 0.0;
                     },
                     20, 20},
        DistanceCase{"NaNBar",
                     [](Blocks& b) {
                       UseMethod(b, 3, 10, 50);
                       b.SetPlain(Plain::kExitMinPoints, -1000);
                       // A NaN low at shift 1 keeps the scanned low NaN. Only the lower bound of
                       // -1000 units, -10000 points, remains.
                       b.rates = HistoryByShift({{1.0, 1.2}, {kNaN, 1.1}, {1.0, 1.2}});
                     },
                     -10000, -10000},
        DistanceCase{"NaNCurrentPrice",
                     [](Blocks& b) {
                       UseMethod(b, 8, 10, 50);
                       b.SetPlain(Plain::kExitMinPoints, 3);
                       // A NaN price makes the room NaN, and the lower bound's 30 points are
                       // stored.
                       b.SymbolReal(SymbolReals::kCurrentPrice) = kNaN;
                     },
                     30, 30},
        DistanceCase{"BaseTooLarge",
                     [](Blocks& b) {
                       UseMethod(b, 3, 10, 50);
                       b.SetPlain(Plain::kExitMinPoints, 4);
                       b.SetPlain(Plain::kExitMaxPoints, 1000000);
                       b.SymbolInt(SymbolInts::kDistanceScale) = 1;
                       // Scale 1 makes units equal points, and a point size of 1e-300 drives v far
                       // past INT_MAX. RoundToPoints then gives INT_MIN, and the lower bound of 4
                       // replaces it despite the huge upper bound.
                       b.SymbolReal(SymbolReals::kPointSize) = 1e-300;
                     },
                     4, 4},
        // Age ladder: the highest level reached, among the active levels only.
        DistanceCase{"AgeLadderTwoActive",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       // With two rungs active at 35 minutes, level 2 is the highest reached: 6
                       // units, 60 points, under the fixed 500.
                       UseAgeLadder(b, 2, 35 * 60);
                     },
                     60, 60},
        DistanceCase{"AgeLadderThirdLevel",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       // With all five rungs active, 35 minutes reaches level 3: 4 units, 40
                       // points.
                       UseAgeLadder(b, 5, 35 * 60);
                     },
                     40, 40},
        DistanceCase{"AgeLadderAtExactMinutes",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       // An age of exactly 20 minutes counts as reaching level 2.
                       UseAgeLadder(b, 5, 20 * 60);
                     },
                     60, 60},
        DistanceCase{"AgeLadderTooYoung",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       // One second short of the first rung leaves the ladder idle, so the fixed
                       // 500 stays.
                       UseAgeLadder(b, 5, 10 * 60 - 1);
                     },
                     500, 500},
        DistanceCase{"AgeLadderNeverRaises",
                     [](Blocks& b) {
                       UseFixed(b, 1, 30);
                       // At 60 minutes level 5 gives 1 unit, 10 points, below the fixed 30, so the
                       // cap lowers the base.
                       UseAgeLadder(b, 5, 60 * 60);
                     },
                     10, 10},
        DistanceCase{"AgeLadderCapAboveDistance",
                     [](Blocks& b) {
                       UseFixed(b, 1, 30);
                       // Only level 1 is active, and its 80 points exceed the fixed 30. A cap
                       // never raises the base.
                       UseAgeLadder(b, 1, 60 * 60);
                     },
                     30, 30},
        // A later level replaces an earlier one even when its distance is larger.
        DistanceCase{"AgeLadderLaterLevelReplaces",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       UseAgeLadder(b, 2, 60 * 60);
                       b.SetReplicated(Replicated::kAgeMinutes2, 0);
                       // Level 2 at 0 minutes is reached, so its 60 points take the place of level
                       // 1's now smaller 10.
                       b.SetReplicated(Replicated::kAgeDistance1, 1);
                     },
                     60, 60},
        DistanceCase{"AgeLadderOff",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       UseAgeLadder(b, 0, 60 * 60);
                     },
                     500, 500},
        // Regime ladder.
        DistanceCase{"RegimeLadderBetweenLevelsTwoAndThree",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       UseRegimeLadder(b, 3, 25 * 60);
                     },
                     60, 60},
        DistanceCase{"RegimeLadderOneActive",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       // Only level 1 is active: at 25 minutes its 9 units, 90 points, apply.
                       UseRegimeLadder(b, 1, 25 * 60);
                     },
                     90, 90},
        DistanceCase{"RegimeLadderFlagOff",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       UseRegimeLadder(b, 3, 25 * 60);
                       b.SymbolInt(SymbolInts::kRegimeFlag) = 0;
                     },
                     500, 500},
        DistanceCase{"RegimeLadderNoRegime",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       UseRegimeLadder(b, 3, 25 * 60);
                       b.SymbolTime(SymbolTimes::kRegimeStart) = 0;
                     },
                     500, 500},
        // An unset level 1 caps at the lower bound's count: 7 units.
        DistanceCase{"RegimeLevelOneTakesLowerCount",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       UseRegimeLadder(b, 1, 15 * 60);
                       b.SetReplicated(Replicated::kRegimeDistance1, 0);
                       // A level 1 distance of 0 counts as unset and caps at lowerCount, the lower
                       // bound's 7 units, so 70 points.
                       b.SetPlain(Plain::kExitMinPoints, 7);
                     },
                     70, 70},
        DistanceCase{"LaddersTogetherOnlyLower",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       UseAgeLadder(b, 2, 60 * 60);
                       // The age ladder gives 60 points and the regime ladder 90, and the smaller
                       // cap wins.
                       UseRegimeLadder(b, 1, 60 * 60);
                     },
                     60, 60},
        // Extra points: in the result, not in exitPoints.
        DistanceCase{"ExtraPoints",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       b.SetPlain(Plain::kExitAddExtra, 1);
                       b.SymbolInt(SymbolInts::kExitExtraPoints) = 15;
                       // kExitAddExtra 1 adds kExitExtraPoints, 15, to the return only: 515, while
                       // kExitPoints stays 500.
                       b.SymbolInt(SymbolInts::kExitExtraPointsAlt) = 25;
                     },
                     500, 515},
        DistanceCase{"ExtraPointsAlt",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       b.SetPlain(Plain::kExitAddExtra, 1);
                       // kExitExtraSelect 1 takes kExitExtraPointsAlt, 25, instead.
                       b.SetPlain(Plain::kExitExtraSelect, 1);
                       b.SymbolInt(SymbolInts::kExitExtraPoints) = 15;
                       b.SymbolInt(SymbolInts::kExitExtraPointsAlt) = 25;
                     },
                     500, 525},
        DistanceCase{"ExtraPointsOnlyForOne",
                     [](Blocks& b) {
                       UseFixed(b, 1, 500);
                       // kExitAddExtra 2 adds no extra points here.
                       b.SetPlain(Plain::kExitAddExtra, 2);
                       b.SymbolInt(SymbolInts::kExitExtraPoints) = 15;
                     },
                     500, 500}),
    [](const testing::TestParamInfo<DistanceCase>& info) { return info.param.name; });

// RoundToPoints rounds half away from zero. It returns INT_MIN for any value that is not finite or
// does not fit in int, and the bounds then replace that base.
TEST(ExitDistance, RoundingAndRangeOfTheBase) {
  struct Case {
    double v;
    int points;
  };
  const Case cases[] = {
      {0.0, 0},
      {2.5, 3},
      {-2.5, -3},
      {2.4999, 2},
      {-2.4999, -2},
      // 0.49999999999999994 + 0.5 is 1.0 in double: the stated rounding gives 1.
      {0.49999999999999994, 1},
      {2147483647.0, INT_MAX},
      {2147483647.49, INT_MAX},
      {2147483647.5, INT_MIN},  // rounds to 2^31, which does not fit
      {-2147483648.0, INT_MIN},
      {-2147483648.49, INT_MIN},
      {-2147483647.5, INT_MIN},
      {-2147483647.49, -2147483647},
      {1e20, INT_MIN},
      {-1e20, INT_MIN},
      {kInf, INT_MIN},
      {-kInf, INT_MIN},
      {kNaN, INT_MIN},
  };
  // Streaming c.v names the failing input in the message.
  for (const Case& c : cases) EXPECT_EQ(RoundToPoints(c.v), c.points) << c.v;
}

TEST(ExitDistance, UnsetRegimeLevelOneIsFilledInSlotN) {
  // CallOver(b, n) reads and writes copy n of each replicated setting, for every slot from
  // kFirstCopySlot to kLastCopySlot.
  for (int n = Layout::kFirstCopySlot; n <= Layout::kLastCopySlot; ++n) {
    Blocks b = ExitBlocks();
    UseFixed(b, 1, 500);
    UseRegimeLadder(b, 1, 5 * 60);  // younger than level 1: no cap, the slot is filled still
    b.SetReplicated(Replicated::kRegimeDistance1, 0);
    b.SetPlain(Plain::kExitMinPoints, 15);
    // lowerCount is (-50 + 100) * 15 / 100 = 7, the value expected in the slot.
    b.SetPlain(Plain::kExitMinAdjust, -50);
    const Blocks before = b;
    Call call = CallOver(b, n);
    EXPECT_EQ(ExitDistance(call), 500);
    // Copy n of a replicated setting lives at setting * kSettingsSlots + n in settings.
    const int slot = Replicated::kRegimeDistance1 * Layout::kSettingsSlots + n;
    const int row = OrderInts::kExitPoints + kOrder * Layout::kOrderRowLength;
    // The expected list holds exactly the filled slot and the order's kExitPoints, so no other
    // field may change.
    EXPECT_EQ(Differences(before, b),
              (std::vector<std::string>{"settings[" + std::to_string(slot) + "]",
                                        "orderInts[" + std::to_string(row) + "]"}));
    EXPECT_EQ(b.At(Replicated::kRegimeDistance1, n), 7);
  }
}

// The fill needs level 1 at 0 and all the regime rules in force: levels above 0, the flag set and
// a regime start.
TEST(ExitDistance, RegimeLevelOneIsKeptWhenSetOrWhenTheRulesDoNotRun) {
  struct Case {
    const char* name;
    int regimeLevels;
    int regimeFlag;
    int regimeStart;
    int levelOne;
  };
  for (const Case& c : {Case{"set", 1, 1, 1000, 9}, Case{"no levels", 0, 1, 1000, 0},
                        Case{"flag off", 1, 0, 1000, 0}, Case{"no regime", 1, 1, 0, 0}}) {
    Blocks b = ExitBlocks();
    // At 60 seconds the regime is under level 1's 10 minutes, so no cap applies and only the fill
    // is tested.
    UseRegimeLadder(b, c.regimeLevels, 60);
    b.SymbolInt(SymbolInts::kRegimeFlag) = c.regimeFlag;
    b.SymbolTime(SymbolTimes::kRegimeStart) = c.regimeStart;
    b.SetReplicated(Replicated::kRegimeDistance1, c.levelOne);
    b.SetPlain(Plain::kExitMinPoints, 7);
    // Slot 3 is the one read back after the call.
    Call call = CallOver(b, 3);
    ExitDistance(call);
    EXPECT_EQ(b.At(Replicated::kRegimeDistance1, 3), c.levelOne) << c.name;
  }
}

TEST(ExitDistance, ModeThreeFillsTheSlotItDrew) {
  // Through dllMF the slot is the drawn N: each call fills at most one of the nine, with
  // lowerCount.
  Blocks b = ExitBlocks();
  UseFixed(b, 1, 500);
  UseRegimeLadder(b, 1, 60);
  b.SetReplicated(Replicated::kRegimeDistance1, 0);
  b.SetPlain(Plain::kExitMinPoints, 7);
  // Counts the slots that hold 7 and fails on any value other than 0 or 7.
  auto filled = [&b] {
    int count = 0;
    for (int n = Layout::kFirstCopySlot; n <= Layout::kLastCopySlot; ++n) {
      const int v = b.At(Replicated::kRegimeDistance1, n);
      EXPECT_TRUE(v == 0 || v == 7) << v;
      count += v == 7;
    }
    return count;
  };
  b.orderType = OrderType::kBuy;
  // A single mode-3 run fills exactly one slot.
  b.Run(Mode::kExitLevel);
  EXPECT_EQ(filled(), 1);
  // The final count of nine depends on every slot being drawn within these 301 runs.
  for (int i = 0; i < 300; ++i) b.Run(Mode::kExitLevel);
  EXPECT_EQ(filled(), 9);
}

struct LevelCase {
  const char* name;
  int orderType;
  std::function<void(Blocks&)> setup;
  double price;
  int exitPoints;
};

class ExitLevelTest : public testing::TestWithParam<LevelCase> {};

// Starting from the open of 1.10000 with 200 points, a buy adds the distance and 3 entry units,
// and a sell subtracts the distance and 4 entry units. Channel and RSI levels may then move the
// result.
TEST_P(ExitLevelTest, MovesTheOpenPriceWithinTheBounds) {
  const LevelCase& c = GetParam();
  Blocks b = ExitBlocks();
  // 200 points from 1.10000; entry distances 3 units up, 4 down; spread 20 points.
  UseFixed(b, 1, 200);
  b.OrderReal(OrderReals::kOpenPrice) = 1.10000;
  b.SetPlain(Plain::kBuyEntryPoints, 3);
  b.SetPlain(Plain::kSellEntryPoints, 4);
  b.SetPlain(Plain::kBuyEntryPointsAlt, 1);
  b.SetPlain(Plain::kSellEntryPointsAlt, 2);
  // The spread enters only the sell channel edge: 1.09850 - 0.00040 + 0.00020 gives 1.09830.
  b.SymbolInt(SymbolInts::kSpreadPoints) = 20;
  b.orderType = c.orderType;
  c.setup(b);
  // The copy lets the write list cover only what this run changed.
  const Blocks before = b;
  EXPECT_NEAR(b.Run(Mode::kExitLevel), c.price, 1e-12);
  EXPECT_EQ(b.OrderInt(OrderInts::kExitPoints), c.exitPoints);
  // Mode 3 writes exitPoints and nothing else here.
  EXPECT_EQ(OperationWrites(before, b),
            std::vector<std::string>{
                "orderInts[" +
                std::to_string(kOrder * Layout::kOrderRowLength + OrderInts::kExitPoints) + "]"});
}

// kBreakoutBars above 0 switches the channel rule on. Slot 0 of breakoutLevels is the buy edge and
// slot 1 the sell edge.
void Channel(Blocks& b, double upper, double lower) {
  b.SetPlain(Plain::kBreakoutBars, 5);
  // A buy level above the upper edge plus entry points is pulled down to it. A sell level is
  // raised to the lower edge less entry plus spread. An edge of 0 is ignored.
  b.breakoutLevels = {upper, lower};
}

// kRsi0Threshold above 0 switches the RSI rule on, and it applies after the channel.
void Rsi(Blocks& b, double lower, double upper) {
  b.SetPlain(Plain::kRsi0Threshold, 30);
  // Slot 1 raises a buy level to it plus entry points, and slot 0 lowers a sell level to it less
  // entry points. A level of 0 is ignored, as SellRsiLevelAbsent shows.
  b.rsiLevels = {lower, upper, 0.0, 0.0};
}

INSTANTIATE_TEST_SUITE_P(
    Exit, ExitLevelTest,
    testing::Values(
        // 1.10000 + 0.00200 + 0.00030.
        LevelCase{"BuyNoBounds", 0, [](Blocks&) {}, 1.10230, 200},
        LevelCase{"BuyLevelsIgnoredWhenSwitchedOff", 0,
                  [](Blocks& b) {
                    b.breakoutLevels = {1.10150, 1.09000};
                    // kBreakoutBars and kRsi0Threshold are unset, so these levels, which would
                    // otherwise move it, leave the buy level alone.
                    b.rsiLevels = {1.0, 1.2, 0, 0};
                  },
                  1.10230, 200},
        LevelCase{"BuyPulledToChannelEdge", 0, [](Blocks& b) { Channel(b, 1.10150, 1.09000); },
                  1.10180, 200},
        LevelCase{"BuyChannelEdgeAbove", 0, [](Blocks& b) { Channel(b, 1.10500, 1.09000); },
                  1.10230, 200},
        LevelCase{"BuyChannelEdgeAbsent", 0, [](Blocks& b) { Channel(b, 0.0, 0.0); }, 1.10230, 200},
        LevelCase{"BuyRaisedToRsiLevel", 0, [](Blocks& b) { Rsi(b, 1.09000, 1.10300); }, 1.10330,
                  200},
        LevelCase{"BuyRsiLevelBelow", 0, [](Blocks& b) { Rsi(b, 1.09000, 1.10100); }, 1.10230, 200},
        LevelCase{"BuyChannelThenRsi", 0,
                  [](Blocks& b) {
                    Channel(b, 1.10150, 1.09000);
                    // The channel gives 1.10180, and the RSI level plus 30 points, 1.10210, is
                    // higher and wins.
                    Rsi(b, 1.09000, 1.10180);
                  },
                  1.10210, 200},
        LevelCase{"BuyAltEntry", 0, [](Blocks& b) { b.SymbolInt(SymbolInts::kRegimeFlag) = 1; },
                  1.10210, 200},
        // The extra points move the level; exitPoints keeps the distance without them.
        LevelCase{"BuyExtraPoints", 0,
                  [](Blocks& b) {
                    b.SetPlain(Plain::kExitAddExtra, 1);
                    // 50 extra points move the level from 1.10230 to 1.10280.
                    b.SymbolInt(SymbolInts::kExitExtraPoints) = 50;
                  },
                  1.10280, 200},
        // 1.10000 - 0.00200 - 0.00040.
        LevelCase{"SellNoBounds", 1, [](Blocks&) {}, 1.09760, 200},
        // The lower edge 1.09850 raised by the spread: 1.09870.
        LevelCase{"SellRaisedToChannelEdge", 1, [](Blocks& b) { Channel(b, 1.2, 1.09850); },
                  1.09830, 200},
        LevelCase{"SellChannelEdgeBelow", 1, [](Blocks& b) { Channel(b, 1.2, 1.09500); }, 1.09760,
                  200},
        LevelCase{"SellChannelEdgeAbsent", 1, [](Blocks& b) { Channel(b, 0.0, 0.0); }, 1.09760,
                  200},
        LevelCase{"SellLoweredToRsiLevel", 1, [](Blocks& b) { Rsi(b, 1.09700, 1.2); }, 1.09660,
                  200},
        LevelCase{"SellRsiLevelAbsent", 1, [](Blocks& b) { Rsi(b, 0.0, 1.2); }, 1.09760, 200},
        LevelCase{"SellChannelThenRsi", 1,
                  [](Blocks& b) {
                    Channel(b, 1.2, 1.09850);
                    // The channel raises the level to 1.09830, and RSI 1.09860 less 40 points is
                    // the lower 1.09820, which wins.
                    Rsi(b, 1.09860, 1.2);
                  },
                  1.09820, 200},
        LevelCase{"SellAltEntry", 1, [](Blocks& b) { b.SymbolInt(SymbolInts::kRegimeFlag) = 1; },
                  1.09780, 200},
        // Any other order type: no level, but the distance is still computed and written.
        LevelCase{"OrderTypeTwo", 2, [](Blocks&) {}, 0.0, 200},
        LevelCase{"NegativeOrderType", -1, [](Blocks& b) { b.SetPlain(Plain::kExitMaxPoints, 15); },
                  0.0, 150}),
    [](const testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

}  // namespace
}  // namespace EngineTest
