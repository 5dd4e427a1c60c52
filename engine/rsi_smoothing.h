// The smoothing of the RSI lines (rsi.h): Wilder's step of a line's {gain, loss} pair as one SSE2
// pair, the RSI values, and the smoothing of one or both lines over a range of shifts. Inline, so
// that the update pass's rounds (update.cpp) run them without a call per round.
#pragma once

#include <emmintrin.h>

#include <algorithm>

#include "engine/arith.h"
#include "engine/line_storage.h"

namespace Engine {
namespace RsiSmoothing {

// One RSI line's pass (rsi.cpp sets it up): its rows, and what the smoothing needs from step to
// step.
struct RsiPass {
  double* rsi;
  double* loss;
  double* gain;
  int period;
  int top;              // the first shift of the smoothing (below 299; negative: none)
  __m128d averages;     // {gain, loss} at the shift above the next one smoothed
  __m128d olderWeight;  // P - 1 in both lanes
  __m128d divisor;      // P in both lanes
  Index start;  // the first shift of the pass: the seed, or the shift after the stored averages
  Index seed;   // rateCount - P - 1
  int priceCode;
  // The changes of the applied price at shifts 0 to top (price(i) - price(i + 1)); one array for
  // both lines where they follow the same price.
  const double* changes;
};

// 100 - 100 / (1 + RS); an average loss of 0 gives 0.0 rather than a division.
inline double RsiValue(double avgGain, double avgLoss) {
  if (avgLoss == 0) return 0.0;
  return 100 - Divide(100, avgGain / avgLoss + 1);
}

// The averages {gain, loss} stored at shift i.
inline void Store(const RsiPass& pass, int i, __m128d averages) {
  _mm_storel_pd(&pass.gain[i], averages);
  _mm_storeh_pd(&pass.loss[i], averages);
}

// The change d as the pair {gain, loss}: {d, 0} for a rise, {0, -d} otherwise (a NaN change
// included).
inline __m128d ChangePair(double d) {
  const __m128d both = _mm_set1_pd(d);
  const __m128d negateLoss = _mm_set_pd(-0.0, 0.0);
  const __m128d keepLoss = _mm_castsi128_pd(_mm_set_epi32(-1, -1, 0, 0));
  const __m128d rise = _mm_cmpgt_pd(both, _mm_setzero_pd());  // false for a NaN
  return _mm_and_pd(_mm_xor_pd(both, negateLoss), _mm_xor_pd(rise, keepLoss));
}

// One step of Wilder's smoothing of the pair: ((P - 1) * older + change) / P, the change given as
// its pair {gain, loss}.
inline __m128d SmoothStep(const RsiPass& pass, __m128d older, __m128d changePair) {
  // The older neighbour's term first: where both are NaN, its NaN is the one kept.
  return _mm_div_pd(AddFirst(_mm_mul_pd(pass.olderWeight, older), changePair), pass.divisor);
}
inline __m128d SmoothStep(const RsiPass& pass, __m128d older, double change) {
  return SmoothStep(pass, older, ChangePair(change));
}

inline __m128d Splat(double v) { return _mm_set1_pd(v); }

// One line's smoothing from `from` down to `to`.
inline void SmoothAlone(RsiPass& pass, int from, int to) {
  __m128d averages = pass.averages;
  for (int i = from; i >= to; --i) {
    averages = SmoothStep(pass, averages, pass.changes[i]);
    Store(pass, i, averages);
    pass.rsi[i] =
        RsiValue(_mm_cvtsd_f64(averages), _mm_cvtsd_f64(_mm_unpackhi_pd(averages, averages)));
  }
  pass.averages = averages;
}

// The RSI values of two pairs of averages {gain, loss} as one pair: {gain0, gain1} / {loss0, loss1}
// and so on, 0.0 where the loss is 0.
inline __m128d RsiValues(__m128d averages0, __m128d averages1) {
  const __m128d gains = _mm_unpacklo_pd(averages0, averages1);
  const __m128d losses = _mm_unpackhi_pd(averages0, averages1);
  // 100 - 100 / (gain / loss + 1); a lane whose loss is 0 is dropped for 0.0 (a divisor of
  // gain / loss + 1 that is 0 gives the infinity that Divide gives).
  const __m128d value = _mm_sub_pd(
      Splat(100), _mm_div_pd(Splat(100), _mm_add_pd(_mm_div_pd(gains, losses), Splat(1))));
  return _mm_andnot_pd(_mm_cmpeq_pd(losses, _mm_setzero_pd()), value);
}

// Both lines' smoothing from `from` down to `to`, side by side, their RSI values as one pair too.
// `kSharedChanges`: both lines read one array of changes (the same applied price), whose pair
// {gain, loss} of each shift is then formed once.
template <bool kSharedChanges>
inline void SmoothTogether(RsiPass& a, RsiPass& b, int from, int to) {
  __m128d averagesA = a.averages;
  __m128d averagesB = b.averages;
  for (int i = from; i >= to; --i) {
    const __m128d changeA = ChangePair(a.changes[i]);
    const __m128d changeB = kSharedChanges ? changeA : ChangePair(b.changes[i]);
    averagesA = SmoothStep(a, averagesA, changeA);
    averagesB = SmoothStep(b, averagesB, changeB);
    Store(a, i, averagesA);
    Store(b, i, averagesB);
    const __m128d rsi = RsiValues(averagesA, averagesB);
    _mm_storel_pd(&a.rsi[i], rsi);
    _mm_storeh_pd(&b.rsi[i], rsi);
  }
  a.averages = averagesA;
  b.averages = averagesB;
}

// Both lines' smoothing from `from` down to `to` where they are one computation (Identical): one
// chain stored in both lines' rows, the RSI values of two neighbouring shifts as one pair. Every
// value is the one each line's own chain would give: the same operations on the same operands.
inline void SmoothIdentical(RsiPass& a, RsiPass& b, int from, int to) {
  __m128d averages = a.averages;
  int i = from;
  for (; i > to; i -= 2) {
    const __m128d upper = SmoothStep(a, averages, a.changes[i]);
    averages = SmoothStep(a, upper, a.changes[i - 1]);
    Store(a, i, upper);
    Store(b, i, upper);
    Store(a, i - 1, averages);
    Store(b, i - 1, averages);
    const __m128d rsi = RsiValues(upper, averages);
    _mm_storel_pd(&a.rsi[i], rsi);
    _mm_storel_pd(&b.rsi[i], rsi);
    _mm_storeh_pd(&a.rsi[i - 1], rsi);
    _mm_storeh_pd(&b.rsi[i - 1], rsi);
  }
  if (i == to) {
    averages = SmoothStep(a, averages, a.changes[i]);
    Store(a, i, averages);
    Store(b, i, averages);
    const __m128d rsi = RsiValues(averages, averages);
    _mm_storel_pd(&a.rsi[i], rsi);
    _mm_storel_pd(&b.rsi[i], rsi);
  }
  a.averages = averages;
  b.averages = averages;
}

// The smoothing of the lines that compute, shifts `from` down to `to`: side by side where both
// reach a shift, as one where they are identical.
inline void Smooth(RsiPass* passes, const bool* active, bool identical, int from, int to) {
  RsiPass& a = passes[0];
  RsiPass& b = passes[1];
  const int topA = active[0] ? std::min(a.top, from) : -1;
  const int topB = active[1] ? std::min(b.top, from) : -1;
  if (topA >= to && topB >= to) {
    RsiPass& ahead = topA >= topB ? a : b;
    const int common = std::min(topA, topB);
    if (std::max(topA, topB) > common) SmoothAlone(ahead, std::max(topA, topB), common + 1);
    if (identical) {
      SmoothIdentical(a, b, common, to);
    } else if (a.changes == b.changes) {
      SmoothTogether<true>(a, b, common, to);
    } else {
      SmoothTogether<false>(a, b, common, to);
    }
  } else if (topA >= to) {
    SmoothAlone(a, topA, to);
  } else if (topB >= to) {
    SmoothAlone(b, topB, to);
  }
}

}  // namespace RsiSmoothing
}  // namespace Engine
