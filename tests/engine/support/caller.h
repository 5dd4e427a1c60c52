// A typical caller of dllMF: its settings, and the calls it makes on every tick (mode 0, then the
// buy and sell entry tests, both pending prices and the exit level of every open order), driven
// over a bar history as the terminal delivers it: bar after bar, a few ticks per bar.
//
// Shared by the engine's tests, the allocation test and the benchmarks.
#pragma once

#include <vector>

#include "blocks.h"

namespace EngineTest {

// The typical caller's settings (caller_settings.h, TestData::Typical) in the row symbolIndex, the
// current price and two open orders (a buy in row 0, a sell in row 1) opened at `openPrice` when
// the history starts, the regime starting with it. With `differingCopies` some replicated settings
// hold different values in their nine slots, so that the results depend on the copy index drawn.
void ApplyTypicalSettings(Blocks& b, double openPrice, bool differingCopies = false);

// The calls of one tick on the first `rateCount` bars of b.rates: mode 0, mode 1 for both sides,
// mode 2 for both sides and mode 3 for both orders. Appends the seven results to `results` unless
// it is null.
void RunTick(Blocks& b, int rateCount, std::vector<double>* results);

// Replays b.rates from `firstBars` bars to the whole history: per bar `ticksPerBar` ticks whose
// close walks from the open to the bar's final close (the last tick shows the final bar). The
// symbol's clocks follow the bars. b.rates ends as it started.
void ReplayHistory(Blocks& b, int firstBars, int ticksPerBar, std::vector<double>* results);

}  // namespace EngineTest
