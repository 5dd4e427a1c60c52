// The applied price of a bar.

#include "engine/price.h"

#include "engine/arith.h"
#include "engine/layout.h"

namespace Engine {

double AppliedPrice(const RateInfo* rates, int rateCount, int shift, int priceCode) {
  if (priceCode < Price::kClose || priceCode > Price::kWeighted) return 0.0;
  if (rates == nullptr || rateCount <= 0) return 0.0;  // no bar to read
  // Shifts past the oldest bar read the oldest bar; a negative shift (never asked for) the newest.
  const int s = shift < 0 ? 0 : (shift > rateCount - 1 ? rateCount - 1 : shift);
  const RateInfo& bar = rates[rateCount - 1 - s];
  switch (priceCode) {
    case Price::kClose:
      return bar.close;
    case Price::kOpen:
      return bar.open;
    case Price::kHigh:
      return bar.high;
    case Price::kLow:
      return bar.low;
    case Price::kMedian:
      return AddFirst(bar.high, bar.low) * 0.5;
    case Price::kTypical:
      return AddFirst(AddFirst(bar.low, bar.high), bar.close) / 3.0;
    default:  // Price::kWeighted
      return AddFirst(AddFirst(bar.low, bar.high), 2 * bar.close) * 0.25;
  }
}

}  // namespace Engine
