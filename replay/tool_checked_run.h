// A run of libvaldrem_tool.so's functions read and checked as valdrem_replay reads and checks its
// inputs: the options (VrToolRunOptions) with the command line's words, the settings text against
// the engine and the bars, the chart's options against the settings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rate_info.h"
#include "replay_error.h"
#include "run_inputs.h"
#include "simulate.h"
#include "tool_summary.h"

namespace Replay {

// The tool's defaults, with the caller's options where given.
inline ReplayOptions OptionsOf(const VrToolRunOptions* options) {
  ReplayOptions o;
  if (options != nullptr) {
    o.ticksPerBar = options->ticksPerBar;
    o.maxOrders = options->maxOrders;
    o.maxBars = options->maxBars;
    o.backfillBars = options->backfillBars;
    o.backfillAfter = options->backfillAfter;
    o.attachBars = options->attachBars;
  }
  return o;
}

// The options the tool's command line would refuse, with its words; "" for none.
inline std::string OptionError(const ReplayOptions& o) {
  const auto below = [](const char* option, int minimum) {
    return std::string(option) + " needs a whole number from " + std::to_string(minimum);
  };
  const auto out = [](int value, int minimum) {
    return value < minimum || value > kMaxOptionValue;
  };
  if (out(o.ticksPerBar, 1)) return below("--ticks", 1);
  if (out(o.maxOrders, 0)) return below("--orders", 0);
  if (out(o.maxBars, 0)) return below("--max-bars", 1);
  if (out(o.backfillBars, 0)) return below("--backfill N", 1);
  if (out(o.backfillAfter, 0)) return below("--backfill M", 0);
  if (out(o.attachBars, 0)) return below("--attach-bars", 1);
  return {};
}

struct CheckedRun {
  std::vector<RateInfo> history;
  CheckedSettings settings;
  ReplayOptions options;
  std::string warnings;  // one per line, as the tool prints them without its name
};

// The tool's reading and checks of one run; throws InputError with its message.
inline CheckedRun CheckRun(const RateInfo* rates, std::int32_t count, const char* settings,
                           std::int32_t settingsLength, const char* source,
                           std::int32_t sourceLength, const VrToolRunOptions* options) {
  CheckedRun c;
  c.options = OptionsOf(options);
  const std::string optionError = OptionError(c.options);
  if (!optionError.empty()) throw InputError(optionError);
  c.history.assign(rates, rates + count);
  for (std::size_t i = 1; i < c.history.size(); ++i) {
    if (c.history[i].time <= c.history[i - 1].time) {
      throw InputError("bar " + std::to_string(i) + " is not later than the bar before it");
    }
  }
  const std::string name(source, static_cast<std::size_t>(std::max(0, sourceLength)));
  std::istringstream text(std::string(settings, static_cast<std::size_t>(settingsLength)));
  c.settings = ReadRunSettings(text, name, c.history);
  for (const Warning& w : c.settings.warnings) c.warnings += FormatWarning(name, w) + '\n';
  CheckChartOptions(c.options, c.settings.settings, c.history.size());
  return c;
}

// Arguments that no run can be made of: no bars, no settings text, a negative length.
inline bool BadRunCall(const RateInfo* rates, std::int32_t count, const char* settings,
                       std::int32_t settingsLength, const char* source, std::int32_t sourceLength) {
  return rates == nullptr || count < 1 || settings == nullptr || settingsLength < 0 ||
         (source == nullptr && sourceLength > 0);
}

}  // namespace Replay
