// How many bars a capped chart must hold for the engine, fed through the caller protocol, to give
// the levels of the uncapped chart bit for bit.
//
// When a tick brings k new bars to a full chart, k bars leave its old end and the protocol lowers
// the engine's markers by k, so that the engine works on the same bars, counted from the newest,
// as on the uncapped chart. That holds as long as no line's pass reaches the chart's oldest bars:
//
// - a simple or linear-weighted line reads the P bars of its period behind shift 1: P + 1;
// - an exponential line continues from its value at shift k + 3 only while its marker, lowered by
//   k, is 4 or more; below that it starts again from the oldest bar: max(P + 1, k + 6);
// - a smoothed line recomputes shifts k + 3 to 0 from its value at shift k + 4 and starts again
//   from the mean of the P oldest prices when those reach shift k + 3: P + k + 4;
// - an RSI line recomputes shifts k + 1 to 0 from its averages at shift k + 2 and seeds again from
//   the P oldest changes when those reach shift k + 1: P + k + 3;
// - a line whose method code has no meaning keeps its values, which move by the new bars; its
//   marker must not fall below 0: max(P + 1, k + 2);
// - a channel or an exit method scans n completed bars beside the forming one: n + 1;
// - below 30 bars the engine reports a short history: 30.
//
// One bar fewer than the largest of these, and that line or scan gives other values.
#pragma once

namespace Sync {

// What asks for the bars.
enum class NeedKind {
  kFullHistory,      // the 30 bars of a full history
  kLine,             // a simple or linear-weighted line: its period and shift 1
  kExponentialLine,  // an exponential line: its period, or k + 6 to continue
  kSmoothedLine,     // a smoothed line: P + k + 4
  kOtherLine,        // a line whose method code has no meaning: max(P + 1, k + 2)
  kRsiLine,          // an RSI line: P + k + 3
  kScan,             // a channel's or an exit method's completed bars and the forming bar
};

struct ChartNeed {
  int bars = 0;
  NeedKind kind = NeedKind::kFullHistory;
  // The setting that asks for the bars (a period or a bar count): its row and slot in the settings
  // block (a copy slot of a replicated setting, the method of a method-indexed one) and its value
  // as the engine takes it (line 1's period 0 is 8). Row -1 for the full history.
  int row = -1;
  int slot = 0;
  int value = 0;
};

// The fewest bars for `settings` (dllMF's settings block: every copy of a replicated setting is
// taken into account) and `symbolRow` (one row of symbolInts: its regime flag puts the alternate
// breakout channel in) when a tick brings up to `barsPerTick` bars (1 or more). Saturates at the
// largest int.
ChartNeed SmallestChart(const int* settings, const int* symbolRow, int barsPerTick);

}  // namespace Sync
