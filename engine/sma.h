// Simple moving average.
#pragma once

#include "engine/line_steps.h"

namespace Engine {

// Begins the simple moving average of the applied price `priceCode` over the pass of `steps`: the
// mean of the prices at shifts i to i + P - 1, kept as a running sum over the window. The pass
// starts its window at shift max(d - 1, P), d = rateCount - last, so it rewrites at least shifts 1
// and 0; the window's moves above the stored shifts are made here, the stored shifts are the
// steps. A pass from the oldest bar (last < 1) clears, when finished, the shifts whose window
// reaches past it.
void BeginSimpleLine(LineSteps& steps, int priceCode, Index d, int last);
// The same pass begun and stepped at once, down to shift 0 (lines.h, RunLine).
void RunSimpleLine(double* line, int period, int priceCode, const RateInfo* rates, int rateCount,
                   int last, Index newBars);

}  // namespace Engine
