// Simple moving average.
#pragma once

#include "engine/price.h"

namespace Engine {

// Recomputes the simple moving average of `price` in `line` (one stored row): the mean of the
// prices at shifts i to i + P - 1, kept as a running sum over the window. The pass starts its
// window at shift max(d - 1, P), d = rateCount - last, so it rewrites at least shifts 1 and 0; a
// pass from the oldest bar (last < 1) clears the shifts whose window reaches past it.
void SimpleLine(double* line, int period, const RateInfo* rates, int rateCount, int priceCode,
                Index d, int last);

}  // namespace Engine
