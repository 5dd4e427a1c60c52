#include "tool_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/layout.h"
#include "report.h"
#include "settings.h"
#include "simulate.h"
#include "trades.h"

struct VrToolRunResult {
  Replay::Settings settings;
  Replay::ReplayOptions options;
  Replay::ReplayResult result;
  std::string warnings;
};

namespace {

void PutMessage(const std::string& text, char* message, int messageSize) {
  if (message == nullptr || messageSize <= 0) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(messageSize - 1));
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

std::string Text(const char* text, int length) {
  return text != nullptr && length > 0 ? std::string(text, static_cast<std::size_t>(length))
                                       : std::string();
}

std::string TextOf(const VrToolRunResult& r, int text, bool full) {
  const Replay::NumberFormat format{
      Replay::PriceDigits(r.settings.symbolReals[Engine::SymbolReals::kPointSize]), full};
  std::ostringstream out;
  switch (text) {
    case VR_TOOL_TEXT_TABLE:
      Replay::WriteBarsCsv(out, r.result, format);
      break;
    case VR_TOOL_TEXT_TRADES:
      Replay::WriteTradesCsv(out, r.result.trades, r.settings.PointSize(), format);
      break;
    case VR_TOOL_TEXT_WARNINGS:
      return r.warnings;
    case VR_TOOL_TEXT_SUMMARY:
      Replay::WriteSummary(out, r.result, r.settings, r.options, full);
      break;
  }
  return out.str();
}

}  // namespace

VrToolRunResult* VrToolRun(const RateInfo* bars, int barCount, const char* settings,
                           int settingsLength, const char* settingsName, int settingsNameLength,
                           int ticksPerBar, int maxOrders, int maxBars, int attachBars,
                           int backfillBars, int backfillAfter, char* message, int messageSize) {
  PutMessage("", message, messageSize);
  try {
    if (bars == nullptr || barCount < 1) throw Replay::InputError("no bars");
    for (int i = 1; i < barCount; ++i) {
      if (bars[i].time <= bars[i - 1].time) {
        throw Replay::InputError("bar " + std::to_string(i) +
                                 " is not later than the bar before it");
      }
    }
    auto run = std::make_unique<VrToolRunResult>();
    const std::string source = settingsName != nullptr && settingsNameLength > 0
                                   ? Text(settingsName, settingsNameLength)
                                   : std::string("settings");
    std::istringstream in(Text(settings, settingsLength));
    run->settings = Replay::ReadSettings(in, source);
    const std::vector<RateInfo> history(bars, bars + barCount);
    for (const Replay::Warning& w : Replay::CheckSettings(run->settings, &history)) {
      run->warnings += Replay::FormatWarning(source, w) + '\n';
    }
    run->options.ticksPerBar = ticksPerBar;
    run->options.maxOrders = maxOrders;
    run->options.maxBars = maxBars;
    run->options.attachBars = attachBars;
    run->options.backfillBars = backfillBars;
    run->options.backfillAfter = backfillAfter;
    Replay::CheckRunOptions(run->options, run->settings, history.size());
    run->result = Replay::Run(history, run->settings, run->options);
    return run.release();
  } catch (const std::exception& e) {
    PutMessage(e.what(), message, messageSize);
  } catch (...) {
    PutMessage("the run failed", message, messageSize);
  }
  return nullptr;
}

int64_t VrToolRunText(const VrToolRunResult* result, int text, int fullPrecision, char* buffer,
                      int64_t bufferSize) {
  if (result == nullptr || text < VR_TOOL_TEXT_TABLE || text > VR_TOOL_TEXT_SUMMARY) return -1;
  try {
    const std::string out = TextOf(*result, text, fullPrecision != 0);
    if (buffer != nullptr && bufferSize > 0) {
      const std::size_t n = std::min(out.size(), static_cast<std::size_t>(bufferSize - 1));
      std::memcpy(buffer, out.data(), n);
      buffer[n] = '\0';
    }
    return static_cast<int64_t>(out.size());
  } catch (...) {
    return -1;
  }
}

int VrToolRunRows(const VrToolRunResult* result) {
  return result == nullptr ? -1 : static_cast<int>(result->result.bars.size());
}

int VrToolRunTrades(const VrToolRunResult* result, int* ints, double* reals, int count) {
  if (result == nullptr) return -1;
  const std::vector<Replay::Trade>& trades = result->result.trades;
  const double pointSize = result->settings.PointSize();
  const std::size_t n = std::min(trades.size(), static_cast<std::size_t>(std::max(0, count)));
  for (std::size_t i = 0; i < n && ints != nullptr && reals != nullptr; ++i) {
    const Replay::Trade& t = trades[i];
    const bool open = t.closeReason == Replay::CloseReason::kOpen;
    int* f = ints + i * VR_TOOL_TRADE_INTS;
    f[VR_TOOL_TRADE_ID] = t.id;
    f[VR_TOOL_TRADE_SIDE] = t.side;
    f[VR_TOOL_TRADE_OPEN_BAR] = t.openBar;
    f[VR_TOOL_TRADE_OPEN_TIME] = t.openTime;
    f[VR_TOOL_TRADE_CLOSE_BAR] = t.closeBar;
    f[VR_TOOL_TRADE_CLOSE_TIME] = open ? 0 : t.closeTime;
    f[VR_TOOL_TRADE_REASON] = static_cast<int>(t.closeReason);
    double* d = reals + i * VR_TOOL_TRADE_REALS;
    d[VR_TOOL_TRADE_OPEN_PRICE] = t.openPrice;
    d[VR_TOOL_TRADE_CLOSE_PRICE] = open ? 0.0 : t.closePrice;
    d[VR_TOOL_TRADE_POINTS] = open ? std::nan("") : Replay::TradePoints(t, pointSize);
  }
  return static_cast<int>(trades.size());
}

void VrToolRunFree(VrToolRunResult* result) { delete result; }
