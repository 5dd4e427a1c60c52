// Exponential moving average, seeded with the oldest bar's price.

#include "engine/ema.h"

#include <algorithm>

#include "engine/arith.h"
#include "engine/price.h"

namespace Engine {

namespace {

// c1: alpha; c2: 1 - alpha; s1: the older neighbour's value, carried from step to step. Every shift
// stepped lies within the history (at most rateCount - 2), so the bars are walked from the oldest
// stepped one to the newest without a clamp.
template <typename Formula>
void Steps(LineSteps& s, int from, int to) {
  const RateInfo* bar = s.newest - from;
  double* value = s.line + from;
  const double alpha = s.c1;
  const double beta = s.c2;
  double older = s.s1;
  for (int n = from - to; n >= 0; --n) {
    older = AddFirst(alpha * Formula{}(*bar), beta * older);
    *value = older;
    ++bar;
    --value;
  }
  s.s1 = older;
}

}  // namespace

void BeginExponentialLine(LineSteps& steps, double* line, int period, const RateInfo* rates,
                          int rateCount, int priceCode, Index d, int last) {
  steps.period = period;
  // 2.0 / (P + 1) with P + 1 taken exactly (P + 1 overflows an int at the largest period).
  steps.c1 = 2.0 / (static_cast<double>(period) + 1.0);
  steps.c2 = 1 - steps.c1;
  const Index fullStart = Index{rateCount} - 2;
  // Shifts whose older neighbour is not stored (i + 1 >= 300) compute nothing.
  const Index start = std::min(last <= 2 ? fullStart : d - 1, kStored - 2);
  steps.MoveRow(start);
  WithPriceFormula(priceCode, [&](auto formula) {
    steps.step = &Steps<decltype(formula)>;
    if (start < 0) return;
    steps.top = static_cast<int>(start);
    steps.s1 = line[start + 1];
    // A pass from the oldest bar seeds the line with the oldest bar's price.
    if (start == fullStart) {
      steps.s1 = PriceSeries<decltype(formula)>(rates, rateCount)(start + 1);
      line[start + 1] = steps.s1;
    }
  });
}

}  // namespace Engine
