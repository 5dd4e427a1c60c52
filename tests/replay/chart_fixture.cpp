// Writes the charts of a small made-up run, the same on every machine, for the chart tests:
//
//   chart_fixture CHART.svg CHART.html
//
// 120 hourly bars from 2023.01.02 00:00 swinging around 1.1000. Every series has values: line 0
// and its bands from bar 20, line 1 and its bands from bar 50; RSI 0 price levels 25 points around
// the close, RSI 1 price levels 300 points away (far beyond the price panel at both edges) from
// bar 21; limit levels and pending prices from bar 24 (before that the pending prices are the
// small values of a side without levels); the breakout channel from bar 48. Orders: 1 buys at bar
// 40 and closes at its exit level at bar 52 (won); 2 sells at bar 60 and is closed after 15 bars
// at a loss at bar 75; 3 buys at bar 85 and is still open at the end.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "chart_html.h"
#include "chart_svg.h"
#include "engine/level_table.h"
#include "settings.h"
#include "simulate.h"

namespace {

constexpr int kBars = 120;
constexpr std::int32_t kStart = 1672617600;  // 2023.01.02 00:00

double Round5(double v) { return std::round(v * 1e5) / 1e5; }

double Close(int i) {
  return Round5(1.1 + 0.0040 * std::sin(i / 10.0) + 0.0008 * std::sin(i * 1.7));
}

Replay::ReplayResult MakeRun() {
  using Replay::BarRecord;
  namespace Column = Engine::Column;
  Replay::ReplayResult run;
  for (int i = 0; i < kBars; ++i) {
    BarRecord r;
    const double open = i == 0 ? Close(0) - 0.0003 : Close(i - 1), close = Close(i);
    r.bar.time = kStart + 3600 * i;
    r.bar.open = open;
    r.bar.close = close;
    r.bar.high = Round5(std::max(open, close) + 0.0004 + 0.0002 * std::fabs(std::sin(i * 0.9)));
    r.bar.low = Round5(std::min(open, close) - 0.0004 - 0.0002 * std::fabs(std::cos(i * 1.3)));
    r.bar.volume = 100;
    auto& v = r.levels;
    v[Column::kStatus] = i < 29 ? 5001 : 0;
    if (i >= 20) {
      v[Column::kLine0] = Round5(1.1 + 0.0038 * std::sin((i - 3) / 10.0));
      v[Column::kBand0Lower] = v[Column::kLine0] - 0.0015;
      v[Column::kBand0Upper] = v[Column::kLine0] + 0.0015;
    }
    if (i >= 50) {
      v[Column::kLine1] = Round5(1.1 + 0.0033 * std::sin((i - 6) / 10.0));
      v[Column::kBand1Lower] = v[Column::kLine1] - 0.0030;
      v[Column::kBand1Upper] = v[Column::kLine1] + 0.0030;
    }
    v[Column::kRsi0] = 50 + 35 * std::sin(i / 8.0);
    v[Column::kRsi1] = 50 + 20 * std::sin(i / 8.0 + 1.5);
    if (i >= 21) {
      v[Column::kRsi0Lower] = close - 0.0025;
      v[Column::kRsi0Upper] = close + 0.0025;
      v[Column::kRsi1Lower] = close - 0.03;
      v[Column::kRsi1Upper] = close + 0.03;
    }
    if (i >= 24) {
      double lo = 10, hi = 0;
      for (int k = i - 24; k < i; ++k) {
        lo = std::min(lo, Close(k) - 0.0004);
        hi = std::max(hi, Close(k) + 0.0004);
      }
      v[Column::kLimitLower] = Round5(lo - 0.0002);
      v[Column::kLimitUpper] = Round5(hi + 0.0002);
      v[Column::kPendingBuy] = v[Column::kLimitLower] + 0.0006;
      v[Column::kPendingSell] = v[Column::kLimitUpper] + 0.0002;
    } else {
      v[Column::kPendingBuy] = -0.00012;  // no level on either side: the offsets alone
      v[Column::kPendingSell] = 0.0002;
    }
    if (i >= 48) {
      double lo = 10, hi = 0;
      for (int k = i - 48; k < i; ++k) {
        lo = std::min(lo, Close(k) - 0.0005);
        hi = std::max(hi, Close(k) + 0.0005);
      }
      v[Column::kBreakoutUpper] = Round5(hi);
      v[Column::kBreakoutLower] = Round5(lo);
    }
    r.buySignal = i == 40 || i == 85;
    r.sellSignal = i == 60;
    run.bars.push_back(r);
  }
  const auto trade = [&](int id, int side, int openBar, int closeBar, double closeShift,
                         double exitShift, bool atExit) {
    Replay::Trade t;
    t.id = id;
    t.side = side;
    t.openBar = openBar;
    t.openTime = kStart + 3600 * openBar;
    t.openPrice = Close(openBar);
    t.closeBar = closeBar;
    t.closePrice = closeBar < 0 ? 0.0 : t.openPrice + closeShift;
    t.closedAtExit = atExit;
    const int last = closeBar < 0 ? kBars - 1 : closeBar;
    for (int i = openBar; i <= last; ++i) {
      const double level = Round5(t.openPrice + exitShift - 0.00005 * (i - openBar));
      run.bars[i].exits.push_back(
          {id, side, level, static_cast<int>(std::lround(std::fabs(exitShift) * 1e5))});
    }
    run.trades.push_back(t);
  };
  trade(1, 0, 40, 52, 0.0020, 0.0026, true);
  trade(2, 1, 60, 75, 0.0010, -0.0025, false);
  trade(3, 0, 85, -1, 0.0, 0.0030, false);
  for (const BarRecord& r : run.bars) {
    run.shortHistoryBars += r.Status() == 5001 ? 1 : 0;
    run.buySignalBars += r.buySignal ? 1 : 0;
    run.sellSignalBars += r.sellSignal ? 1 : 0;
  }
  return run;
}

const char kSettings[] =
    "pointSize = 0.00001\ndistanceScale = 10\nspreadPoints = 8\n"
    "line0Period = 20\nline0Method = 1\nline0Price = 0\nline0LowerDistance = 15\n"
    "line0UpperDistance = 15\nline1Period = 50\nline1Method = 0\nline1Price = 5\n"
    "line1LowerDistance = 30\nline1UpperDistance = 30\nrsi0Period = 14\nrsi0Price = 0\n"
    "rsi0Threshold = 30\nrsi1Period = 21\nrsi1Price = 0\nrsi1Threshold = 25\n"
    "limitLowBars = 24\nlimitHighBars = 24\nlimitOffset = 2\nbreakoutBars = 48\n"
    "buyEntryPoints = 3\nsellEntryPoints = 3\nbuyLimitOffset = 2\nsellLimitOffset = 2\n"
    "exitMethod = 3\nmethodBars[3] = 24\nmethodPercent[3] = 60\nexitMinPoints = 15\n"
    "exitMaxPoints = 80\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: chart_fixture CHART.svg CHART.html\n";
    return 2;
  }
  try {
    std::istringstream text(kSettings);
    const Replay::Settings settings = Replay::ReadSettings(text, "fixture.settings");
    const Replay::ReplayResult run = MakeRun();
    std::ofstream svg(argv[1], std::ios::binary);
    Replay::WriteChartSvg(svg, run, settings, {"Chart fixture", kBars, 5});
    std::ofstream html(argv[2], std::ios::binary);
    Replay::WriteChartHtml(html, run, settings, {"Chart fixture", 5});
    svg.close();
    html.close();
    if (!svg || !html) throw std::runtime_error("cannot write the charts");
  } catch (const std::exception& e) {
    std::cerr << "chart_fixture: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
