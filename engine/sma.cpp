// Simple moving average: a running sum over the window, divided by the period at each shift.

#include "engine/sma.h"

#include <emmintrin.h>

#include <algorithm>

#include "engine/arith.h"
#include "engine/price.h"

namespace Engine {

namespace {

// The window of every stored shift lies within the history (its oldest bar, k + P - 1, is at most
// the start of the pass, max(d - 1, P), and the period is below rateCount), so the bars entering
// and leaving the window are walked without a clamp.
template <typename Formula>
void Steps(LineSteps& s, int from, int to) {
  const RateInfo* entering = s.newest - from;
  const RateInfo* leaving = entering - s.leavingLag;
  double* value = s.line + from;
  const int period = s.period;
  double sum = s.windowSum;
  int n = from - to + 1;  // shifts to step
  // Two shifts per round, their two divisions by P as one pair (the divider is the busiest unit of
  // mode 0's full pass).
  const __m128d divisor = _mm_set1_pd(period);
  for (; n >= 2; n -= 2) {
    const double older = AddFirst(sum, Formula{}(entering[0]));
    sum = older - Formula{}(leaving[0]);
    const double newer = AddFirst(sum, Formula{}(entering[1]));
    sum = newer - Formula{}(leaving[1]);
    const __m128d means = _mm_div_pd(_mm_set_pd(newer, older), divisor);
    _mm_storel_pd(&value[0], means);
    _mm_storeh_pd(&value[-1], means);
    entering += 2;
    leaving += 2;
    value -= 2;
  }
  if (n == 1) {
    sum = AddFirst(sum, Formula{}(*entering));
    *value = sum / period;
    sum -= Formula{}(*leaving);
  }
  s.windowSum = sum;
}

// The first window ends at shift max(d - 1, P): at most the oldest shift (d <= rateCount, and the
// period is below rateCount), so every bar read lies within the history and the window's bars are
// walked without a clamp.
template <typename Formula>
void Begin(LineSteps& steps, Index d, int last) {
  const int period = steps.period;
  int top = static_cast<int>(std::max<Index>(d - 1, period));
  const RateInfo* entering = steps.newest - top;
  double sum = 0.0;
#pragma GCC unroll 4
  for (int n = 1; n < period; ++n) {
    sum = AddFirst(sum, Formula{}(*entering));
    ++entering;
  }
  top -= period - 1;
  // Above the stored shifts the window moves without storing anything.
  const RateInfo* leaving = entering - (period - 1);
  for (; top >= kStored; --top) {
    sum = AddFirst(sum, Formula{}(*entering));
    sum -= Formula{}(*leaving);
    ++entering;
    ++leaving;
  }
  steps.MoveRow(top);
  steps.step = &Steps<Formula>;
  steps.top = top;
  steps.clearTail = last < 1 && period > 1;
  steps.windowSum = sum;
  steps.leavingLag = Index{period} - 1;
}

}  // namespace

void BeginSimpleLine(LineSteps& steps, int priceCode, Index d, int last) {
  WithPriceFormula(priceCode, [&](auto formula) { Begin<decltype(formula)>(steps, d, last); });
}

[[gnu::flatten]] void RunSimpleLine(double* line, int period, int priceCode, const RateInfo* rates,
                                    int rateCount, int last, Index newBars) {
  WithPriceFormula(priceCode, [&](auto formula) {
    using Formula = decltype(formula);
    RunPass<&Begin<Formula>, &Steps<Formula>>(line, period, rates, rateCount, last, newBars);
  });
}

}  // namespace Engine
