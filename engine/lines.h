// The moving-average lines of mode 0, kept incrementally in the caller's 300-value blocks.
#pragma once

#include "engine/call.h"

namespace Engine {

// Recomputes line k of `lineBuffers` by `method` (0 simple, 1 exponential, 2 smoothed,
// 3 linear-weighted; any other code leaves the line alone). `last` is the start hint: 0 computes
// from the oldest bar, a positive value says that values older than about rateCount - last are
// still valid.
void ComputeLine(double* lineBuffers, int k, int period, int method, int priceCode,
                 const RateInfo* rates, int rateCount, int last);

// Mode 0: both moving-average lines, their band levels and markers.
void UpdateLines(Call& call);

}  // namespace Engine
