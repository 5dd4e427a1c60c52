// The moving-average and RSI lines of mode 0, kept incrementally in the caller's 300-value blocks.
#pragma once

#include "engine/call.h"

namespace Engine {

// The price of the bar at `shift` by applied-price code (0 close, 1 open, 2 high, 3 low, 4 median,
// 5 typical, 6 weighted; any other code 0.0). Shifts past the oldest bar read the oldest bar.
double AppliedPrice(const RateInfo* rates, int rateCount, int shift, int priceCode);

// Recomputes line k of `lineBuffers` by `method` (0 simple, 1 exponential, 2 smoothed,
// 3 linear-weighted; any other code leaves the line alone). `last` is the start hint: 0 computes
// from the oldest bar, a positive value says that values older than about rateCount - last are
// still valid.
void ComputeLine(double* lineBuffers, int k, int period, int method, int priceCode,
                 const RateInfo* rates, int rateCount, int last);

// Mode 0: both moving-average lines, their band levels and markers.
void UpdateLines(const Call& call);

// Mode 0: both RSI lines, their price levels and markers.
void UpdateRsi(const Call& call);

}  // namespace Engine
