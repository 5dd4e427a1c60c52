/*
 * C-linkage entry points that check a replay run or run it and report its summary. Both reject bad
 * arguments with VR_TOOL_BAD_CALL, then work inside Guarded. There, Check copies the bars, reads
 * the settings against them, formats the warnings and checks the options. vr_tool_summary then
 * runs the replay, summarises it, fills the caller's VrToolFigures and copies the equity curve.
 * Guarded turns an InputError into VR_TOOL_INPUT_ERROR and any other exception into
 * VR_TOOL_FAILED. On success, the message buffer holds the warnings.
 */
#include "tool_summary.h"

#include <algorithm>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "report.h"
#include "run_inputs.h"
#include "sample_trading.h"
#include "simulate.h"
#include "tool_message.h"

namespace {

using Replay::SetToolMessage;

// The tool's defaults, with the caller's options where given.
Replay::ReplayOptions OptionsOf(const VrToolRunOptions* options) {
  // A null options pointer leaves ReplayOptions' own defaults.
  Replay::ReplayOptions o;
  if (options != nullptr) {
    o.ticksPerBar = options->ticksPerBar;
    o.maxOrders = options->maxOrders;
    o.maxBars = options->maxBars;
    o.attachBars = options->attachBars;
    o.backfillBars = options->backfillBars;
    o.backfillAfter = options->backfillAfter;
  }
  return o;
}

struct Checked {
  std::vector<RateInfo> history;
  Replay::CheckedSettings settings;
  Replay::ReplayOptions options;
  std::string warnings;  // one per line, as the tool prints them without its name
};

// The tool's reading and checks of one run; throws InputError with its message.
Checked Check(const RateInfo* rates, std::int32_t count, const char* settings,
              std::int32_t settingsLength, const char* source, std::int32_t sourceLength,
              const VrToolRunOptions* options) {
  // Each step can throw InputError, which Guarded turns into VR_TOOL_INPUT_ERROR with the message.
  Checked c;
  c.options = OptionsOf(options);
  c.history.assign(rates, rates + count);
  const std::string name(source, static_cast<std::size_t>(std::max(0, sourceLength)));
  std::istringstream text(std::string(settings, static_cast<std::size_t>(settingsLength)));
  // The settings are checked against the copied bars, so their warnings include the checks that
  // need a history.
  c.settings = Replay::ReadRunSettings(text, name, c.history);
  for (const Replay::Warning& w : c.settings.warnings) {
    c.warnings += Replay::FormatWarning(name, w) + '\n';
  }
  // Checked last, because the options are judged against the settings read and the number of bars.
  Replay::CheckRunOptions(c.options, c.settings.settings, c.history.size());
  return c;
}

bool BadCall(const RateInfo* rates, std::int32_t count, const char* settings,
             std::int32_t settingsLength, const char* source, std::int32_t sourceLength) {
  // A null source is allowed only with a length of 0, and then the name is empty.
  return rates == nullptr || count < 1 || settings == nullptr || settingsLength < 0 ||
         (source == nullptr && sourceLength > 0);
}

// Runs `body`, turning the tool's errors into its answer and message.
template <typename Body>
int Guarded(char* message, std::int32_t messageSize, Body body) {
  try {
    return body();
  } catch (const Replay::InputError& e) {
    SetToolMessage(e.what(), message, messageSize);
    return VR_TOOL_INPUT_ERROR;
  } catch (const std::exception& e) {
    SetToolMessage(e.what(), message, messageSize);
    return VR_TOOL_FAILED;
  } catch (...) {
    SetToolMessage("unknown failure", message, messageSize);
    return VR_TOOL_FAILED;
  }
}

void Fill(const Replay::SummaryFigures& s, std::int64_t warnings, VrToolFigures& f) {
  namespace Kind = Trading::RequestKind;
  const Replay::TradeStats& t = s.trades;
  // Value-initialised first, so any field not set below reads 0.
  f = VrToolFigures{};
  f.bars = static_cast<std::int64_t>(s.bars);
  f.ticks = s.ticks;
  f.warmUpBars = s.warmUpBars;
  f.attachBar = s.attachBar;
  f.attachChart = s.attachChart;
  f.shortHistoryBars = s.shortHistoryBars;
  f.restarts = s.restarts;
  f.buySignalBars = s.buySignalBars;
  f.sellSignalBars = s.sellSignalBars;
  f.warnings = warnings;
  // The request counts are indexed by request kind.
  f.requestsSent = s.requests[Kind::kSend];
  f.requestsModified = s.requests[Kind::kModify];
  f.requestsDeleted = s.requests[Kind::kDelete];
  f.requestsClosed = s.requests[Kind::kClose];
  f.opened = t.opened;
  f.closed = t.closed;
  f.stillOpen = t.stillOpen;
  f.atExitLevel = t.atExitLevel;
  f.atStop = t.atStop;
  f.won = t.won;
  f.lost = t.lost;
  f.net = t.net;
  f.grossWin = t.grossWin;
  f.grossLoss = t.grossLoss;
  f.largestDrawdown = t.largestDrawdown;
  // The ratios come from TradeStats' own methods rather than being stored.
  f.winRate = t.WinRate();
  f.averageWin = t.AverageWin();
  f.averageLoss = t.AverageLoss();
  f.profitFactor = t.ProfitFactor();
}

}  // namespace

