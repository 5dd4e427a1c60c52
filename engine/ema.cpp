// Exponential moving average, seeded with the oldest bar's price.

#include "engine/ema.h"

#include <algorithm>

#include "engine/arith.h"
#include "engine/price.h"

namespace Engine {

namespace {

// Every shift stepped lies within the history (at most rateCount - 2), so the bars are walked from
// the oldest stepped one to the newest without a clamp.
template <typename Formula>
void Steps(LineSteps& s, int from, int to) {
  const RateInfo* bar = s.newest - from;
  double* value = s.line + from;
  const double alpha = s.alpha;
  const double beta = s.oneMinusAlpha;
  double older = s.previous;
  for (int n = from - to; n >= 0; --n) {
    older = AddFirst(alpha * Formula{}(*bar), beta * older);
    *value = older;
    ++bar;
    --value;
  }
  s.previous = older;
}

// The pass's constants and its first step; a pass from the oldest bar seeds the line with the
// oldest bar's price.
template <typename Formula>
void Begin(LineSteps& steps, Index d, int last) {
  double* const line = steps.line;
  // 2.0 / (P + 1) with P + 1 taken exactly (P + 1 overflows an int at the largest period).
  steps.alpha = 2.0 / (static_cast<double>(steps.period) + 1.0);
  steps.oneMinusAlpha = 1 - steps.alpha;
  const Index fullStart = Index{steps.oldestShift} - 1;
  // Shifts whose older neighbour is not stored (i + 1 >= 300) compute nothing.
  const Index start = std::min(last <= 2 ? fullStart : d - 1, kStored - 2);
  steps.MoveRow(start);
  steps.step = &Steps<Formula>;
  if (start < 0) return;
  steps.top = static_cast<int>(start);
  steps.previous = line[start + 1];
  if (start == fullStart) {
    steps.previous = PriceSeries<Formula>(steps.Rates(), steps.RateCount())(start + 1);
    line[start + 1] = steps.previous;
  }
}

}  // namespace

void BeginExponentialLine(LineSteps& steps, int priceCode, Index d, int last) {
  WithPriceFormula(priceCode, [&](auto formula) { Begin<decltype(formula)>(steps, d, last); });
}

[[gnu::flatten]] void RunExponentialLine(double* line, int period, int priceCode,
                                         const RateInfo* rates, int rateCount, int last,
                                         Index newBars) {
  WithPriceFormula(priceCode, [&](auto formula) {
    using Formula = decltype(formula);
    RunPass<&Begin<Formula>, &Steps<Formula>>(line, period, rates, rateCount, last, newBars);
  });
}

}  // namespace Engine
