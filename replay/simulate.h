// The engine driven as a terminal drives it: tick by tick over a bar history, with a few open
// orders.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/level_table.h"
#include "engine/rate_info.h"
#include "settings.h"
#include "sync/follower.h"

namespace Replay {

struct ReplayOptions {
  int ticksPerBar = 4;  // ticks per bar: the close moves from the open through the range
  int maxOrders = 1;    // open positions per side at most (the sample's default)
  // The terminal's "Max bars in chart": the chart holds the newest maxBars bars at most (0: all).
  int maxBars = 0;
  // Older bars loaded in the middle of the run, as a terminal backfills its history: the oldest
  // backfillBars bars of the history are not on the chart at first (the run starts after them),
  // and they appear on the first tick of the run's bar backfillAfter (counted from 0, as the
  // table's rows). 0 backfillBars: the whole history is there from the start.
  int backfillBars = 0;
  int backfillAfter = 0;
  // The caller protocol's export that the engine follows the chart through on every tick, so that
  // its bars and markers follow the chart whatever it does (grows, slides under a cap, gets older
  // bars loaded): this engine's VrSyncRates unless another is given.
  Sync::Follower<RateInfo>::Function sync = nullptr;
};

// The run's bar (counted from the first bar replayed) whose first tick the older bars are loaded
// on, or -1 without a backfill.
int BackfillBar(const ReplayOptions& options);

enum class CloseReason {
  kOpen,       // still open at the end of the history
  kExitLevel,  // closed at its take profit: the exit level that mode 3 gave it
  kStop,       // closed at its stop loss: the protective stop, or the exit level passed
};

// "open", "exit", "stop".
const char* CloseReasonName(CloseReason reason);

// A position of the replay: a limit order of the sample's trading (the trade planner at the
// mode-2 price, once the engine is past its warm-up, see OrderGate) that the price filled. It
// closes at its take profit (the exit level of mode 3) or at its stop loss.
struct Trade {
  int id = 0;
  int side = 0;  // 0 buy, 1 sell
  int openBar = 0;
  std::int32_t openTime = 0;
  double openPrice = 0.0;
  int closeBar = -1;  // -1 while open
  double closePrice = 0.0;
  bool closedAtExit = false;   // closed at its take profit or stop loss
  std::int32_t closeTime = 0;  // the time of the closing tick
  CloseReason closeReason = CloseReason::kOpen;
};

// The result of a closed trade in points, positive when it won.
double TradePoints(const Trade& trade, double pointSize);

struct OrderExit {
  int id = 0;
  int side = 0;
  double exitLevel = 0.0;
  int exitPoints = 0;
};

// A level or price that exists: above 0 and finite (0.0 means no level).
bool IsLevel(double v);

// The state after the last tick of a bar, and what happened during its ticks.
struct BarRecord {
  RateInfo bar{};
  // The engine's level table for the bar (engine/level_table.h): its last tick's mode-0 call
  // (status, lines and levels) and mode-2 answers (as the engine gave them, prices or not).
  std::array<double, Engine::Column::kCount> levels{};
  bool buySignal = false;  // mode 1 answered 1.0 on one of the bar's ticks
  bool sellSignal = false;
  std::vector<OrderExit> exits;  // mode 3 for each order open at the last tick
  bool warmUp = false;           // no tick of this bar or an earlier one could open an order

  double Level(int column) const { return levels[static_cast<std::size_t>(column)]; }
  int Status() const { return static_cast<int>(Level(Engine::Column::kStatus)); }
};

// A tick on which the caller protocol loaded the chart's history from scratch, with the engine's
// work and levels zeroed: the first tick of the run, and every change of the history that is not
// a new bar or a slide (older bars loaded, for example).
struct HistoryLoad {
  int bar = 0;        // the run's bar, counted from the first bar replayed
  int tick = 0;       // the tick of the bar, from 0
  int chartBars = 0;  // bars on the chart then
};

struct ReplayResult {
  std::vector<BarRecord> bars;  // one per bar replayed: the history after options.backfillBars
  std::vector<Trade> trades;
  std::array<long long, 4> callsByMode{};
  std::array<long long, 5> requests{};  // the trade planner's requests, by RequestKind
  long long ticks = 0;
  int shortHistoryBars = 0;  // bars replayed while the history was shorter than 30 bars
  int buySignalBars = 0;
  int sellSignalBars = 0;
  int warmUpBars = 0;  // bars before the first tick on which an order could open
  std::vector<HistoryLoad> loads;
  int largestChart = 0;  // the most bars the engine was given at once
};

// When orders may open: on a tick at which the engine reports a full history (status 0) and the
// levels that an order's exit level reads are all there.
struct OrderGate {
  int completedBars = 0;        // bars that the breakout channel and the exit method scan
  bool breakoutLevels = false;  // breakoutBars > 0: the exit level is bounded by the channel
  bool rsi0Levels = false;      // RSI line 0 on: the exit level is bounded by its levels
};
OrderGate GateOf(const Settings& settings);

// The fewest bars a capped chart (ReplayOptions::maxBars) must hold for the engine to give, bar
// by bar, the levels of an uncapped one, and the setting that asks for them: the caller
// protocol's rule (sync/chart_need.h) for a tick that brings one bar, as the replay's ticks do.
struct ChartNeed {
  int bars = 0;
  std::string what;  // "line1Period = 50: ...", or why the engine needs 30 bars
};
ChartNeed SmallestChart(const Settings& settings);

// Replays `history` (oldest first) bar by bar, as the terminal's chart shows it: the completed
// bars and the forming one, at most options.maxBars of them, without the backfilled bars until
// they appear. On each of a bar's ticks the chart is brought in step with the engine through the
// caller protocol (options.sync), then: mode 0, mode 1 for the buy and the
// sell side, mode 2 for both sides, mode 3 for every open order; then orders are closed and
// opened. `progress` is called with the number of bars done. Throws InputError for a backfill that
// leaves no bar of the history to replay it on.
ReplayResult Run(const std::vector<RateInfo>& history, const Settings& settings,
                 const ReplayOptions& options,
                 const std::function<void(std::size_t done)>& progress = {});

// One tick of a forming bar: its price (the bar's close so far) and the bar's range so far.
struct Tick {
  double price;
  double low;
  double high;
};

// The ticks of a bar along the path open, low, high, close of a rising bar (open, high, low, close
// of a falling one). With four ticks or more the corners are ticks and the others lie between
// them; two or three are spaced evenly along the path; one tick is the close alone. The last tick
// is always the close with the bar's full range.
std::vector<Tick> Ticks(const RateInfo& bar, int count);

}  // namespace Replay
