// Linear-weighted moving average: a running weighted total, moved one bar at a time by adding P
// times the new price and subtracting the plain sum of the window.

#include "engine/lwma.h"

#include <climits>
#include <cstdint>

#include "engine/arith.h"

namespace Engine {

namespace {

// I: the type of the shift arithmetic, int wherever rateCount + P fits in one.
template <typename I, typename Prices>
void Compute(double* line, int period, const Prices& price, Index d, int last) {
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
  i += 1;
  const double weights = static_cast<double>(wsum);
  for (;;) {
    if (i < kStored) line[i] = Divide(wtotal, weights);
    if (i == 0) break;
    i -= 1;
    const double pnew = price(i);
    // The running total first: where both are NaN, its NaN is the one kept.
    wtotal = AddFirst(wtotal, period * pnew) - sum;
    sum = AddFirst(sum - price(i + p), pnew);
  }
  if (last < 1 && p > 1) ClearTail(line, price.RateCount(), period);
}

}  // namespace

void LinearWeightedLine(double* line, int period, const RateInfo* rates, int rateCount,
                        int priceCode, Index d, int last) {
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
