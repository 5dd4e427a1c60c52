// Linear-weighted moving average: a running weighted total, moved one bar at a time by adding P
// times the new price and subtracting the plain sum of the window.

#include "engine/lwma.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/arith.h"
#include "engine/price.h"

namespace Engine {

namespace {

// The window moves to the newest shift `k`: s1 the weighted total, s2 the plain sum.
template <typename Prices, typename I>
void Move(double& wtotal, double& sum, int period, const Prices& price, I k, I p) {
  const double pnew = price(k);
  // The running total first: where both are NaN, its NaN is the one kept.
  wtotal = AddFirst(wtotal, period * pnew) - sum;
  sum = AddFirst(sum - price(k + p), pnew);
}

// c2: the weight total P(P + 1) / 2 (1 or more); reach: P. The bar leaving the window, k + P, is at
// most the start of the pass, max(d - 1, P), within the history, so the bars are walked without a
// clamp.
template <typename Formula>
void Steps(LineSteps& s, int from, int to) {
  const RateInfo* entering = s.newest - from;
  const RateInfo* leaving = entering - s.reach;
  double* value = s.line + from;
  const int period = s.period;
  const double weights = s.c2;
  double wtotal = s.s1;
  double sum = s.s2;
  for (int n = from - to; n >= 0; --n) {
    // As Move, on the bars walked.
    const double pnew = Formula{}(*entering);
    wtotal = AddFirst(wtotal, period * pnew) - sum;
    sum = AddFirst(sum - Formula{}(*leaving), pnew);
    *value = wtotal / weights;
    ++entering;
    ++leaving;
    --value;
  }
  s.s1 = wtotal;
  s.s2 = sum;
}

// I: the type of the shift arithmetic, int wherever rateCount + P fits in one.
template <typename I, typename Formula>
void Begin(LineSteps& steps, double* line, int period, const PriceSeries<Formula>& price, Index d,
           int last) {
  const I p = period;
  // The weight total P(P + 1) / 2 is kept in 64 bits: an int would wrap from P = 65536 on.
  std::int64_t wsum = 0;
  double wtotal = 0.0;
  double sum = 0.0;
  I i = static_cast<I>(std::max<Index>(d - 1, p));
  for (I w = 1; w <= p; ++w) {
    const double value = price(i);
    wsum += w;
    wtotal = AddFirst(wtotal, static_cast<double>(w) * value);
    sum = AddFirst(sum, value);
    i -= 1;
  }
  i += 1;  // the newest shift of the window
  // Above the stored shifts the window moves without storing anything.
  while (i >= kStored) {
    i -= 1;
    Move(wtotal, sum, period, price, i, p);
  }
  steps.step = &Steps<Formula>;
  steps.line = line;
  steps.period = period;
  steps.clearTail = last < 1 && p > 1;
  steps.c2 = static_cast<double>(wsum);
  line[i] = Divide(wtotal, steps.c2);
  steps.top = static_cast<int>(i) - 1;
  steps.s1 = wtotal;
  steps.s2 = sum;
  steps.reach = period;
}

}  // namespace

void BeginLinearWeightedLine(LineSteps& steps, double* line, int period, const RateInfo* rates,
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
