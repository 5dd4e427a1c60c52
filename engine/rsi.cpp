// The RSI lines of mode 0 and the RSI price levels.
//
// Wilder's RSI: the average gain and the average loss are seeded with the plain means of the P
// oldest changes of the applied price, then smoothed as avg[i] = ((P - 1) * avg[i + 1] + change) /
// P; RSI = 100 - 100 / (1 + avgGain / avgLoss), 0.0 where the average loss is 0. As with the
// moving-average lines, a pass recomputes only the newest shifts; the stored averages at the older
// neighbour carry the smoothing from call to call.
//
// The average gain and loss of a line are one SSE2 pair (one multiplication, addition and
// division per step), and the two lines are smoothed side by side where both have shifts to
// recompute, so that their two chains of divisions overlap; two lines that are one computation
// (the same period and price, the same first shift and averages) share one chain. The order of the
// floating-point operations of every value is that of the formulas above.

#include "engine/rsi.h"

#include <emmintrin.h>

#include <algorithm>

#include "engine/price.h"

namespace Engine {

namespace {

using namespace RsiSmoothing;

struct RsiRows {
  int period, price, threshold, marker;
};

constexpr RsiRows kRsiLines[Layout::kLineCount] = {
    {Replicated::kRsi0Period, Replicated::kRsi0Price, Plain::kRsi0Threshold, State::kRsiMarker0},
    {Replicated::kRsi1Period, Replicated::kRsi1Price, Plain::kRsi1Threshold, State::kRsiMarker1},
};

// New bars move the newest values of all three rows.
void ShiftLine(const RsiPass& pass, Index newBars) {
  if (newBars <= 0) return;
  ShiftNewest(pass.gain, newBars);
  ShiftNewest(pass.loss, newBars);
  ShiftNewest(pass.rsi, newBars);
}

// A first pass clears the RSI values at rateCount - j for j = 1 to P, wherever they are stored.
void ClearFirstPass(double* rsi, int rateCount, Index period) {
  for (Index j = std::max<Index>(1, Index{rateCount} - kStored + 1); j <= period; ++j) {
    rsi[Index{rateCount} - j] = 0.0;
  }
}

// The seed: the plain means of the P changes from the oldest bar forward (shifts rateCount - 2 down
// to the seed, rateCount - P - 1), by a walk from the oldest bar, each price read once. Both sums
// take every change, the one that does not apply as a zero: adding +0.0 to the up sum or
// subtracting it from the down sum changes neither (neither is ever -0.0), so there is no branch
// on the direction of the bars.
template <typename Formula>
__m128d SeedAverages(const PriceSeries<Formula>& price, int period) {
  const RateInfo* bar = price.Newest() - price.OldestShift();
  double older = Formula{}(*bar);
  double upSum = 0.0;
  double downSum = 0.0;
  for (int n = 0; n < period; ++n) {
    ++bar;
    const double newer = Formula{}(*bar);
    const double d = newer - older;
    older = newer;
    // A fall adds -d to the down sum, as a subtraction: a NaN change keeps its sign.
    const bool rise = d > 0;
    upSum += rise ? d : 0.0;
    downSum = downSum - (rise ? 0.0 : d);
  }
  return _mm_set_pd(downSum / period, upSum / period);
}

// The changes of the applied price at shifts 0 to `top` by a walk from bar to bar, each price read
// once (the older price of one change is the newer of the next). The walk stays within the
// history: top + 1 is at most the seed, below the oldest shift. Eight changes per round: the walk
// comes before the smoothing can start, and eight changes share one count and one branch of the
// loop.
template <typename Formula>
void WalkChanges(const RateInfo* newest, int top, double* changes) {
  const RateInfo* bar = newest;
  double newer = Formula{}(*bar);
  int i = 0;
  for (; i + 7 <= top; i += 8) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const double older = Formula{}(bar[-1 - k]);
      changes[i + k] = newer - older;
      newer = older;
    }
    bar -= 8;
  }
  for (; i <= top; ++i) {
    --bar;
    const double older = Formula{}(*bar);
    changes[i] = newer - older;
    newer = older;
  }
}

// Begins the smoothing from the pass's start down to 0, walks the changes at shifts 0 to
// `walkTop` into `changes`, and returns the price of shift 1. Where the pass starts at the seed,
// the seed averages are stored at the seed, or carried unchanged to shift 299 when the seed lies
// beyond it (the changes of those bars are not applied); otherwise the pass continues from the
// averages stored at start + 1.
template <typename Formula>
double BeginSmoothing(RsiPass& pass, const PriceSeries<Formula>& price, int walkTop,
                      double* changes) {
  if (pass.start == pass.seed) {
    const __m128d averages = SeedAverages(price, pass.period);
    const int at = pass.top + 1;
    Store(pass, at, averages);
    pass.rsi[at] =
        RsiValue(_mm_cvtsd_f64(averages), _mm_cvtsd_f64(_mm_unpackhi_pd(averages, averages)));
    pass.averages = averages;
  } else if (pass.top >= 0) {
    pass.averages = _mm_set_pd(pass.loss[pass.top + 1], pass.gain[pass.top + 1]);
  }
  WalkChanges<Formula>(price.Newest(), walkTop, changes);
  return price(1);
}

