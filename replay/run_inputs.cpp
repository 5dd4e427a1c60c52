#include "run_inputs.h"

#include <algorithm>

#include "setting_terms.h"

namespace Replay {

void CheckChartOptions(const ReplayOptions& options, const Settings& settings,
                       std::size_t historyBars) {
  const ChartNeed need = SmallestChart(settings);
  if (options.maxBars > 0 && options.maxBars < need.bars) {
    throw InputError("--max-bars " + std::to_string(options.maxBars) +
                     ": the chart must hold at least " + Count(need.bars, "bar") +
                     " for these settings (" + need.what +
                     "); on a shorter chart the engine's levels are not those of the whole "
                     "history");
  }
  const std::size_t replayed =
      historyBars -
      std::min<std::size_t>(historyBars, static_cast<std::size_t>(options.backfillBars));
  if (static_cast<std::size_t>(options.attachBars) > replayed) {
    throw InputError("--attach-bars " + std::to_string(options.attachBars) + ": the run has " +
                     Count(static_cast<long long>(replayed), "bar") + " to put on the chart");
  }
  const std::size_t backfilled = static_cast<std::size_t>(options.backfillBars) +
                                 static_cast<std::size_t>(options.backfillAfter);
  if (options.backfillBars > 0 && backfilled >= historyBars) {
    throw InputError("--backfill " + std::to_string(options.backfillBars) + ":" +
                     std::to_string(options.backfillAfter) + ": the history has " +
                     Count(static_cast<long long>(historyBars), "bar") +
                     ": the older bars must appear on one of them (N + M below " +
                     std::to_string(historyBars) + ")");
  }
}

CheckedSettings ReadRunSettings(std::istream& in, const std::string& source,
                                const std::vector<RateInfo>& history) {
  CheckedSettings checked;
  checked.settings = ReadSettings(in, source);
  checked.warnings = CheckSettings(checked.settings, &history);
  return checked;
}

}  // namespace Replay
