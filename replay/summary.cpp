/*
 * Writes the replay's plain-text summary. WriteSummary prints the run's size and engine call
 * counts, then the chart, backfill and restart lines, the short-history count, the warm-up, how
 * often each level was present, the signal counts and the order statistics, in that order. Each
 * helper in the anonymous namespace reads the finished ReplayResult and writes whole lines. The
 * order figures come from ComputeTradeStats over the trades at the settings' pointSize, so they
 * are in points.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/layout.h"
#include "history.h"
#include "report.h"
#include "sample_trading.h"
#include "trades.h"

namespace Replay {

using namespace Engine;
namespace RequestKind = Trading::RequestKind;

namespace {

// Rounds to `decimals` places with printf's fixed notation; for example, 12.36 gives "12.4", and
// with 0 decimals no point is printed.
std::string Fixed(double v, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// What orders wait for, and how many bars that took.
void WriteWarmUp(std::ostream& out, const ReplayResult& result, const Settings& settings) {
  // The gate is rebuilt from the settings by the same GateOf the replay used, so the listed waits
  // match what held orders back.
  const OrderGate gate = GateOf(settings);
  std::vector<std::string> waits = {"status " + std::to_string(Status::kOk)};
  if (gate.completedBars > 0) {
    waits.push_back("the " + std::to_string(gate.completedBars) +
                    " completed bars that the channel and the exit method scan");
  }
  if (gate.breakoutLevels) waits.push_back("the breakout levels");
  if (gate.rsi0Levels) waits.push_back("the levels of RSI line 0");
  const std::size_t bars = result.bars.size();
  out << "warm-up: ";
  // warmUpBars reaches the bar count only when no tick of the run ever passed the warm-up.
  if (static_cast<std::size_t>(result.warmUpBars) == bars) {
    out << "all " << bars << " bars, no order could open";
  } else {
    out << result.warmUpBars << " bars before the first order could open";
  }
  out << "; orders wait for ";
  // Joins the waits as "a", "a and b" or "a, b and c": commas between them, with "and" before the
  // last.
  for (std::size_t i = 0; i < waits.size(); ++i) {
    out << (i == 0 ? "" : i + 1 == waits.size() ? " and " : ", ") << waits[i];
  }
  out << '\n';
}

// How often each level was there: a level that never appears is switched off by the settings.
void WriteLevelShares(std::ostream& out, const ReplayResult& result) {
  // The percentage of recorded bars whose column holds a level; for example, 30 of 200 bars gives
  // "15%".
  const auto share = [&](int column) {
    std::size_t n = 0;
    for (const BarRecord& r : result.bars) n += IsLevel(r.Level(column)) ? 1 : 0;
    return Fixed(100.0 * static_cast<double>(n) / static_cast<double>(result.bars.size()), 0) + "%";
  };
  // One column of each pair stands for the pair: the lower band, RSI and limit levels, and the
  // upper breakout level.
  out << "bars with levels: bands line 0 " << share(Column::kBand0Lower) << ", line 1 "
      << share(Column::kBand1Lower) << "; RSI levels line 0 " << share(Column::kRsi0Lower)
      << ", line 1 " << share(Column::kRsi1Lower) << "; limit " << share(Column::kLimitLower)
      << "; breakout " << share(Column::kBreakoutUpper) << '\n';
}

// Zero and positive values get a "+" sign; negative ones keep the minus that Fixed writes.
std::string Signed(double v) { return (v >= 0 ? "+" : "") + Fixed(v); }

void WriteOrders(std::ostream& out, const TradeStats& s, const ReplayOptions& options,
                 const ReplayResult& result, const Settings& settings) {
  // This policy is built only to be described. It sets just the position cap and the distance
  // scale, which is raised to at least 1 in the same way PolicyOf does.
  TradingPolicy policy;
  policy.maxPositions = options.maxOrders;
  policy.distanceScale = std::max(1, settings.symbolInts[SymbolInts::kDistanceScale]);
  out << "policy: " << DescribePolicy(policy) << '\n';
  const auto& r = result.requests;
  out << "trade requests: " << r[RequestKind::kSend] << " sent, " << r[RequestKind::kModify]
      << " modified, " << r[RequestKind::kDelete] << " deleted, " << r[RequestKind::kClose]
      << " closed\n";
  out << "orders (at most " << options.maxOrders << " open per side): " << s.opened << " filled, "
      << s.atExitLevel << " closed at their exit level, " << s.atStop << " at their stop loss, "
      << s.stillOpen << " open at the end\n";
  // The per-order figures divide by the closed count, so they are printed only once some order has
  // closed.
  if (s.closed > 0) {
    const double factor = s.ProfitFactor();
    out << "closed orders, in points: net " << Signed(s.net) << " (" << Signed(s.net / s.closed)
        << " per order), largest drawdown " << Fixed(s.largestDrawdown) << "\n  won " << s.won
        << " of " << s.closed << " (" << Fixed(s.WinRate()) << "%), average win "
        << Signed(s.AverageWin()) << ", average loss " << Signed(s.AverageLoss())
        << ", profit factor "
        << (std::isnan(factor)   ? "none"
            : std::isinf(factor) ? "no loss"
                                 : Fixed(factor, 2))
        << '\n';
  }
  out << "model: limit orders fill where the price (Ask for a buy, spreadPoints above the "
         "price) reaches them and close at their take profit or stop loss; no slippage, "
         "commission or money management: a view of the levels at work, not a backtest\n";
}

// The chart the engine followed, when it was not the whole history growing bar by bar: the cap,
// the backfill, and every tick on which the history was loaded from scratch after the first.
void WriteChart(std::ostream& out, const ReplayResult& result, const ReplayOptions& options) {
  const auto at = [&](int bar) {
    return "bar " + std::to_string(bar) + " (" +
           FormatTime(result.bars[static_cast<std::size_t>(bar)].bar.time) + ")";
  };
  if (options.maxBars > 0) {
    out << "terminal chart: the newest " << options.maxBars
        << " bars at most (Max bars in chart); the engine was given " << result.largestChart
        << " at most\n";
  }
  if (options.backfillBars > 0) {
    out << "backfill: the oldest " << options.backfillBars << " bars of the history appear on "
        << at(BackfillBar(options)) << " of the run\n";
  }
  // The first load is the first tick's own load, so only the later ones count as restarts; for
  // example, 3 loads give 2.
  const std::size_t restarts = result.loads.empty() ? 0 : result.loads.size() - 1;
  // With no cap, no backfill and no restart, the run was the whole history growing bar by bar, and
  // nothing more is written.
  if (options.maxBars == 0 && options.backfillBars == 0 && restarts == 0) return;
  out << "engine restarts: " << restarts;
  if (restarts == 0) {
    out << " (the history was loaded once, on the first tick)\n";
    return;
  }
  out << " (the history loaded from scratch, the engine's work and levels zeroed):";
  // Starts at 1 to skip the initial load.
  for (std::size_t i = 1; i < result.loads.size(); ++i) {
    const HistoryLoad& load = result.loads[i];
    out << (i == 1 ? " " : "; ") << at(load.bar) << " tick " << load.tick << ", " << load.chartBars
        << " bars on the chart";
  }
  out << '\n';
}

}  // namespace

void WriteSummary(std::ostream& out, const ReplayResult& result, const Settings& settings,
                  const ReplayOptions& options) {
  const auto& bars = result.bars;
  // front() and back() need at least one replayed bar.
  out << "replay: " << bars.size() << " bars from " << FormatTime(bars.front().bar.time) << " to "
      << FormatTime(bars.back().bar.time) << ", " << options.ticksPerBar << " ticks per bar ("
      << result.ticks << " ticks)\n";
  out << "engine calls: mode 0 " << result.callsByMode[0] << ", mode 1 " << result.callsByMode[1]
      << ", mode 2 " << result.callsByMode[2] << ", mode 3 " << result.callsByMode[3] << '\n';
  WriteChart(out, result, options);
  if (result.shortHistoryBars > 0) {
    out << "short history (status " << Status::kShortHistory << "): " << result.shortHistoryBars
        << " bars at the start\n";
  }
  WriteWarmUp(out, result, settings);
  WriteLevelShares(out, result);
  out << "signals: buy on " << result.buySignalBars << " bars, sell on " << result.sellSignalBars
      << " bars\n";
  WriteOrders(out, ComputeTradeStats(result.trades, settings.PointSize()), options, result,
              settings);
}

}  // namespace Replay
