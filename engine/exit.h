// The exit level of an open order (mode 3).
#pragma once

#include "engine/call.h"

namespace Engine {

// The exit distance in points of the call's order, extra points included. Writes exitPoints into
// the order's row and may fill regimeDistance level 1 in the settings.
int ExitDistance(Call& call);

// Mode 3: the exit price of the call's order (ExitDistance writes as described).
double ExitLevel(Call& call);

// v rounded half away from zero to an int (v + 0.5 or v - 0.5, truncated toward zero); a v that is
// not finite or whose rounded value does not fit in 32 bits gives INT_MIN, as the host's
// conversion does.
int RoundToPoints(double v);

}  // namespace Engine
