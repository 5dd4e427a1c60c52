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
#include "tool_checked_run.h"
#include "tool_message.h"
#include "trades.h"

struct VrToolRunResult {
  Replay::Settings settings;
  Replay::ReplayOptions options;
  Replay::ReplayResult result;
  std::string warnings;
};

namespace {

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

VrToolRunResult* vr_tool_run(const RateInfo* rates, int32_t count, const char* settings,
                             int32_t settingsLength, const char* source, int32_t sourceLength,
                             const VrToolRunOptions* options, char* message, int32_t messageSize) {
  Replay::SetToolMessage("", message, messageSize);
  if (Replay::BadRunCall(rates, count, settings, settingsLength, source, sourceLength)) {
    Replay::SetToolMessage("no bars or no settings text", message, messageSize);
    return nullptr;
  }
  try {
    Replay::CheckedRun c =
        Replay::CheckRun(rates, count, settings, settingsLength, source, sourceLength, options);
    auto run = std::make_unique<VrToolRunResult>();
    run->settings = std::move(c.settings.settings);
    run->options = c.options;
    run->warnings = std::move(c.warnings);
    run->result = Replay::Run(c.history, run->settings, run->options);
    return run.release();
  } catch (const std::exception& e) {
    Replay::SetToolMessage(e.what(), message, messageSize);
  } catch (...) {
    Replay::SetToolMessage("the run failed", message, messageSize);
  }
  return nullptr;
}

int64_t vr_tool_run_text(const VrToolRunResult* result, int text, int fullPrecision, char* buffer,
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

int vr_tool_run_rows(const VrToolRunResult* result) {
  return result == nullptr ? -1 : static_cast<int>(result->result.bars.size());
}

int vr_tool_run_trades(const VrToolRunResult* result, int* ints, double* reals, int count) {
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

void vr_tool_run_free(VrToolRunResult* result) { delete result; }
