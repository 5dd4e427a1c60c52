// A smoothed line and a linear-weighted line of one applied price, stepped together (lines.h,
// MovingAverageUpdate): each shift's two divisions, the smoothed line's by P and the
// linear-weighted line's by its weight total, as one packed division. The smoothed line's division
// is a step of its chain; the linear-weighted line's takes the other half of the same instruction
// instead of a division of its own.
#pragma once

#include "engine/line_steps.h"

namespace Engine {

// Writes both lines from `from` down to `to` as their own step functions would and moves both
// passes' state on; both passes have shifts from `from` down.
using PairedStepFunction = void (*)(LineSteps& smoothed, LineSteps& weighted, int from, int to);

// The paired step of the applied price `priceCode` (any code: as the lines' own steps).
PairedStepFunction SmoothedWithWeightedSteps(int priceCode);

}  // namespace Engine