// Whether the two lines' smoothing is one computation: the same period and the same changes, from
// the same shift and the same averages, bit for bit (NaN payloads and signs included).
bool Identical(const RsiPass& a, const RsiPass& b) {
  if (a.period != b.period || a.changes != b.changes || a.top != b.top) return false;
  const __m128i equal = _mm_cmpeq_epi32(_mm_castpd_si128(a.averages), _mm_castpd_si128(b.averages));
  return _mm_movemask_epi8(equal) == 0xFFFF;
}

// The prices of the current bar at which the RSI would stand at 100 - T and at T, from the price
// of shift 1 and the averages stored there: [0] the lower, [1] the upper level. The threshold is
// positive, so the divisors 100 - (100 - T) (that is T) and r2 (zero only for T = 0) are never
// zero and these two divisions are plain ones; the others may divide by zero, and Divide gives
// their IEEE result without performing them.
void PriceLevels(double c1, double g1, double l1, int period, int threshold, double* levels) {
  const double q = static_cast<double>(period - 1);
  const double t = threshold;
  const double r1 = 100 / (100 - (100 - t)) - 1;  // ratio for an RSI of 100 - T; 0 for T = 100
  const double r2 = Divide(100, 100 - t) - 1;     // ratio for an RSI of T
  const double ratio = Divide(g1, l1);
  const double a = c1 + (r1 - ratio) * (l1 * q);
  const double b = c1 + (r2 - ratio) * (l1 * q);
  const double c = AddFirst(c1 - Divide(g1 * q, r1), l1 * q);
  const double d = AddFirst(c1 - (g1 * q) / r2, l1 * q);
  // A NaN candidate loses both comparisons.
  levels[0] = b < d ? b : d;
  levels[1] = c < a ? a : c;
}

// A line's part before the smoothing that reads no price: its switches, the move on new bars, the
// first-pass clearing, where the pass starts. Returns false when the line computes nothing on this
// call (its levels and marker are then as they must stay).
bool PlanLine(Call& call, int r, RsiPass& pass) {
  const int rateCount = call.RateCount();
  const RsiRows& rows = kRsiLines[r];
  pass.period = call.Replicated(rows.period);
  pass.averages = _mm_setzero_pd();
  pass.top = -1;
  // Period 0, and any negative period, switches the line off: nothing of it changes.
  if (pass.period <= 0) return false;
  pass.olderWeight = Splat(static_cast<double>(pass.period - 1));
  pass.divisor = Splat(pass.period);
  if (call.Plain(rows.threshold) <= 0) {
    call.RsiLevels()[2 * r] = 0.0;
    call.RsiLevels()[2 * r + 1] = 0.0;
    return false;
  }
  pass.rsi = call.RsiRow(r);
  pass.loss = call.RsiLossRow(r);
  pass.gain = call.RsiGainRow(r);
  int& marker = call.Marker(rows.marker);
  const Index newBars = Index{rateCount} - 2 - marker;
  if (rateCount <= pass.period) {
    ShiftLine(pass, newBars);
    marker = WrapSub(rateCount, 2);
    return false;
  }

  const Index seed = Index{rateCount} - pass.period - 1;  // 0 or more: rateCount > period
  Index start = marker < pass.period ? seed : Index{rateCount} - marker - 1;
  // A pass that would start among the unstored shifts has no stored averages to continue from
  // (it would carry averages it never computed): it runs as a first pass from the seed.
  bool firstPass = marker < 1;
  if (start >= kStored - 1 && start != seed) {
    start = seed;
    firstPass = true;
  }
  // The first shift the pass writes: the seed's stored shift (299 at most), or the start, whose
  // older neighbour holds the stored averages it continues from.
  const Index firstWritten = start == seed ? std::min(seed, kStored - 1) : start;
  // New bars move shifts 0 to 49 of the rows to 1 to 50. A pass that writes all of them, from a
  // shift above 50, and reads none of them first (the seed reads prices; a continued pass reads
  // shift start + 1) leaves no trace of the move, which is then skipped: a full recomputation
  // after a long absence does not move 150 values only to overwrite them.
  if (firstWritten < Layout::kLineShiftDepth) ShiftLine(pass, newBars);
  if (firstPass) ClearFirstPass(pass.rsi, rateCount, pass.period);
  pass.start = start;
  pass.seed = seed;
  pass.top = static_cast<int>(start == seed ? firstWritten - 1 : std::max<Index>(start, -1));
  pass.priceCode = call.Replicated(rows.price);
  return true;
}

