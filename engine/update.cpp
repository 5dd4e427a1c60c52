// The update pass of mode 0, in order: the lines, then the RSI lines, then the levels.
//
// Each line's work is in its own file (lines.cpp and the method files, rsi.cpp, channel.cpp); this
// file decides when each part runs. The four lines write disjoint parts of the caller's blocks, so
// their stored shifts are stepped in shared rounds, a few shifts of every line per round: the
// moving-average steps and the RSI smoothing are chains of dependent divisions, and a round puts
// them close enough in the instruction stream for the processor to run them at the same time.

#include "engine/update.h"

#include <algorithm>

#include "engine/channel.h"
#include "engine/lines.h"
#include "engine/rsi.h"

namespace Engine {

namespace {

// Shifts per round. With two RSI chains, eight: fewer spend more in the calls of each round, more
// let the RSI chain's waiting instructions fill the processor's window before the moving-average
// steps are reached. With one RSI chain (two identical lines), half the instructions per shift:
// ten.
constexpr int kShiftsPerRound = 8;
constexpr int kShiftsPerRoundOneChain = 10;

}  // namespace

void UpdatePass(Call& call) {
  // The lines: each moving-average line and each RSI line reads its settings, moves its rows on
  // new bars and begins its pass (seeds, windows above the stored shifts, the RSI lines' price
  // changes).
  MovingAverageUpdate averages(call);
  RsiUpdate rsi(call);

  // Their stored shifts, newest last, in shared rounds; the RSI chain first, as the longer one.
  const int perRound = rsi.OneChain() ? kShiftsPerRoundOneChain : kShiftsPerRound;
  for (int from = std::max(averages.Top(), rsi.Top()); from >= 0; from -= perRound) {
    const int to = std::max(from - perRound + 1, 0);
    rsi.Steps(from, to);
    averages.Steps(from, to);
  }

  // The levels, with the markers: the band levels around the moving-average lines, the channel
  // levels of the completed bars, the RSI price levels.
  averages.Finish(call);
  UpdateChannel(call);
  rsi.Finish(call);
}

}  // namespace Engine
