// Simple moving average: a running sum over the window, divided by the period at each shift.

#include "engine/sma.h"

#include <climits>

#include "engine/arith.h"

namespace Engine {

namespace {

// I: the type of the shift arithmetic, int wherever rateCount + P fits in one.
template <typename I, typename Prices>
void Compute(double* line, int period, const Prices& price, Index d, int last) {
  const I p = period;
  double sum = 0.0;
  I i = static_cast<I>(std::max<Index>(d - 1, p));
  if (p > 1) {
    for (I n = 0; n < p - 1; ++n) {
      sum = AddFirst(sum, price(i));
      i -= 1;
    }
  }
  while (i >= 0) {
    sum = AddFirst(sum, price(i));
    if (i < kStored) line[i] = sum / period;
    sum -= price(i + p - 1);
    i -= 1;
  }
  if (last < 1 && p > 1) ClearTail(line, price.RateCount(), period);
}

}  // namespace

void SimpleLine(double* line, int period, const RateInfo* rates, int rateCount, int priceCode,
                Index d, int last) {
  WithPriceFormula(priceCode, [&](auto formula) {
    const PriceSeries<decltype(formula)> price(rates, rateCount);
    // Every shift read lies below rateCount + P.
    if (Index{rateCount} + period < INT_MAX) {
      Compute<int>(line, period, price, d, last);
    } else {
      Compute<Index>(line, period, price, d, last);
    }
  });
}

}  // namespace Engine