VALDREM_TOOL_API int vr_tool_summary(const RateInfo* rates, std::int32_t count,
                                     const char* settings, std::int32_t settingsLength,
                                     const char* source, std::int32_t sourceLength,
                                     const VrToolRunOptions* options, VrToolFigures* figures,
                                     std::int32_t figuresSize, std::int32_t* equityTimes,
                                     double* equityNets, std::int32_t equityCapacity, char* message,
                                     std::int32_t messageSize) {
  // Cleared first, so the caller never reads stale text from an earlier call.
  SetToolMessage("", message, messageSize);
  // The size must match sizeof(VrToolFigures) exactly, so a figures record of another size is
  // refused rather than written past.
  if (BadCall(rates, count, settings, settingsLength, source, sourceLength) || figures == nullptr ||
      figuresSize != static_cast<std::int32_t>(sizeof(VrToolFigures))) {
    SetToolMessage("bad call: null pointer, no bars or a figures record of another size", message,
                   messageSize);
    return VR_TOOL_BAD_CALL;
  }
  return Guarded(message, messageSize, [&] {
    const Checked c = Check(rates, count, settings, settingsLength, source, sourceLength, options);
    const Replay::ReplayResult result = Replay::Run(c.history, c.settings.settings, c.options);
    std::vector<Replay::EquityPoint> curve;
    const Replay::SummaryFigures s = Replay::Summarise(result, c.settings.settings, &curve);
    Fill(s, static_cast<std::int64_t>(c.settings.warnings.size()), *figures);
    // Copies n = min(curve size, capacity clamped to 0 or more) points, and either array may be
    // null. For example, 500 points with a capacity of 200 fill the first 200.
    if (equityTimes != nullptr || equityNets != nullptr) {
      const std::size_t n =
          std::min(curve.size(), static_cast<std::size_t>(std::max(0, equityCapacity)));
      for (std::size_t i = 0; i < n; ++i) {
        if (equityTimes != nullptr) equityTimes[i] = curve[i].time;
        if (equityNets != nullptr) equityNets[i] = curve[i].net;
      }
    }
    // Replaces the empty message with the warnings, one per line.
    SetToolMessage(c.warnings, message, messageSize);
    return VR_TOOL_OK;
  });
}

// Does the same reading and checks as vr_tool_summary, without running the replay.
VALDREM_TOOL_API int vr_tool_check_run(const RateInfo* rates, std::int32_t count,
                                       const char* settings, std::int32_t settingsLength,
                                       const char* source, std::int32_t sourceLength,
                                       const VrToolRunOptions* options, std::int32_t* warnings,
                                       char* message, std::int32_t messageSize) {
  SetToolMessage("", message, messageSize);
  if (BadCall(rates, count, settings, settingsLength, source, sourceLength)) {
    SetToolMessage("bad call: null pointer or no bars", message, messageSize);
    return VR_TOOL_BAD_CALL;
  }
  return Guarded(message, messageSize, [&] {
    const Checked c = Check(rates, count, settings, settingsLength, source, sourceLength, options);
    // The count of warnings is stored only where the caller passed a place for it.
    if (warnings != nullptr) *warnings = static_cast<std::int32_t>(c.settings.warnings.size());
    SetToolMessage(c.warnings, message, messageSize);
    return VR_TOOL_OK;
  });
}
