// Price levels from the recent bar extremes and from the levels that mode 0 stored: the channel and
// the entry signal, the pending-order price and the exit level of an open order.
#pragma once

#include "engine/call.h"

namespace Engine {

// True when the history holds a completed bar (shift 1). The channel, the entry signal and the
// bar-scanning exit methods need one; below two bars they give no level, no signal and no base.
inline bool HasCompletedBar(const Call& call) { return call.rateCount >= 2; }

// The smallest low and the largest high of the completed bars at shifts 1 to min(n, rateCount - 1);
// shift 1 always takes part, and a NaN never replaces the running value. Without a completed bar
// (fewer than two bars) no bar is read and the result is 0.0.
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

// v rounded half away from zero to an int (v + 0.5 or v - 0.5, truncated toward zero); a v that is
// not finite or whose rounded value does not fit in 32 bits gives INT_MIN, as the host's
// conversion does.
int RoundToPoints(double v);

}  // namespace Engine
