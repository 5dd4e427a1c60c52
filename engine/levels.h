// Price levels from the recent bar extremes and from the levels that mode 0 stored: the channel and
// the entry signal, the pending-order price and the exit level of an open order.
#pragma once

#include "call.h"

namespace Engine {

// The smallest low and the largest high of the completed bars at shifts 1 to min(n, rateCount - 1);
// shift 1 always takes part, and a NaN never replaces the running value.
double LowestLow(const Call& call, int n);
double HighestHigh(const Call& call, int n);

// Mode 0: limitLevels and breakoutLevels.
void UpdateChannel(const Call& call);

// Mode 1: 1.0 when the current price has broken out of the channel by the entry distance.
double EntrySignal(const Call& call);

// The largest of the values, 0.0 if none is above 0.0; a NaN never wins.
double MaxPositive(double a, double b, double c = 0.0, double d = 0.0, double e = 0.0);
// The smallest of the values that are above 0.0, 0.0 if none is; a NaN never wins.
double MinPositive(double a, double b, double c = 0.0, double d = 0.0, double e = 0.0);

// Mode 2: the pending-order price for call.orderType.
double PendingPrice(const Call& call);

// The exit distance in points of the order in row call.orderIndex, extra points included. Writes
// exitPoints into the order's row and may fill regimeDistance level 1.
int ExitDistance(const Call& call);

// Mode 3: the exit price of the order in row call.orderIndex.
double ExitLevel(const Call& call);

}  // namespace Engine
