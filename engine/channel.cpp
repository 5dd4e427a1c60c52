// The price channel of the completed bars: the limit and breakout levels of mode 0 and the breakout
// entry test of mode 1.

#include "engine/channel.h"

#include <utility>

namespace Engine {

namespace {

// min(n, rateCount - 1), and at least 1: shift 1 always takes part.
int LastShift(const Call& call, int n) {
  const int last = n < call.RateCount() - 1 ? n : call.RateCount() - 1;
  return last < 1 ? 1 : last;
}

// The running extremes of the completed bars from shift 1: each AdvanceTo extends the scan, so
// that the extremes of several bar counts take one pass. The running value is replaced only by a
// strictly smaller low or larger high: a NaN never replaces it.
class ExtremeScan {
 public:
  explicit ExtremeScan(const Call& call)
      : m_call(call), m_shift(1), m_low(call.Bar(1).low), m_high(call.Bar(1).high) {}

  void AdvanceTo(int last) {
    double low = m_low;
    double high = m_high;
    for (int shift = m_shift + 1; shift <= last; ++shift) {
      const RateInfo& bar = m_call.Bar(shift);
      const double barLow = bar.low;
      const double barHigh = bar.high;
      if (barLow < low) low = barLow;
      if (barHigh > high) high = barHigh;
    }
    m_low = low;
    m_high = high;
    if (last > m_shift) m_shift = last;
  }
  double Low() const { return m_low; }
  double High() const { return m_high; }

 private:
  const Call& m_call;
  int m_shift;  // the last shift scanned
  double m_low;
  double m_high;
};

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
  ExtremeScan scan(call);
  scan.AdvanceTo(LastShift(call, n));
  return scan.Low();
}

double HighestHigh(const Call& call, int n) {
  if (!HasCompletedBar(call)) return 0.0;
  ExtremeScan scan(call);
  scan.AdvanceTo(LastShift(call, n));
  return scan.High();
}

BarExtremes LowestAndHighest(const Call& call, int n) {
  if (!HasCompletedBar(call)) return {0.0, 0.0};
  ExtremeScan scan(call);
  scan.AdvanceTo(LastShift(call, n));
  return {scan.Low(), scan.High()};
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
  const int lowBars = call.Plain(Plain::kLimitLowBars);
  const int highBars = call.Plain(Plain::kLimitHighBars);
  // Row 16 switches the breakout levels, also when the alternate bar count is in force.
  const bool breakoutOn = call.Plain(Plain::kBreakoutBars) > 0;

  // The extremes of all three bar counts from one scan, in the order of their last shifts.
  enum Level { kLimitLow, kLimitHigh, kBreakout };
  struct Cut {
    int last;
    Level level;
  };
  Cut cuts[3];
  int count = 0;
  if (lowBars > 0) cuts[count++] = {LastShift(call, lowBars), kLimitLow};
  if (highBars > 0) cuts[count++] = {LastShift(call, highBars), kLimitHigh};
  if (breakoutOn) cuts[count++] = {LastShift(call, channel.bars), kBreakout};
  // At most three: ordered by insertion.
  for (int k = 1; k < count; ++k) {
    for (int j = k; j > 0 && cuts[j].last < cuts[j - 1].last; --j) std::swap(cuts[j], cuts[j - 1]);
  }

  const double shift = call.Distance(call.Replicated(Replicated::kLevelShift));
  const double limitOffset = call.Distance(call.Replicated(Replicated::kLimitOffset));
  const double breakoutOffset =
      breakoutOn ? call.Distance(call.Replicated(Replicated::kBreakoutOffset)) : 0.0;
  ExtremeScan scan(call);
  for (int k = 0; k < count; ++k) {
    scan.AdvanceTo(cuts[k].last);
    switch (cuts[k].level) {
      case kLimitLow:
        limit[0] = AddFirst(scan.Low(), shift) - limitOffset;
        break;
      case kLimitHigh:
        limit[1] = AddFirst(scan.High() - shift, limitOffset);
        break;
      case kBreakout:
        breakout[0] = AddFirst(scan.High() - shift, breakoutOffset);
        breakout[1] = AddFirst(scan.Low(), shift) - breakoutOffset;
        break;
    }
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
