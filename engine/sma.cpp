// Simple moving average: a running sum over the window, divided by the period at each shift.

#include "engine/sma.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>

#include "engine/arith.h"
#include "engine/price.h"

namespace Engine {

namespace {

// s1: the running sum; reach: P - 1.
template <typename Formula>
void Steps(LineSteps& s, int from, int to) {
  const PriceSeries<Formula> price(s.Rates(), s.RateCount());
  double* const line = s.line;
  const int period = s.period;
  const Index reach = s.reach;
  double sum = s.s1;
  int k = from;
  // Two shifts per round, their two divisions by P as one pair (the divider is the busiest unit of
  // mode 0's full pass).
  const __m128d divisor = _mm_set1_pd(period);
  for (; k - 1 >= to; k -= 2) {
    const double newer = AddFirst(sum, price(k));
    sum = newer - price(k + reach);
    const double newest = AddFirst(sum, price(k - 1));
    sum = newest - price(k - 1 + reach);
    const __m128d means = _mm_div_pd(_mm_set_pd(newest, newer), divisor);
    _mm_storel_pd(&line[k], means);
    _mm_storeh_pd(&line[k - 1], means);
  }
  for (; k >= to; --k) {
    sum = AddFirst(sum, price(k));
    line[k] = sum / period;
    sum -= price(k + reach);
  }
  s.s1 = sum;
}

// I: the type of the shift arithmetic, int wherever rateCount + P fits in one.
template <typename I, typename Formula>
void Begin(LineSteps& steps, double* line, int period, const PriceSeries<Formula>& price, Index d,
           int last) {
  const I p = period;
  double sum = 0.0;
  I i = static_cast<I>(std::max<Index>(d - 1, p));
  for (I n = 0; n < p - 1; ++n) {
    sum = AddFirst(sum, price(i));
    i -= 1;
  }
  // Above the stored shifts the window moves without storing anything.
  for (; i >= kStored; --i) {
    sum = AddFirst(sum, price(i));
    sum -= price(i + p - 1);
  }
  steps.step = &Steps<Formula>;
  steps.top = static_cast<int>(i);
  steps.line = line;
  steps.period = period;
  steps.clearTail = last < 1 && p > 1;
  steps.s1 = sum;
  steps.reach = Index{period} - 1;
}

}  // namespace

void BeginSimpleLine(LineSteps& steps, double* line, int period, const RateInfo* rates,
                     int rateCount, int priceCode, Index d, int last) {
  steps.newest = rates + (rateCount - 1);
  steps.oldestShift = rateCount - 1;
  WithPriceFormula(priceCode, [&](auto formula) {
    const PriceSeries<decltype(formula)> price(rates, rateCount);
    // Every shift read lies below rateCount + P.
    if (Index{rateCount} + period < INT_MAX) {
      Begin<int>(steps, line, period, price, d, last);
    } else {
      Begin<Index>(steps, line, period, price, d, last);
    }
  });
}

}  // namespace Engine
