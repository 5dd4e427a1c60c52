// The pending-order price of mode 2, and the two operations that combine levels where 0.0 means
// no level.
#pragma once

#include "engine/call.h"

namespace Engine {

// The largest of the values, 0.0 if none is above 0.0; a NaN never wins.
double MaxPositive(double a, double b, double c = 0.0, double d = 0.0, double e = 0.0);
// The smallest of the values that are above 0.0, 0.0 if none is; a NaN never wins.
double MinPositive(double a, double b, double c = 0.0, double d = 0.0, double e = 0.0);

// Mode 2: the pending-order price for the call's order type.
double PendingPrice(const Call& call);

}  // namespace Engine
