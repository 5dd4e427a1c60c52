// The exit level of an open order (mode 3): an exit distance in points from one of the exit
// methods, bounded and capped by the age and regime ladders, applied to the open price and bounded
// by the breakout channel edge and the RSI level of line 0.

#include "engine/exit.h"

#include <climits>

#include "engine/channel.h"
#include "engine/pending.h"

namespace Engine {

namespace {

// The base distance of method m (0 when the method has none).
int BaseDistance(const Call& call, int m) {
  // Codes without a method (ExitMethod::kNone, and codes without a slot in the method rows) read
  // nothing: the distance starts from the lower bound.
  if (m < ExitMethod::kFirstRange || m > ExitMethod::kLast) return 0;
  if (call.At(MethodTable::kMethodFixed, m) == 1) {
    return call.OrderInt(OrderInts::kFixedExitPoints);
  }
  // The remaining methods scan the completed bars; without one they give no base.
  if (!HasCompletedBar(call)) return 0;
  const int bars = call.At(MethodTable::kMethodBars, m);
  const double pct = call.At(MethodTable::kMethodPercent, m);
  const double pointSize = call.PointSize();
  const BarExtremes extremes = LowestAndHighest(call, bars);
  const double hh = extremes.high;
  const double ll = extremes.low;
  double range = 0.0;
  if (m < ExitMethod::kFirstRoom) {
    range = hh - ll;
  } else {
    const double currentPrice = call.SymbolReal(SymbolReals::kCurrentPrice);
    switch (call.OrderInt(OrderInts::kOrderSide)) {
      case OrderType::kBuy:
        range = hh - currentPrice;
        break;
      case OrderType::kSell:
        range = currentPrice - ll;
        break;
      default:
        return 0;
    }
  }
  // A pointSize of 0 gives an infinite or NaN quotient, hence INT_MIN.
  return RoundToPoints(Divide(range, pointSize) * pct / 100);
}

// Caps dist by the distance of the highest ladder level reached: level k applies when `age` has
// reached its minutes and `active` >= k. Ints wrap as the host's do.
int ApplyLadder(const Call& call, int dist, int age, int active, const int* minutesRows,
                const int* distanceRows, int levelCount) {
  const int scale = call.SymbolInt(SymbolInts::kDistanceScale);
  int cap = dist;
  for (int k = 1; k <= levelCount; ++k) {
    if (age >= WrapMul(call.Replicated(minutesRows[k - 1]), 60) && active >= k) {
      cap = WrapMul(call.Replicated(distanceRows[k - 1]), scale);
    }
  }
  return cap < dist ? cap : dist;
}

}  // namespace

int RoundToPoints(double v) {
  const double rounded = v >= 0 ? v + 0.5 : v - 0.5;
  // Truncation toward zero lands in [INT_MIN, INT_MAX] exactly when the value lies strictly
  // between these two; a NaN fails both tests.
  if (!(rounded > -2147483649.0 && rounded < 2147483648.0)) return INT_MIN;
  return static_cast<int>(rounded);
}

int ExitDistance(Call& call) {
  const int scale = call.SymbolInt(SymbolInts::kDistanceScale);
  int dist = BaseDistance(call, call.Plain(Plain::kExitMethod));

  // Bounds in distance units, adjusted by percent; int division truncates toward zero.
  const int lowerCount = WrapDiv(
      WrapMul(WrapAdd(call.Plain(Plain::kExitMinAdjust), 100), call.Plain(Plain::kExitMinPoints)),
      100);
  const int lower = WrapMul(lowerCount, scale);
  const int upper = WrapMul(WrapDiv(WrapMul(WrapAdd(call.Plain(Plain::kExitMaxAdjust), 100),
                                            call.Plain(Plain::kExitMaxPoints)),
                                    100),
                            scale);
  if (dist < lower) dist = lower;
  // The upper bound wins when the bounds cross.
  if (dist > upper) dist = upper;

  const int ageLevels = call.Plain(Plain::kAgeLevels);
  if (ageLevels > 0) {
    const int age =
        WrapSub(call.SymbolTime(SymbolTimes::kSymbolClock), call.OrderTime(OrderTimes::kOpenTime));
    dist = ApplyLadder(call, dist, age, ageLevels, Ladder::kAgeMinutes, Ladder::kAgeDistance,
                       Ladder::kAgeLevelCount);
  }

  const int regimeLevels = call.Plain(Plain::kRegimeLevels);
  const int regimeStart = call.SymbolTime(SymbolTimes::kRegimeStart);
  if (regimeLevels > 0 && call.SymbolInt(SymbolInts::kRegimeFlag) == 1 && regimeStart != 0) {
    const int age = WrapSub(call.SymbolTime(SymbolTimes::kRegimeClock), regimeStart);
    // An unset level 1 takes the lower bound's count, and keeps it in the caller's settings.
    int& firstDistance = call.At(Replicated::kRegimeDistance1, call.CopyIndex());
    if (firstDistance == 0) firstDistance = lowerCount;
    dist = ApplyLadder(call, dist, age, regimeLevels, Ladder::kRegimeMinutes,
                       Ladder::kRegimeDistance, Ladder::kRegimeLevelCount);
  }

  call.OrderInt(OrderInts::kExitPoints) = dist;

  if (call.Plain(Plain::kExitAddExtra) == 1) {
    const int extra = call.Plain(Plain::kExitExtraSelect) == 1
                          ? call.SymbolInt(SymbolInts::kExitExtraPointsAlt)
                          : call.SymbolInt(SymbolInts::kExitExtraPoints);
    dist = WrapAdd(dist, extra);
  }
  return dist;
}

double ExitLevel(Call& call) {
  const bool regime = call.SymbolInt(SymbolInts::kRegimeFlag) == 1;
  const int entryUp = call.Plain(regime ? Plain::kBuyEntryPointsAlt : Plain::kBuyEntryPoints);
  const int entryDown = call.Plain(regime ? Plain::kSellEntryPointsAlt : Plain::kSellEntryPoints);
  // The distance is computed, and exitPoints written, whatever the order type.
  const double d = ExitDistance(call);

  const double pointSize = call.PointSize();
  const double openPrice = call.OrderReal(OrderReals::kOpenPrice);
  const bool channelBound = call.Plain(Plain::kBreakoutBars) > 0;
  const bool rsiBound = call.Plain(Plain::kRsi0Threshold) > 0;
  switch (call.OrderType()) {
    case OrderType::kBuy: {
      double v = AddFirst(d * pointSize, openPrice);
      // Not above the upper channel edge, not below the upper RSI level of line 0; a level of 0.0
      // is absent and leaves v as it is.
      if (channelBound) v = MinPositive(v, call.BreakoutLevels()[0]);
      if (rsiBound) v = MaxPositive(v, call.RsiLevels()[1]);
      return v + call.Distance(entryUp);
    }
    case OrderType::kSell: {
      const double spread =
          static_cast<double>(call.SymbolInt(SymbolInts::kSpreadPoints)) * pointSize;
      double v = openPrice - d * pointSize;
      // Not below the lower channel edge raised by the spread, not above the lower RSI level.
      if (channelBound) v = MaxPositive(v, call.BreakoutLevels()[1] + spread);
      if (rsiBound) v = MinPositive(v, call.RsiLevels()[0]);
      return v - call.Distance(entryDown);
    }
    default:
      return 0.0;
  }
}

}  // namespace Engine
