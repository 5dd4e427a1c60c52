// Smoothed moving average.
#pragma once

#include "engine/line_steps.h"

namespace Engine {

// Begins the smoothed moving average of the applied price `priceCode` in `line` (one stored row):
// seeded with the mean of the P oldest prices (their stored shifts cleared), then line[i] =
// ((P - 1) * line[i + 1] + price(i)) / P. A pass continues from shift min(rateCount - P, d),
// d = rateCount - last; between the seed and shift 299 the seed sum is carried without storing.
void BeginSmoothedLine(LineSteps& steps, double* line, int period, const RateInfo* rates,
                       int rateCount, int priceCode, Index d);

}  // namespace Engine
