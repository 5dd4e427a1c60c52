// The applied price of a bar: what a moving-average or RSI line follows, by applied-price code.
#pragma once

#include <algorithm>

#include "engine/engine.h"
#include "engine/line_storage.h"

namespace Engine {

// The price of the bar at `shift` by applied-price code (0 close, 1 open, 2 high, 3 low, 4 median,
// 5 typical, 6 weighted; any other code 0.0). Shifts past the oldest bar read the oldest bar.
double AppliedPrice(const RateInfo* rates, int rateCount, int shift, int priceCode);

// The applied prices of one history, by shift, for the line computations.
struct PriceSource {
  const RateInfo* rates;
  int rateCount;
  int priceCode;

  double operator()(Index shift) const {
    // Shifts beyond the int range read the oldest bar, as every shift past it does.
    const Index clamped = std::min<Index>(shift, rateCount);
    return AppliedPrice(rates, rateCount, static_cast<int>(clamped), priceCode);
  }
};

}  // namespace Engine
