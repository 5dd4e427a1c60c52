// The update pass of mode 0: the moving-average lines, the channel and the RSI lines, in that
// order, their stored shifts stepped in shared rounds, then the lines' levels; on a steady tick
// (the same bar as the pass before) each line's few newest shifts at once, without the rounds.
//
// Each part's work is in its own file (lines.cpp and the method files, channel.cpp, rsi.cpp); this
// file decides when each part runs. The parts write disjoint parts of the caller's blocks, so the
// stored shifts of the four lines are stepped in shared rounds, a few shifts of every line per
// round: the moving-average steps and the RSI smoothing are chains of dependent divisions, and a
// round puts them close enough in the instruction stream for the processor to run them at the same
// time.

#include "engine/update.h"

#include <algorithm>

#include "engine/channel.h"
#include "engine/lines.h"
#include "engine/rsi.h"

namespace Engine {

namespace {

// Shifts per round. With two RSI chains, eight: fewer spend more in the bookkeeping of each round,
// more let the RSI chain's waiting instructions fill the processor's window before the
// moving-average steps are reached. With one RSI chain (two identical lines), half the instructions
// per shift: ten. Where a moving-average line is itself a chain of divisions (a smoothed line),
// four: its chain then runs beside the RSI chains instead of after them, which outweighs the
// bookkeeping of twice as many rounds.
constexpr int kShiftsPerRound = 8;
constexpr int kShiftsPerRoundOneChain = 10;
constexpr int kShiftsPerRoundDividingChain = 4;

}  // namespace

void UpdatePass(Call& call) {
  if (!SteadyTickPass(call)) GeneralPass(call);
}

bool SteadyTickPass(Call& call) {
  if (call.RateCount() < kSteadyBars) return false;
  SteadyMovingAverages averages;
  SteadyRsi rsi;
  if (!averages.Plan(call) || !rsi.Plan(call)) return false;
  averages.Run(call);
  UpdateChannel(call);
  rsi.Run(call);
  return true;
}

// Flattened: the RSI smoothing of each round (rsi_smoothing.h) is compiled into the loop of rounds
// rather than called once per round.
[[gnu::flatten]] void GeneralPass(Call& call) {
  // The lines begin: each reads its settings, moves its rows on new bars and starts its pass
  // (seeds, windows above the stored shifts). The channel's levels come from the bars alone.
  MovingAverageUpdate averages(call);
  UpdateChannel(call);
  RsiUpdate rsi(call);

  // The stored shifts of the four lines, newest last, in shared rounds; the RSI chain first, as the
  // longer one.
  const int perRound = averages.DividingChain() ? kShiftsPerRoundDividingChain
                       : rsi.OneChain()         ? kShiftsPerRoundOneChain
                                                : kShiftsPerRound;
  for (int from = std::max(averages.Top(), rsi.Top()); from >= 0; from -= perRound) {
    const int to = std::max(from - perRound + 1, 0);
    rsi.Steps(from, to);
    averages.Steps(from, to);
  }

  // The lines' levels, with their markers: the RSI price levels, the band levels.
  rsi.Finish(call);
  averages.Finish(call);
}

}  // namespace Engine
