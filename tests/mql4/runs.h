// The translated sample programs run on the terminal model over scripted charts: the sample
// history growing tick by tick, a capped chart that slides, a chart whose older history loads in
// the middle of the run, one that loses its connection and reconnects, and one whose timeframe
// changes. Each run checks, after attach and after every tick, what the issue of the programs
// asks: the indicator's every buffer value against the replay's level table, the expert's engine
// answers against the same table and its trading against the trade server's rules.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "terminal/terminal.h"

// The translated programs' factories (C linkage: found by name in a shared object too).
extern "C" std::unique_ptr<Mql4::Program> MakeValdremSample(const Mql4::Setup& setup);
extern "C" std::unique_ptr<Mql4::Program> MakeValdremLevels(const Mql4::Setup& setup);

namespace Mql4Test {

inline constexpr int kSpreadPoints = 10;

// A chart's life: the history's bars [first, start) on it when the program is attached, then
// ticks of bars start to end - 1.
struct Script {
  std::string name;
  int maxBarsInChart = 100000;
  std::size_t first = 0;
  std::size_t start = 1000;
  std::size_t end = 6000;
  int ticksPerBar = 2;
  std::size_t loadOlderAt = 0;   // bar at which the bars before `first` load under the chart
  std::size_t disconnectAt = 0;  // bar after whose first tick the connection is lost ...
  std::size_t reconnectAt = 0;   // ... and the bar whose ticks come after the reconnect
  std::size_t timeframeAt = 0;   // bar after which the chart changes to H4
  int programMaxBars = 0;        // the program's own InpMaxBars
};

// The four charts of the runs.
std::vector<Script> Scripts();

// What a run of the indicator found.
struct IndicatorFigures {
  long long ticks = 0;
  long long checks = 0;       // times every buffer of every bar was compared (attach, ticks)
  long long values = 0;       // buffer values compared
  long long levelValues = 0;  // of them, values with a level (not EMPTY_VALUE)
  long long differences = 0;
  long long restarts = 0;  // calls with prev_calculated 0 after the attach
  std::string firstDifference;
  std::vector<std::string> errors;  // journal lines of critical errors
};
IndicatorFigures RunIndicator(const Script& script, Mql4::Factory indicator = &MakeValdremLevels);

// What the expert's comment shows after a tick that reached its mode-2 calls, made from what the
// tick's calls answered: the bar count and levels of mode 0, the signals of mode 1, the prices of
// mode 2, the exit level of each open position (mode 3, in the order of the planner's last order
// block) and the planner's counters. Fed with the expert's library calls.
class CommentCheck {
 public:
  void Observe(const Mql4::ImportCall& call);
  // After a tick: nothing when the tick ended before its prices; else "" when the chart's comment
  // is the one expected, or the comment and the text expected.
  std::optional<std::string> Check(const Mql4::Chart& chart, bool trade);

 private:
  int m_count = 0;
  const double* m_breakout = nullptr;
  const double* m_bands = nullptr;
  const double* m_rsi = nullptr;
  const int* m_state = nullptr;
  bool m_signal[2] = {false, false};
  double m_pending[2] = {0.0, 0.0};
  bool m_priced[2] = {false, false};
  std::vector<double> m_orders;  // the last order block the planner was given
  std::map<std::tuple<int, double, int>, int> m_points;  // side, open price, open time -> points
};

// What a run of the expert advisor with Trade on found.
struct ExpertFigures {
  long long ticks = 0;
  long long engineChecks = 0;  // dllMF answers compared with the replay's
  long long engineDifferences = 0;
  std::string firstDifference;
  long long exitCalls = 0;             // mode-3 calls
  long long positionsWithoutExit = 0;  // ticks on which an open position got no mode-3 call
  long long wrongOrderRows = 0;        // mode-3 calls whose order row is no open position's
  int requests = 0;
  int sends = 0;
  int fills = 0;
  std::map<int, int> rejects;
  int invalidRejects = 0;
  int maxPositionsPerSide = 0;
  int maxPendingPerSide = 0;
  long long ticksWithPositionWithoutStop = 0;
  int stopsAgainst = 0;
  long long ticksWithBothSides = 0;
  std::map<std::string, int> messages;  // journal text -> count (request failures left out)
  long long commentChecks = 0;          // ticks whose comment was compared
  long long staleComments = 0;          // of them, ticks whose comment was not the expected
  std::string firstStaleComment;
  int failureLines = 0;
  std::vector<std::string> errors;
};
ExpertFigures RunExpert(const Script& script, Mql4::Factory expert = &MakeValdremSample);

}  // namespace Mql4Test
