// The engine's parts one at a time, for the tests: the applied price of one bar, one line's pass
// stepped at once, and each line kind of mode 0 on its own. Mode 0 itself (update.cpp) steps the
// moving-average and RSI lines in shared rounds; these give what each computes alone.
#pragma once

#include "engine/call.h"
#include "engine/rate_info.h"

namespace EngineTest {

// The price of the bar at `shift` by applied-price code (layout.h; any other code 0.0), by the
// engine's formulas (price.h). Shifts past the oldest bar read the oldest bar and a negative shift
// the newest; without a bar (a null or empty history) the price is 0.0.
double AppliedPrice(const RateInfo* rates, int rateCount, int shift, int priceCode);

// Recomputes line k (0 or 1) of `lineBuffers` by `method`, a pass of BeginLine (lines.h) stepped
// from its first shift down to 0 at once, the row not moved. `last` is the start hint. A period
// below 1 or not below rateCount, or a row outside the block, leaves the block alone; a negative
// hint reads as 0.
void ComputeLine(double* lineBuffers, int k, int period, int method, int priceCode,
                 const RateInfo* rates, int rateCount, int last);

// Mode 0's moving-average lines alone: MovingAverageUpdate stepped from its top down to 0 at once.
void UpdateLines(Engine::Call& call);

// Mode 0's RSI lines alone: RsiUpdate smoothed from its top down to 0 at once.
void UpdateRsi(Engine::Call& call);

}  // namespace EngineTest
