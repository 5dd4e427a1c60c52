// The price channel of the completed bars: the limit and breakout levels of mode 0 and the breakout
// entry test of mode 1.

#include "engine/channel.h"

namespace Engine {

namespace {

// min(n, rateCount - 1), and at least 1: shift 1 always takes part.
int LastShift(const Call& call, int n) {
  const int last = n < call.RateCount() - 1 ? n : call.RateCount() - 1;
  return last < 1 ? 1 : last;
}

// The bar counts and entry distances that both modes derive from the settings and the regime.
struct Channel {
  int bars;       // channelBars
  int entryUp;    // buy entry distance, in distance units
  int entryDown;  // sell entry distance
};

Channel ChooseChannel(const Call& call) {
  Channel c{call.Plain(Plain::kBreakoutBars), call.Plain(Plain::kBuyEntryPoints),
            call.Plain(Plain::kSellEntryPoints)};
  const int regimeFlag = call.SymbolInt(SymbolInts::kRegimeFlag);
  const int regimeStart = call.SymbolTime(SymbolTimes::kRegimeStart);
  const int altBars = call.Plain(Plain::kBreakoutBarsAlt);
  // The regime's age and the threshold are int seconds and wrap as the host's ints do.
  if (altBars > 0 && regimeStart != 0 && regimeFlag == 1 &&
      WrapSub(call.SymbolTime(SymbolTimes::kRegimeClock), regimeStart) >=
          WrapMul(call.Plain(Plain::kBreakoutAltMinutes), 60)) {
    c.bars = altBars;
  }
  if (regimeFlag == 1) {
    c.entryUp = call.Plain(Plain::kBuyEntryPointsAlt);
    c.entryDown = call.Plain(Plain::kSellEntryPointsAlt);
  }
  return c;
}

}  // namespace

double LowestLow(const Call& call, int n) {
  if (!HasCompletedBar(call)) return 0.0;
  const int last = LastShift(call, n);
  double lowest = call.Bar(1).low;
  for (int shift = 2; shift <= last; ++shift) {
    // A NaN compares false and never replaces the running value.
    if (call.Bar(shift).low < lowest) lowest = call.Bar(shift).low;
  }
  return lowest;
}

double HighestHigh(const Call& call, int n) {
  if (!HasCompletedBar(call)) return 0.0;
  const int last = LastShift(call, n);
  double highest = call.Bar(1).high;
  for (int shift = 2; shift <= last; ++shift) {
    if (call.Bar(shift).high > highest) highest = call.Bar(shift).high;
  }
  return highest;
}

void UpdateChannel(Call& call) {
  double* const limit = call.LimitLevels();
  double* const breakout = call.BreakoutLevels();
  limit[0] = 0.0;
  limit[1] = 0.0;
  breakout[0] = 0.0;
  breakout[1] = 0.0;
  // Without a completed bar there is no channel: every level stays 0.0 (no level).
  if (!HasCompletedBar(call)) return;

  const Channel channel = ChooseChannel(call);
  const double shift = call.Distance(call.Replicated(Replicated::kLevelShift));
  const double limitOffset = call.Distance(call.Replicated(Replicated::kLimitOffset));
  const int lowBars = call.Plain(Plain::kLimitLowBars);
  const int highBars = call.Plain(Plain::kLimitHighBars);
  if (lowBars > 0) limit[0] = AddFirst(LowestLow(call, lowBars), shift) - limitOffset;
  if (highBars > 0) limit[1] = AddFirst(HighestHigh(call, highBars) - shift, limitOffset);

  // Row 16 switches the breakout levels, also when the alternate bar count is in force.
  if (call.Plain(Plain::kBreakoutBars) > 0) {
    const double breakoutOffset = call.Distance(call.Replicated(Replicated::kBreakoutOffset));
    breakout[0] = AddFirst(HighestHigh(call, channel.bars) - shift, breakoutOffset);
    breakout[1] = AddFirst(LowestLow(call, channel.bars), shift) - breakoutOffset;
  }
}

double EntrySignal(const Call& call) {
  const int side = call.OrderType();
  if (side != OrderType::kBuy && side != OrderType::kSell) return 0.0;
  if (!HasCompletedBar(call)) return 0.0;

  const Channel channel = ChooseChannel(call);
  const double pointSize = call.PointSize();
  const double currentPrice = call.SymbolReal(SymbolReals::kCurrentPrice);
  const double shift = call.Distance(call.Replicated(Replicated::kLevelShift));
  const double breakoutOffset = call.Distance(call.Replicated(Replicated::kBreakoutOffset));
  // Strict comparisons: a price exactly on the edge, or a NaN on either side, gives no signal.
  if (side == OrderType::kBuy) {
    const double v = (((HighestHigh(call, channel.bars) + call.Distance(channel.entryUp)) - shift) +
                      breakoutOffset) -
                     pointSize;
    return v < currentPrice ? 1.0 : 0.0;
  }
  const double v = (((LowestLow(call, channel.bars) - call.Distance(channel.entryDown)) + shift) -
                    breakoutOffset) +
                   pointSize;
  return v > currentPrice ? 1.0 : 0.0;
}

}  // namespace Engine
