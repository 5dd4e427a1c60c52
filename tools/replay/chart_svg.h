// The replay's chart: a standalone SVG of the newest bars.
#pragma once

#include <ostream>
#include <string>

#include "settings.h"
#include "simulate.h"

namespace Replay {

struct ChartOptions {
  std::string title;
  int lastBars = 300;  // the chart shows the newest bars only
  int digits = 5;
};

// A standalone SVG: candles, the band levels of both lines, the RSI price levels, the limit and
// breakout levels, the buy and sell signals and the replay's orders; below, both RSI lines with
// their thresholds.
void WriteChartSvg(std::ostream& out, const ReplayResult& result, const Settings& settings,
                   const ChartOptions& options);

}  // namespace Replay
