// The applied price of a bar.

#include "engine/price.h"

namespace Engine {

double AppliedPrice(const RateInfo* rates, int rateCount, int shift, int priceCode) {
  if (rates == nullptr || rateCount <= 0) return 0.0;  // no bar to read
  // Shifts past the oldest bar read the oldest bar; a negative shift (never asked for) the newest.
  const int s = shift < 0 ? 0 : (shift > rateCount - 1 ? rateCount - 1 : shift);
  const RateInfo& bar = rates[rateCount - 1 - s];
  double price = 0.0;
  WithPriceFormula(priceCode, [&bar, &price](auto formula) { price = formula(bar); });
  return price;
}

}  // namespace Engine