void FinishLine(Call& call, int r, const RsiPass& pass, double c1) {
  const RsiRows& rows = kRsiLines[r];
  PriceLevels(c1, pass.gain[1], pass.loss[1], pass.period, call.Plain(rows.threshold),
              call.RsiLevels() + 2 * r);
  call.Marker(rows.marker) = WrapSub(call.RateCount(), 2);
}

}  // namespace

RsiUpdate::RsiUpdate(Call& call) {
  m_top = -1;
  for (int r = 0; r < Layout::kLineCount; ++r) {
    m_shiftOnePrice[r] = 0.0;
    m_active[r] = PlanLine(call, r, m_passes[r]);
    if (m_active[r]) m_top = std::max(m_top, m_passes[r].top);
  }
  // The seeds, the price of shift 1 and the changes of each line's applied price: one walk for
  // both lines where they follow the same price.
  const bool shared = m_active[0] && m_active[1] && m_passes[0].priceCode == m_passes[1].priceCode;
  for (int r = 0; r < Layout::kLineCount; ++r) {
    if (!m_active[r]) continue;
    RsiPass& pass = m_passes[r];
    const int walkTop =
        !shared ? pass.top : (r == 0 ? std::max(m_passes[0].top, m_passes[1].top) : -1);
    double* const own = m_changes[shared ? 0 : r];
    WithPriceFormula(pass.priceCode, [&](auto formula) {
      const PriceSeries<decltype(formula)> price(call.Rates(), call.RateCount());
      m_shiftOnePrice[r] = BeginSmoothing(pass, price, walkTop, own);
    });
    pass.changes = own;
  }
  m_oneChain = shared && Identical(m_passes[0], m_passes[1]);
}

void RsiUpdate::Finish(Call& call) {
  for (int r = 0; r < Layout::kLineCount; ++r) {
    if (m_active[r]) FinishLine(call, r, m_passes[r], m_shiftOnePrice[r]);
  }
}

bool SteadyRsi::Plan(const Call& call) {
  const int rateCount = call.RateCount();
  for (int r = 0; r < Layout::kLineCount; ++r) {
    const RsiRows& rows = kRsiLines[r];
    RsiPass& pass = m_passes[r];
    m_active[r] = false;
    m_levelsOff[r] = false;
    pass.period = call.Replicated(rows.period);
    if (pass.period <= 0) continue;
    if (call.Plain(rows.threshold) <= 0) {
      m_levelsOff[r] = true;
      continue;
    }
    // New bars, a marker reset or a history that shrank: the general pass.
    if (call.Marker(rows.marker) != rateCount - 2) return false;
    // A history not longer than the period computes nothing.
    if (pass.period >= rateCount) continue;
    // A pass that starts at its seed (rateCount - P - 1 of 1 or less).
    if (pass.period > rateCount - 3) return false;
    m_active[r] = true;
    pass.top = 1;
    pass.priceCode = call.Replicated(rows.price);
  }
  return true;
}

void SteadyRsi::Run(Call& call) {
  double shiftOnePrice[Layout::kLineCount];
  for (int r = 0; r < Layout::kLineCount; ++r) {
    if (m_levelsOff[r]) {
      call.RsiLevels()[2 * r] = 0.0;
      call.RsiLevels()[2 * r + 1] = 0.0;
    }
    if (!m_active[r]) continue;
    RsiPass& pass = m_passes[r];
    pass.rsi = call.RsiRow(r);
    pass.loss = call.RsiLossRow(r);
    pass.gain = call.RsiGainRow(r);
    pass.olderWeight = Splat(static_cast<double>(pass.period - 1));
    pass.divisor = Splat(pass.period);
    pass.averages = _mm_set_pd(pass.loss[2], pass.gain[2]);
    // The changes at shifts 0 and 1: one walk for both lines where they follow the same price.
    const bool shared = r == 1 && m_active[0] && m_passes[0].priceCode == pass.priceCode;
    if (shared) {
      pass.changes = m_passes[0].changes;
      shiftOnePrice[r] = shiftOnePrice[0];
      continue;
    }
    WithPriceFormula(pass.priceCode, [&](auto formula) {
      using Formula = decltype(formula);
      const RateInfo* const newest = call.Rates() + (call.RateCount() - 1);
      WalkChanges<Formula>(newest, 1, m_changes[r]);
      shiftOnePrice[r] = Formula{}(newest[-1]);
    });
    pass.changes = m_changes[r];
  }
  const bool identical = m_active[0] && m_active[1] && Identical(m_passes[0], m_passes[1]);
  Smooth(m_passes, m_active, identical, 1, 0);
  for (int r = 0; r < Layout::kLineCount; ++r) {
    if (m_active[r]) FinishLine(call, r, m_passes[r], shiftOnePrice[r]);
  }
}

}  // namespace Engine
