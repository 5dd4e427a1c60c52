#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/layout.h"
#include "history.h"
#include "report.h"
#include "sample_trading.h"
#include "setting_terms.h"
#include "trades.h"

namespace Replay {

using namespace Engine;
namespace RequestKind = Trading::RequestKind;

namespace {

std::string Fixed(double v, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// What orders wait for, and how many bars that took.
void WriteWarmUp(std::ostream& out, const SummaryFigures& figures, const OrderGate& gate) {
  std::vector<std::string> waits = {"status " + std::to_string(Status::kOk)};
  if (gate.Bars() > 1) {
    waits.push_back(
        "a chart of the " + std::to_string(gate.Bars()) + " bars that the levels need (" +
        (gate.completedBars + 1 >= gate.lines.bars
             ? "the " + std::to_string(gate.completedBars) +
                   " completed bars that the channel and the exit method scan, and the forming bar"
             : gate.lines.what + ": its period and the forming bar") +
        ")");
  }
  if (gate.breakoutLevels) waits.push_back("the breakout levels");
  if (gate.rsi0Levels) waits.push_back("the levels of RSI line 0");
  out << "warm-up: ";
  if (static_cast<std::size_t>(figures.warmUpBars) == figures.bars) {
    out << "all " << Count(static_cast<long long>(figures.bars), "bar") << ", no order could open";
  } else {
    out << Count(figures.warmUpBars, "bar") << " before the first order could open";
  }
  out << "; orders wait for ";
  for (std::size_t i = 0; i < waits.size(); ++i) {
    out << (i == 0 ? "" : i + 1 == waits.size() ? " and " : ", ") << waits[i];
  }
  out << '\n';
}

// The chart the engine was attached to, and whether every line was computed from its oldest bar.
void WriteAttach(std::ostream& out, const SummaryFigures& figures, const ReplayResult& result) {
  const LineNeed& need = result.attachNeed;
  const int bar = figures.attachBar;
  out << "attach: the chart held " << figures.attachChart
      << (figures.attachChart == 1 ? " bar" : " bars") << " when the engine was attached (bar "
      << bar << ", " << FormatTime(result.bars[static_cast<std::size_t>(bar)].bar.time)
      << (bar > 0 ? "; the rows before it hold the lines that call computed)" : ")");
  if (need.what.empty()) {
    out << '\n';
  } else if (figures.attachChart >= need.bars) {
    out << ": every line computed from the oldest bar (" << need.what << " needs " << need.bars
        << ")\n";
  } else {
    out << ": fewer than the " << need.bars << " that " << need.what
        << " needs: a line is computed once the chart passes its period, from there on, not from "
           "the oldest bar\n";
  }
}

// How often each level was there: a level that never appears is switched off by the settings.
void WriteLevelShares(std::ostream& out, const SummaryFigures& figures) {
  const auto share = [&](int i) {
    return Fixed(figures.levelShares[static_cast<std::size_t>(i)], 0) + "%";
  };
  out << "bars with levels: bands line 0 " << share(0) << ", line 1 " << share(1)
      << "; RSI levels line 0 " << share(2) << ", line 1 " << share(3) << "; limit " << share(4)
      << "; breakout " << share(5) << '\n';
}

void WriteOrders(std::ostream& out, const SummaryFigures& figures, const ReplayOptions& options,
                 const Settings& settings, bool full) {
  // Figures in points: one decimal, or 17 significant digits.
  const auto points = [full](double v, int decimals = 1) {
    if (!full) return Fixed(v, decimals);
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return std::string(text);
  };
  const auto signed_ = [&](double v) { return (v >= 0 ? "+" : "") + points(v); };
  TradingPolicy policy;
  policy.maxPositions = options.maxOrders;
  policy.distanceScale = std::max(1, settings.symbolInts[SymbolInts::kDistanceScale]);
  out << "policy: " << DescribePolicy(policy) << '\n';
  const auto& r = figures.requests;
  out << "trade requests: " << r[RequestKind::kSend] << " sent, " << r[RequestKind::kModify]
      << " modified, " << r[RequestKind::kDelete] << " deleted, " << r[RequestKind::kClose]
      << " closed\n";
  const TradeStats& s = figures.trades;
  out << "orders (at most " << options.maxOrders << " open per side): " << s.opened << " filled, "
      << s.atExitLevel << " closed at their exit level, " << s.atStop << " at their stop loss, "
      << s.stillOpen << " open at the end\n";
  if (s.closed > 0) {
    const double factor = s.ProfitFactor();
    out << "closed orders, in points: net " << signed_(s.net) << " (" << signed_(s.net / s.closed)
        << " per order), largest drawdown " << points(s.largestDrawdown) << "\n  won " << s.won
        << " of " << s.closed << " (" << points(s.WinRate()) << "%), average win "
        << signed_(s.AverageWin()) << ", average loss " << signed_(s.AverageLoss())
        << ", profit factor "
        << (std::isnan(factor)   ? "none"
            : std::isinf(factor) ? "no loss"
                                 : points(factor, 2))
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
    out << "terminal chart: the newest " << Count(options.maxBars, "bar")
        << " at most (Max bars in chart); the engine was given " << result.largestChart
        << " at most\n";
  }
  if (options.backfillBars > 0) {
    out << "backfill: the oldest " << Count(options.backfillBars, "bar")
        << " of the history appear on " << at(BackfillBar(options)) << " of the run\n";
  }
  const std::size_t restarts = result.loads.empty() ? 0 : result.loads.size() - 1;
  if (options.maxBars == 0 && options.backfillBars == 0 && restarts == 0) return;
  out << "engine restarts: " << restarts;
  if (restarts == 0) {
    out << " (the history was loaded once, at the attach)\n";
    return;
  }
  out << " (the history loaded from scratch, the engine's work and levels zeroed):";
  for (std::size_t i = 1; i < result.loads.size(); ++i) {
    const HistoryLoad& load = result.loads[i];
    out << (i == 1 ? " " : "; ") << at(load.bar) << " tick " << load.tick << ", "
        << Count(load.chartBars, "bar") << " on the chart";
  }
  out << '\n';
}

}  // namespace

SummaryFigures Summarise(const ReplayResult& result, const Settings& settings,
                         std::vector<EquityPoint>* curve) {
  SummaryFigures f;
  const auto& bars = result.bars;
  f.bars = bars.size();
  if (!bars.empty()) {
    f.firstTime = bars.front().bar.time;
    f.lastTime = bars.back().bar.time;
  }
  f.ticks = result.ticks;
  f.callsByMode = result.callsByMode;
  f.shortHistoryBars = result.shortHistoryBars;
  f.warmUpBars = result.warmUpBars;
  f.attachBar = result.attachBar;
  f.attachChart = result.attachChart;
  f.restarts = result.loads.empty() ? 0 : static_cast<int>(result.loads.size()) - 1;
  const int shareColumns[6] = {Column::kBand0Lower, Column::kBand1Lower, Column::kRsi0Lower,
                               Column::kRsi1Lower,  Column::kLimitLower, Column::kBreakoutUpper};
  for (std::size_t i = 0; i < 6 && !bars.empty(); ++i) {
    std::size_t n = 0;
    for (const BarRecord& r : bars) n += IsLevel(r.Level(shareColumns[i])) ? 1 : 0;
    f.levelShares[i] = 100.0 * static_cast<double>(n) / static_cast<double>(bars.size());
  }
  f.buySignalBars = result.buySignalBars;
  f.sellSignalBars = result.sellSignalBars;
  f.requests = result.requests;
  f.trades = ComputeTradeStats(result.trades, settings.PointSize(), curve);
  return f;
}

void WriteSummary(std::ostream& out, const ReplayResult& result, const Settings& settings,
                  const ReplayOptions& options, bool full) {
  const SummaryFigures f = Summarise(result, settings);
  out << "replay: " << Count(static_cast<long long>(f.bars), "bar") << " from "
      << FormatTime(f.firstTime) << " to " << FormatTime(f.lastTime) << ", "
      << Count(options.ticksPerBar, "tick") << " per bar (" << Count(f.ticks, "tick") << ")\n";
  out << "engine calls: mode 0 " << f.callsByMode[0] << ", mode 1 " << f.callsByMode[1]
      << ", mode 2 " << f.callsByMode[2] << ", mode 3 " << f.callsByMode[3] << '\n';
  WriteAttach(out, f, result);
  WriteChart(out, result, options);
  if (f.shortHistoryBars > 0) {
    out << "short history (status " << Status::kShortHistory
        << "): " << Count(f.shortHistoryBars, "bar") << " at the start\n";
  }
  WriteWarmUp(out, f, result.gate);
  WriteLevelShares(out, f);
  out << "signals: buy on " << Count(f.buySignalBars, "bar") << ", sell on "
      << Count(f.sellSignalBars, "bar") << '\n';
  WriteOrders(out, f, options, settings, full);
}

}  // namespace Replay
