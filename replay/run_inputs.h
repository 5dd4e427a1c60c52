// A run's settings read and checked as the replay tool checks them: against the engine and the
// history (the run's options: CheckRunOptions in simulate.h).
#pragma once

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

}  // namespace Replay
