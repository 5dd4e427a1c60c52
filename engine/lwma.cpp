// Linear-weighted moving average: a running weighted total, moved one bar at a time by adding P
// times the new price and subtracting the plain sum of the window.

#include "engine/lwma.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "engine/arith.h"
#include "engine/price.h"

namespace Engine {

namespace {

// The bar leaving the window, k + P, is at most the start of the pass, max(d - 1, P), within the
// history, so the bars are walked without a clamp.
template <typename Formula>
void Steps(LineSteps& s, int from, int to) {
  const RateInfo* entering = s.newest - from;
  const RateInfo* leaving = entering - s.leavingLag;
  double* value = s.line + from;
  const int period = s.period;
  double wtotal = s.weightedSum;
  double sum = s.windowSum;
  // One move of the window: the running total first (where both are NaN, its NaN is the one
  // kept), then the plain sum.
  const auto move = [&]() {
    const double pnew = Formula{}(*entering);
    wtotal = AddFirst(wtotal, period * pnew) - sum;
    sum = AddFirst(sum - Formula{}(*leaving), pnew);
    ++entering;
    ++leaving;
    return wtotal;
  };
  // Two shifts per round, their two divisions by the weight total as one pair: the totals do not
  // wait on the divisions, and the divider is the busiest unit of mode 0's full pass.
  const __m128d weights = _mm_set1_pd(s.weightTotal);
  int n = from - to + 1;  // shifts to step
  for (; n >= 2; n -= 2) {
    const double older = move();
    const double newer = move();
    const __m128d means = _mm_div_pd(_mm_set_pd(newer, older), weights);
    _mm_storel_pd(&value[0], means);
    _mm_storeh_pd(&value[-1], means);
    value -= 2;
  }
  if (n == 1) *value = move() / s.weightTotal;
  s.weightedSum = wtotal;
  s.windowSum = sum;
}

// The first window ends at shift max(d - 1, P): at most the oldest shift (d <= rateCount, and the
// period is below rateCount), so every bar read lies within the history and the window's bars are
// walked without a clamp.
template <typename Formula>
void Begin(LineSteps& steps, Index d, int last) {
  const int period = steps.period;
  const int oldest = static_cast<int>(std::max<Index>(d - 1, period));  // of the first window
  const RateInfo* entering = steps.newest - oldest;
  // The weight total P(P + 1) / 2 is kept in 64 bits: an int would wrap from P = 65536 on.
  std::int64_t wsum = 0;
  double wtotal = 0.0;
  double sum = 0.0;
  // Oldest first: weights 1 to P (the loop ends at P + 1, at most INT_MAX: P is below rateCount).
  for (int w = 1; w <= period; ++w) {
    const double value = Formula{}(*entering);
    wsum += w;
    wtotal = AddFirst(wtotal, static_cast<double>(w) * value);
    sum = AddFirst(sum, value);
    ++entering;
  }
  int newest = oldest - (period - 1);  // the window's newest shift
  // Above the stored shifts the window moves without storing anything; the bar at newest + P
  // leaves it.
  const RateInfo* leaving = entering - period;
  while (newest >= kStored) {
    --newest;
    const double pnew = Formula{}(*entering);
    // As in the steps: the running total first.
    wtotal = AddFirst(wtotal, period * pnew) - sum;
    sum = AddFirst(sum - Formula{}(*leaving), pnew);
    ++entering;
    ++leaving;
  }
  steps.MoveRow(newest - 1);
  steps.step = &Steps<Formula>;
  steps.clearTail = last < 1 && period > 1;
  steps.weightTotal = static_cast<double>(wsum);
  steps.line[newest] = Divide(wtotal, steps.weightTotal);
  steps.top = newest - 1;
  steps.weightedSum = wtotal;
  steps.windowSum = sum;
  steps.leavingLag = period;
}

}  // namespace

void BeginLinearWeightedLine(LineSteps& steps, int priceCode, Index d, int last) {
  WithPriceFormula(priceCode, [&](auto formula) { Begin<decltype(formula)>(steps, d, last); });
}

[[gnu::flatten]] void RunLinearWeightedLine(double* line, int period, int priceCode,
                                            const RateInfo* rates, int rateCount, int last,
                                            Index newBars) {
  WithPriceFormula(priceCode, [&](auto formula) {
    using Formula = decltype(formula);
    RunPass<&Begin<Formula>, &Steps<Formula>>(line, period, rates, rateCount, last, newBars);
  });
}

}  // namespace Engine
