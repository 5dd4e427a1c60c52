// The price channel of the completed bars: the limit and breakout levels of mode 0 and the breakout
// entry test of mode 1.

#include "engine/channel.h"

#include <emmintrin.h>

#include <cstddef>
#include <utility>

namespace Engine {

namespace {

// min(n, rateCount - 1), and at least 1: shift 1 always takes part.
int LastShift(const Call& call, int n) {
  const int last = n < call.RateCount() - 1 ? n : call.RateCount() - 1;
  return last < 1 ? 1 : last;
}

// A bar's low and its high negated, as one SSE2 pair: the two fields lie side by side in the
// record, so one load and one sign flip give them.
__m128d LowAndNegatedHigh(const RateInfo& bar) {
  static_assert(offsetof(RateInfo, high) == offsetof(RateInfo, low) + sizeof(double),
                "the high follows the low");
  const char* const low = reinterpret_cast<const char*>(&bar) + offsetof(RateInfo, low);
  const __m128d pair = _mm_castsi128_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low)));
  return _mm_xor_pd(pair, _mm_set_pd(-0.0, 0.0));
}

// The lowest low and the highest high of a pair {low, -high}.
double LowOf(__m128d extremes) { return _mm_cvtsd_f64(extremes); }
double HighOf(__m128d extremes) { return -_mm_cvtsd_f64(_mm_unpackhi_pd(extremes, extremes)); }

// The running extremes of the completed bars from shift 1: each AdvanceTo extends the scan, so
// that the extremes of several bar counts take one pass. The running value is replaced only by a
// strictly smaller low or larger high: a NaN never replaces it. Both are kept as the pair
// {low, -high}, moved on by minpd: min(bar, running) is the bar's lane where it is strictly
// smaller, else the running one (also where either is a NaN, and between zeros of either sign),
// which for the negated high is the strictly larger high. Negating the high back restores its bits
// exactly.
class ExtremeScan {
 public:
  explicit ExtremeScan(const Call& call)
      : m_bar(&call.Bar(1)), m_shift(1), m_extremes(LowAndNegatedHigh(call.Bar(1))) {}

  void AdvanceTo(int last) {
    __m128d extremes = m_extremes;
    const RateInfo* bar = m_bar;
    int shift = m_shift;
    // Two bars per round (one shift older each), the running pair moved on bar by bar.
    for (; shift + 2 <= last; shift += 2) {
      extremes = _mm_min_pd(LowAndNegatedHigh(bar[-1]), extremes);
      extremes = _mm_min_pd(LowAndNegatedHigh(bar[-2]), extremes);
      bar -= 2;
    }
    if (shift < last) {
      --bar;
      ++shift;
      extremes = _mm_min_pd(LowAndNegatedHigh(*bar), extremes);
    }
    m_extremes = extremes;
    m_bar = bar;
    m_shift = shift;
  }
  __m128d Extremes() const { return m_extremes; }
  double Low() const { return LowOf(m_extremes); }
  double High() const { return HighOf(m_extremes); }

 private:
  const RateInfo* m_bar;  // the bar at m_shift
  int m_shift;            // the last shift scanned
  __m128d m_extremes;     // {lowest low, -highest high}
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

  // The extremes at the last shifts of the three bar counts (0 where the level is off) from one
  // scan, taken in the order of those shifts: three compare-exchanges order them.
  enum Level { kLimitLow, kLimitHigh, kBreakout, kLevels };
  const int last[kLevels] = {lowBars > 0 ? LastShift(call, lowBars) : 0,
                             highBars > 0 ? LastShift(call, highBars) : 0,
                             breakoutOn ? LastShift(call, channel.bars) : 0};
  int order[kLevels] = {kLimitLow, kLimitHigh, kBreakout};
  const auto exchange = [&](int i, int j) {
    if (last[order[j]] < last[order[i]]) std::swap(order[i], order[j]);
  };
  exchange(0, 1);
  exchange(1, 2);
  exchange(0, 1);
  ExtremeScan scan(call);
  __m128d at[kLevels];
  for (const int level : order) {
    scan.AdvanceTo(last[level]);
    at[level] = scan.Extremes();
  }

  const double shift = call.Distance(call.Replicated(Replicated::kLevelShift));
  if (lowBars > 0 || highBars > 0) {
    const double limitOffset = call.Distance(call.Replicated(Replicated::kLimitOffset));
    if (lowBars > 0) limit[0] = AddFirst(LowOf(at[kLimitLow]), shift) - limitOffset;
    if (highBars > 0) limit[1] = AddFirst(HighOf(at[kLimitHigh]) - shift, limitOffset);
  }
  if (breakoutOn) {
    const double breakoutOffset = call.Distance(call.Replicated(Replicated::kBreakoutOffset));
    breakout[0] = AddFirst(HighOf(at[kBreakout]) - shift, breakoutOffset);
    breakout[1] = AddFirst(LowOf(at[kBreakout]), shift) - breakoutOffset;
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
