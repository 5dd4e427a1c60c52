// The settings of a test caller of dllMF, written by one helper for every test folder and the
// benchmarks: into the caller's blocks, or as the `name = value` text that the replay reads.
#pragma once

#include <string>

#include "caller/caller_blocks.h"
#include "engine/layout.h"

namespace TestData {

// Every setting a test caller gives, by the names of layout.h. Typical() holds the values of the
// engine's typical caller; a test starts from it and changes what it is about.
struct CallerSettings {
  struct Line {
    int period, method, price, lowerDistance, upperDistance;
  };
  struct Rsi {
    int period, price, threshold;
  };
  Line lines[Engine::Layout::kLineCount];
  Rsi rsi[Engine::Layout::kLineCount];
  int limitLowBars, limitHighBars, breakoutBars, breakoutBarsAlt, breakoutAltMinutes;
  int limitOffset, breakoutOffset, levelShift;  // replicated
  int buyEntryPoints, sellEntryPoints, buyEntryPointsAlt, sellEntryPointsAlt;
  int buyLimitOffset, sellLimitOffset;
  // The exit method and its slot of the method rows.
  int exitMethod, methodBars, methodPercent, methodFixed;
  int exitMinPoints, exitMaxPoints, exitMinAdjust, exitMaxAdjust;
  int exitAddExtra;
  int ageLevels;
  int ageMinutes[Engine::Ladder::kAgeLevelCount], ageDistance[Engine::Ladder::kAgeLevelCount];
  int regimeLevels;
  int regimeMinutes[Engine::Ladder::kRegimeLevelCount];
  int regimeDistance[Engine::Ladder::kRegimeLevelCount];
  // The symbol's row.
  int regimeFlag, distanceScale, exitExtraPoints, spreadPoints;
  double pointSize;
};

// Both moving-average lines (EMA 21 on the close, LWMA 34 on the typical price), both RSI lines
// (14 on the close, 21 on the weighted price, thresholds 30 and 25), a 20-bar channel (10 bars
// once the regime is 120 minutes old), limit levels over 12 and 15 bars, exit method 3 over 24
// bars with both ladders and the extra points, a five-digit symbol in a regime with distance units
// of 10 points and a spread of 12 points.
CallerSettings Typical();

// The same with every setting 0 (off) but the symbol's: distance units of 10 points, points of
// 0.00001.
CallerSettings AllOff();

// Writes `s` into the settings block of `blocks` (a view of the caller's blocks; replicated
// settings in all nine copies) and into row `symbolRow` of the per-symbol tables. Order rows,
// clocks and prices are the caller's.
void Apply(const CallerSettings& s, Engine::CallerBlocks blocks, int symbolRow = 0);

// `s` as the lines of a settings file of the replay, one `name = value` line per setting.
std::string SettingsText(const CallerSettings& s);

}  // namespace TestData
