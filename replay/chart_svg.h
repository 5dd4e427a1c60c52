// The replay's chart: a standalone SVG of the newest bars.
#pragma once

#include <ostream>
#include <string>

#include "settings.h"
#include "simulate.h"

namespace Replay {

struct ChartOptions {
  std::string title;
  int lastBars = 300;  // the chart shows the newest bars only, at most kMaxChartBars
  int digits = 5;
};

// A standalone SVG. Above: the settings as sentences. The price panel: candles, both
// moving-average lines with their bands, the RSI price levels, the limit levels and the breakout
// channel, the pending prices of both sides per bar, each order's exit level per bar while it is
// open with a mark where it opens and where it closes (won or lost), and the buy and sell
// signals. A level beyond the panel leaves a mark at the edge. Below: both RSI lines with their
// thresholds. Each panel has a legend of its series. Throws InputError when more than
// kMaxChartBars bars are asked for.
void WriteChartSvg(std::ostream& out, const ReplayResult& result, const Settings& settings,
                   const ChartOptions& options);

}  // namespace Replay
