// What the replay's two charts (the SVG and the interactive HTML page) have in common: the series
// with their names and colours, the settings read as sentences, round axis values.
#pragma once

#include <string>
#include <vector>

#include "settings.h"
#include "simulate.h"

namespace Replay {

// The most bars the SVG chart draws: about one pixel per bar. The HTML chart shows any number.
inline constexpr int kMaxChartBars = 2000;

// A drawn series. `key` names it in both charts (the SVG's data-series, the page's layers).
struct ChartSeries {
  const char* key;
  const char* label;
  const char* colour;
};

// The series of the price panel and of the RSI panel, in legend order.
const std::vector<ChartSeries>& PriceSeries();
const std::vector<ChartSeries>& RsiSeries();
const ChartSeries& FindSeries(const std::string& key);

// One line of the settings caption: what a group of settings does, and the names it reads.
struct CaptionLine {
  std::string text;   // "Line 0: exponential average of the close over 20 bars, ..."
  std::string names;  // "line0Method 1, line0Price 0, line0Period 20, ..."
};

// The settings that shape what the chart shows, as sentences. Codes without a meaning say so.
std::vector<CaptionLine> DescribeSettings(const Settings& settings);

// The levels of RSI line k's threshold on the RSI panel: T and 100 - T; none while the threshold
// gives the line no price levels (0 or less) or has no meaning (100 or more).
std::vector<int> RsiThresholds(const Settings& settings, int k);

// A round step for an axis over `span` with about `ticks` steps: 1, 2 or 5 times a power of ten.
double RoundStep(double span, int ticks);

// Decimals that show every multiple of a round step exactly (0.0005 -> 4, 20 -> 0).
int StepDecimals(double step);

// Whether a closed order won: it closed beyond its open price on its side.
bool TradeWon(const Trade& trade, double closePrice);

// "%.*f"; "nan" for a value that is not finite.
std::string FormatFixed(double v, int decimals);

}  // namespace Replay
