// Linear-weighted moving average.
#pragma once

#include "engine/line_steps.h"

namespace Engine {

// Begins the linear-weighted moving average of the applied price `priceCode` over the pass of
// `steps`: weights 1 (oldest bar of the window) to P (newest), divided by P(P + 1) / 2, with the
// weighted total and the plain sum of the window kept running. Like the simple average, the pass
// starts its window at shift max(d - 1, P), d = rateCount - last; the moves above the stored
// shifts are made here; a pass from the oldest bar (last < 1) clears, when finished, the shifts
// whose window reaches past it.
void BeginLinearWeightedLine(LineSteps& steps, int priceCode, Index d, int last);
// The same pass begun and stepped at once, down to shift 0 (lines.h, RunLine).
void RunLinearWeightedLine(double* line, int period, int priceCode, const RateInfo* rates,
                           int rateCount, int last, Index newBars);

}  // namespace Engine
