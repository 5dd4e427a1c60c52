// Simple moving average: a running sum over the window, divided by the period at each shift.

#include "engine/sma.h"

#include "engine/arith.h"

namespace Engine {

namespace {

template <typename Prices>
void Compute(double* line, int period, const Prices& price, Index d, int last) {
  const Index p = period;
  double sum = 0.0;
  Index i = std::max(d - 1, p);
  if (p > 1) {
    for (Index n = 0; n < p - 1; ++n) {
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
    Compute(line, period, PriceSeries<decltype(formula)>(rates, rateCount), d, last);
  });
}

}  // namespace Engine
