// What the replay writes: the per-bar table and the summary.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "number_format.h"
#include "settings.h"
#include "simulate.h"
#include "trades.h"

namespace Replay {

// Decimals that show a price of this point size (0.00001 -> 5).
int PriceDigits(double pointSize);

// One line per bar, the columns of the table (table.h): the bar, the engine's level table after
// its last tick, its signals and the exit level of every open order ("id:side:price:points",
// separated by ';'). A level of 0.0 (no level) is an empty cell.
void WriteBarsCsv(std::ostream& out, const ReplayResult& result, const NumberFormat& format);

// The figures of a run that its summary gives: the bars and calls, the warm-up, how often each
// level was there, the signals, the trade requests and what the orders did.
struct SummaryFigures {
  std::size_t bars = 0;
  std::int32_t firstTime = 0;
  std::int32_t lastTime = 0;
  long long ticks = 0;
  std::array<long long, 4> callsByMode{};
  int shortHistoryBars = 0;
  int warmUpBars = 0;
  int attachBar = 0;    // the run's bar whose first tick was the engine's first call
  int attachChart = 0;  // bars on the chart then
  int restarts = 0;     // history loads after the first tick's
  // Percent of the bars with each level: bands of line 0 and 1, RSI levels of line 0 and 1,
  // limit, breakout.
  std::array<double, 6> levelShares{};
  int buySignalBars = 0;
  int sellSignalBars = 0;
  std::array<long long, 5> requests{};  // the trade planner's requests, by RequestKind
  TradeStats trades;
};

// The figures of a run of `settings`; `curve`, when given, receives the running net of its closed
// orders (ComputeTradeStats).
SummaryFigures Summarise(const ReplayResult& result, const Settings& settings,
                         std::vector<EquityPoint>* curve = nullptr);

// The summary printed at the end of a run, made from its figures (Summarise): the bars and calls,
// the warm-up, how often each level was there, the signals, and what the orders did, with the
// model's limits. `full`: its figures in points with 17 significant digits, which read back as the
// same double, instead of one decimal.
void WriteSummary(std::ostream& out, const ReplayResult& result, const Settings& settings,
                  const ReplayOptions& options, bool full = false);

}  // namespace Replay
