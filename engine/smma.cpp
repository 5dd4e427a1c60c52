// Smoothed moving average (Wilder's smoothing of the price), seeded with the simple mean of the
// oldest P prices.

#include "engine/smma.h"

#include <algorithm>

#include "engine/arith.h"
#include "engine/price.h"

namespace Engine {

namespace {

// Every shift stepped lies below the seed, within the history, so the bars are walked without a
// clamp.
template <typename Formula>
void Steps(LineSteps& s, int from, int to) {
  const RateInfo* bar = s.newest - from;
  double* value = s.line + from;
  const double older = s.olderWeight;
  const int period = s.period;
  double mean = s.previous;
  for (int n = from - to; n >= 0; --n) {
    // The older neighbour's term first: where both are NaN, its NaN is the one kept.
    mean = AddFirst(older * mean, Formula{}(*bar)) / period;
    *value = mean;
    ++bar;
    --value;
  }
  s.previous = mean;
}

// The pass's constants and its start: a pass from the seed sums the P oldest prices first.
template <typename Formula>
void Begin(LineSteps& steps, Index d, int /*last*/) {
  double* const line = steps.line;
  const int period = steps.period;
  steps.olderWeight = static_cast<double>(period - 1);
  const Index p = period;
  const Index seed = Index{steps.oldestShift} + 1 - p;
  Index i = std::min(seed, d);
  // A pass that starts among the unstored shifts without reaching its seed would carry a sum it
  // never computed: it starts from the seed instead, as a computation from the oldest bar does.
  if (i >= kStored - 1 && i != seed) i = seed;
  // The first shift stepped: below the seed's stored shift, or i.
  steps.MoveRow(i == seed ? std::min(seed, kStored - 1) - 1 : i);
  steps.step = &Steps<Formula>;
  if (i < 0) return;
  if (i != seed) {
    steps.top = static_cast<int>(i);
    steps.previous = line[i + 1];
    return;
  }
  // The sum of the P oldest prices; their stored shifts are cleared. From a seed beyond the stored
  // shifts the sum is carried unchanged down to shift 299.
  const PriceSeries<Formula> price(steps.Rates(), steps.RateCount());
  double sum = 0.0;
  for (Index j = 0; j < p; ++j) {
    sum = AddFirst(sum, price(seed + j));
    if (seed + j < kStored) line[seed + j] = 0.0;
  }
  const Index at = std::min(seed, kStored - 1);
  steps.previous = sum / period;
  line[at] = steps.previous;
  steps.top = static_cast<int>(at) - 1;
}

}  // namespace

void BeginSmoothedLine(LineSteps& steps, int priceCode, Index d, int last) {
  WithPriceFormula(priceCode, [&](auto formula) { Begin<decltype(formula)>(steps, d, last); });
}

[[gnu::flatten]] void RunSmoothedLine(double* line, int period, int priceCode,
                                      const RateInfo* rates, int rateCount, int last,
                                      Index newBars) {
  WithPriceFormula(priceCode, [&](auto formula) {
    using Formula = decltype(formula);
    RunPass<&Begin<Formula>, &Steps<Formula>>(line, period, rates, rateCount, last, newBars);
  });
}

}  // namespace Engine
