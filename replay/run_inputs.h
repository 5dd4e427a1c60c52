// A run's settings read and checked as the replay tool checks them: against the engine, the
// history and the run's options.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "engine/rate_info.h"
#include "settings.h"
#include "simulate.h"

namespace Replay {

struct CheckedSettings {
  Settings settings;
  std::vector<Warning> warnings;  // values that select nothing: the run goes on
};

// Reads settings named `source` (ReadSettings) and checks them against the engine and `history`
// (CheckSettings). Throws InputError with the tool's message for settings that cannot run.
CheckedSettings ReadRunSettings(std::istream& in, const std::string& source,
                                const std::vector<RateInfo>& history);

// The chart's options against the settings and the history: a cap (maxBars) below what the
// settings read, an attach (attachBars) beyond the bars replayed, and a backfill that leaves no
// bar to load the older bars on. Throws InputError.
void CheckChartOptions(const ReplayOptions& options, const Settings& settings,
                       std::size_t historyBars);

}  // namespace Replay
