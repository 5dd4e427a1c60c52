// Smoothed moving average (Wilder's smoothing of the price), seeded with the simple mean of the
// oldest P prices.

#include "engine/smma.h"

#include "engine/arith.h"

namespace Engine {

namespace {

template <typename Prices>
void Compute(double* line, int period, const Prices& price, Index d) {
  const Index p = period;
  const Index seed = Index{price.RateCount()} - p;
  Index i = std::min(seed, d);
  if (i < 0) return;
  // A pass that starts among the unstored shifts without reaching its seed would carry a sum it
  // never computed: it starts from the seed instead, as a computation from the oldest bar does.
  if (i >= kStored - 1 && i != seed) i = seed;

  // `value` is the older neighbour's value, carried from step to step.
  double value = 0.0;
  Index top = i;
  if (i == seed) {
    // The sum of the P oldest prices; their stored shifts are cleared. From a seed beyond the
    // stored shifts the sum is carried unchanged down to shift 299.
    double sum = 0.0;
    for (Index j = 0; j < p; ++j) {
      sum = AddFirst(sum, price(seed + j));
      if (seed + j < kStored) line[seed + j] = 0.0;
    }
    const Index at = std::min(seed, kStored - 1);
    value = sum / period;
    line[at] = value;
    top = at - 1;
  } else {
    value = line[i + 1];
  }
  const double older = static_cast<double>(period - 1);
  for (int k = static_cast<int>(top); k >= 0; --k) {
    // The older neighbour's term first: where both are NaN, its NaN is the one kept.
    value = AddFirst(older * value, price(k)) / period;
    line[k] = value;
  }
}

}  // namespace

void SmoothedLine(double* line, int period, const RateInfo* rates, int rateCount, int priceCode,
                  Index d) {
  WithPriceFormula(priceCode, [&](auto formula) {
    Compute(line, period, PriceSeries<decltype(formula)>(rates, rateCount), d);
  });
}

}  // namespace Engine
