// Smoothed moving average (Wilder's smoothing of the price), seeded with the simple mean of the
// oldest P prices.

#include "engine/smma.h"

#include "engine/arith.h"

namespace Engine {

namespace {

template <typename Prices>
void Compute(double* line, int period, const Prices& price, Index d) {
  const Index p = period;
  double sum = 0.0;
  const Index seed = Index{price.RateCount()} - p;
  Index i = std::min(seed, d);
  if (i < 0) return;
  // A pass that starts among the unstored shifts without reaching its seed would carry a sum it
  // never computed: it starts from the seed instead, as a computation from the oldest bar does.
  if (i >= kStored - 1 && i != seed) i = seed;
  const double older = static_cast<double>(period - 1);
  while (i >= 0) {
    if (i == seed) {
      for (Index j = 0; j < p; ++j) {
        sum = AddFirst(sum, price(i + j));
        if (i + j < kStored) line[i + j] = 0.0;
      }
    } else if (i + 1 < kStored) {
      // The older neighbour's term first: where both are NaN, its NaN is the one kept.
      sum = AddFirst(older * line[i + 1], price(i));
    }
    if (i < kStored) line[i] = sum / period;
    // From the seed down to shift 300 the sum is only carried and nothing is stored.
    if (i > kStored) i = kStored;
    i -= 1;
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
