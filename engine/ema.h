// Exponential moving average.
#pragma once

#include "engine/line_steps.h"

namespace Engine {

// Begins the exponential moving average of the applied price `priceCode` over the pass of `steps`,
// alpha = 2 / (P + 1): line[i] = alpha * price(i) + (1 - alpha) * line[i + 1]. A pass from the
// oldest bar (last <= 2) seeds the line with the oldest bar's price; otherwise it continues from
// shift d - 1, d = rateCount - last. Only shifts whose older neighbour is stored (up to 298) are
// stepped.
void BeginExponentialLine(LineSteps& steps, int priceCode, Index d, int last);
// The same pass begun and stepped at once, down to shift 0 (lines.h, RunLine).
void RunExponentialLine(double* line, int period, int priceCode, const RateInfo* rates,
                        int rateCount, int last, Index newBars);

}  // namespace Engine
