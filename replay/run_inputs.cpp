/*
 * Reads settings from a stream, then checks them against the given history, returning the settings
 * together with the warnings found.
 */
#include "run_inputs.h"

namespace Replay {

CheckedSettings ReadRunSettings(std::istream& in, const std::string& source,
                                const std::vector<RateInfo>& history) {
  CheckedSettings checked;
  checked.settings = ReadSettings(in, source);
  checked.warnings = CheckSettings(checked.settings, &history);
  return checked;
}

}  // namespace Replay
