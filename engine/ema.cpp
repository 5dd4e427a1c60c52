// Exponential moving average, seeded with the oldest bar's price.

#include "engine/ema.h"

#include "engine/arith.h"

namespace Engine {

namespace {

template <typename Prices>
void Compute(double* line, int period, const Prices& price, Index d, int last) {
  // 2.0 / (P + 1) with P + 1 taken exactly (P + 1 overflows an int at the largest period).
  const double alpha = 2.0 / (static_cast<double>(period) + 1.0);
  const Index fullStart = Index{price.RateCount()} - 2;
  Index i = last <= 2 ? fullStart : d - 1;
  // Shifts whose older neighbour is not stored (i + 1 >= 300) compute nothing.
  i = std::min(i, kStored - 2);
  for (; i >= 0; --i) {
    if (i == fullStart) line[i + 1] = price(i + 1);
    line[i] = AddFirst(alpha * price(i), (1 - alpha) * line[i + 1]);
  }
}

}  // namespace

void ExponentialLine(double* line, int period, const RateInfo* rates, int rateCount, int priceCode,
                     Index d, int last) {
  WithPriceFormula(priceCode, [&](auto formula) {
    Compute(line, period, PriceSeries<decltype(formula)>(rates, rateCount), d, last);
  });
}

}  // namespace Engine
