// The engine driven as a terminal drives it: tick by tick over a bar history, with a few open
// orders.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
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
  // The bars of the run on the chart when the engine is attached, as an expert advisor is attached
  // to a chart that already holds its history: the first tick the engine sees is the first tick of
  // the run's bar attachBars - 1, with the bars before it complete (the newest maxBars of them at
  // most, and the backfilled bars with them once they have appeared). 0: AttachBars(settings),
  // the fewest bars on which every line is first computed from the oldest bar. 1: the chart grows
  // from the run's first bar, tick by tick.
  int attachBars = 0;
  // The caller protocol's export that the engine follows the chart through on every tick, so that
  // its bars and markers follow the chart whatever it does (grows, slides under a cap, gets older
  // bars loaded): this engine's VrSyncRates unless another is given.
  Sync::Follower<RateInfo>::Function sync = nullptr;
};

// The largest number an option of a run takes.
inline constexpr int kMaxOptionValue = 1000000;

// The run's bar (counted from the first bar replayed) whose first tick the older bars are loaded
// on, or -1 without a backfill.
int BackfillBar(const ReplayOptions& options);

// The bars a chart must hold at the engine's first mode-0 call for every line to be computed from
// the oldest bar on that call, and the setting that asks for them: a line's period and one bar
// (line 1's period 0 is 8), for each moving-average line that is on and each RSI line with a
// period and a threshold above 0. On fewer bars the engine notes the line as processed up to the
// chart's newest bar without computing it, and once the chart passes the period the line goes on
// from that point instead of the oldest bar. A line that needs more than `historyBars` bars is
// never computed on such a history and is left out. 1 when no line counts.
struct LineNeed {
  int bars = 1;
  std::string what;  // "line1Period = 50", or "" when no line counts
};
LineNeed AttachNeed(const Settings& settings,
                    std::size_t historyBars = std::numeric_limits<std::size_t>::max());

// The bars of the run on the chart at the attach for these options and settings: attachBars, or
// AttachNeed(settings, bars replayed) for 0; at most the bars replayed.
int AttachBars(const ReplayOptions& options, const Settings& settings, std::size_t historyBars);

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
  // (status, lines and levels) and mode-2 answers, 0.0 where an answer is no price by
  // Engine::IsPrice against the bar's close (as VrReplay writes the table).
  std::array<double, Engine::Column::kCount> levels{};
  bool buySignal = false;  // mode 1 answered 1.0 on one of the bar's ticks
  bool sellSignal = false;
  std::vector<OrderExit> exits;  // mode 3 for each order open at the last tick
  bool warmUp = false;           // no tick of this bar or an earlier one could open an order
  // False for a bar before the attach: the engine was called on none of its ticks. Its row holds
  // the values that the attach call computed for it (the lines and the RSI lines at its shift),
  // and no status, level, pending price, signal or order.
  bool attached = true;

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

// When orders may open: on a tick at which the engine reports a full history (status 0), the chart
// holds the bars that the levels need and the levels that an order's exit level reads are there.
struct OrderGate {
  int completedBars = 0;        // bars that the breakout channel and the exit method scan
  LineNeed lines;               // the bars on which every line that is on has a value
  bool breakoutLevels = false;  // breakoutBars > 0: the exit level is bounded by the channel
  bool rsi0Levels = false;      // RSI line 0 on: the exit level is bounded by its levels
  // The bars the chart must hold: the scanned bars and the forming one, and the lines' bars.
  int Bars() const { return std::max(completedBars + 1, lines.bars); }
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
  int warmUpBars = 0;   // bars before the first tick on which an order could open
  int attachBar = 0;    // the run's bar whose first tick was the engine's first call
  int attachChart = 0;  // bars on the chart on that tick
  LineNeed attachNeed;  // what the lines needed on the bars replayed (AttachNeed)
  OrderGate gate;       // when orders could open
  std::vector<HistoryLoad> loads;
  int largestChart = 0;  // the most bars the engine was given at once
};

// The gate of `settings` on a history of `historyBars` bars (AttachNeed's lines).
OrderGate GateOf(const Settings& settings,
                 std::size_t historyBars = std::numeric_limits<std::size_t>::max());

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
// they appear. The engine is attached on the first tick of the run's bar AttachBars() - 1, with
// the bars before it on the chart; from there on, on each of a bar's ticks the chart is brought
// in step with the engine through the caller protocol (options.sync), then: mode 0, mode 1 for
// the buy and the sell side, mode 2 for both sides, mode 3 for every open order; then orders are
// closed and opened. `progress` is called with the number of bars done. Throws InputError for a
// backfill that leaves no bar of the history to replay it on.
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
