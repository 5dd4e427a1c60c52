// Smoothed moving average.
#pragma once

#include "engine/line_steps.h"

namespace Engine {

// Begins the smoothed moving average of the applied price `priceCode` over the pass of `steps`:
// seeded with the mean of the P oldest prices (their stored shifts cleared), then line[i] =
// ((P - 1) * line[i + 1] + price(i)) / P. A pass continues from shift min(rateCount - P, d),
// d = rateCount - last; between the seed and shift 299 the seed sum is carried without storing.
// The start hint enters through d alone.
void BeginSmoothedLine(LineSteps& steps, int priceCode, Index d, int last);
// The same pass begun and stepped at once, down to shift 0 (lines.h, RunLine).
void RunSmoothedLine(double* line, int period, int priceCode, const RateInfo* rates, int rateCount,
                     int last, Index newBars);

}  // namespace Engine
