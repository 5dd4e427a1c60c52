// Mode 0, the update pass: the moving-average lines, the channel and the RSI lines with every level
// of mode 0.
#pragma once

#include "engine/call.h"

namespace Engine {

// Brings both moving-average lines and both RSI lines up to date with the history and writes the
// band levels, the channel levels (limitLevels, breakoutLevels) and the RSI price levels, with the
// lines' processed-bar markers. The caller has checked the holds. A steady tick takes
// SteadyTickPass, any other call GeneralPass; both give the same outputs, bit for bit.
void UpdatePass(Call& call);

// The fewest bars of a steady tick: below six bars a pass on the same bar still starts an
// exponential line from the oldest bar.
inline constexpr int kSteadyBars = 6;

// The update pass of a steady tick: a call on the same bar as the pass before it (every marker of
// a line that computes at rateCount - 2, at least kSteadyBars bars), where each line recomputes
// only its newest shifts from the values stored above them. Returns false, having written
// nothing, for any other call.
bool SteadyTickPass(Call& call);

// The update pass of any call: the lines begun (moved on new bars, seeded, their windows above the
// stored shifts), their stored shifts stepped in shared rounds, then their levels.
void GeneralPass(Call& call);

}  // namespace Engine
