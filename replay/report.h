// What the replay writes: the per-bar table and the summary.
#pragma once

#include <ostream>
#include <string>

#include "number_format.h"
#include "settings.h"
#include "simulate.h"

namespace Replay {

// Decimals that show a price of this point size (0.00001 -> 5).
int PriceDigits(double pointSize);

// One line per bar, the columns of the table (table.h): the bar, the engine's level table after
// its last tick, its signals and the exit level of every open order ("id:side:price:points",
// separated by ';'). A level of 0.0 (no level) is an empty cell.
void WriteBarsCsv(std::ostream& out, const ReplayResult& result, const NumberFormat& format);

// The summary printed at the end of a run: the bars and calls, the warm-up, how often each level
// was there, the signals, and what the orders did, with the model's limits.
void WriteSummary(std::ostream& out, const ReplayResult& result, const Settings& settings,
                  const ReplayOptions& options);

}  // namespace Replay
