// The price channel of the completed bars: its extremes, the limit and breakout levels of mode 0
// and the breakout entry test of mode 1.
#pragma once

#include "engine/call.h"

namespace Engine {

// True when the history holds a completed bar (shift 1). The channel, the entry signal and the
// bar-scanning exit methods need one; below two bars they give no level, no signal and no base.
inline bool HasCompletedBar(const Call& call) { return call.RateCount() >= 2; }

// The smallest low and the largest high of the completed bars at shifts 1 to min(n, rateCount - 1);
// shift 1 always takes part, and a NaN never replaces the running value. Without a completed bar
// (fewer than two bars) no bar is read and the result is 0.0.
double LowestLow(const Call& call, int n);
double HighestHigh(const Call& call, int n);
// Both from one scan.
struct BarExtremes {
  double low;
  double high;
};
BarExtremes LowestAndHighest(const Call& call, int n);

// Mode 0: limitLevels and breakoutLevels.
void UpdateChannel(Call& call);

// Mode 1: 1.0 when the current price has broken out of the channel by the entry distance.
double EntrySignal(const Call& call);

}  // namespace Engine
