// Exponential moving average, seeded with the oldest bar's price.

#include "engine/ema.h"

#include "engine/arith.h"

namespace Engine {

namespace {

template <typename Prices>
void Compute(double* line, int period, const Prices& price, Index d, int last) {
  // 2.0 / (P + 1) with P + 1 taken exactly (P + 1 overflows an int at the largest period).
  const double alpha = 2.0 / (static_cast<double>(period) + 1.0);
  const double beta = 1 - alpha;
  const Index fullStart = Index{price.RateCount()} - 2;
  // Shifts whose older neighbour is not stored (i + 1 >= 300) compute nothing.
  const Index start = std::min(last <= 2 ? fullStart : d - 1, kStored - 2);
  if (start < 0) return;
  // The older neighbour's value, carried from step to step; a pass from the oldest bar seeds it
  // with the oldest bar's price.
  double older = line[start + 1];
  if (start == fullStart) {
    older = price(start + 1);
    line[start + 1] = older;
  }
  for (int i = static_cast<int>(start); i >= 0; --i) {
    older = AddFirst(alpha * price(i), beta * older);
    line[i] = older;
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
