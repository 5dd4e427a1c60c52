#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "history.h"
#include "engine/layout.h"

namespace Replay {

using namespace Engine;

namespace {

bool IsLevel(double v) { return v > 0.0 && std::isfinite(v); }

std::string Number(double v, int digits) {
  if (!std::isfinite(v)) return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

std::string Level(double v, int digits) { return v == 0.0 ? std::string() : Number(v, digits); }

std::string Fixed(double v, int decimals = 1) { return Number(v, decimals); }

}  // namespace

int PriceDigits(double pointSize) {
  if (!(pointSize > 0.0)) return 5;
  const int digits = static_cast<int>(std::lround(-std::log10(pointSize)));
  return std::clamp(digits, 0, 8);
}

void WriteBarsCsv(std::ostream& out, const ReplayResult& result, int digits) {
  out << "time,open,high,low,close,status,line0,line1,band0Lower,band0Upper,band1Lower,"
         "band1Upper,rsi0,rsi1,rsi0Lower,rsi0Upper,rsi1Lower,rsi1Upper,limitLower,limitUpper,"
         "breakoutUpper,breakoutLower,buySignal,sellSignal,buyPending,sellPending,exits\n";
  for (const BarRecord& r : result.bars) {
    out << FormatTime(r.bar.time) << ',' << Number(r.bar.open, digits) << ','
        << Number(r.bar.high, digits) << ',' << Number(r.bar.low, digits) << ','
        << Number(r.bar.close, digits) << ',' << r.status;
    for (double v : r.line) out << ',' << Level(v, digits);
    for (double v : r.bandLevels) out << ',' << Level(v, digits);
    for (double v : r.rsi) out << ',' << Level(v, 2);
    for (double v : r.rsiLevels) out << ',' << Level(v, digits);
    for (double v : r.limitLevels) out << ',' << Level(v, digits);
    for (double v : r.breakoutLevels) out << ',' << Level(v, digits);
    out << ',' << (r.buySignal ? 1 : 0) << ',' << (r.sellSignal ? 1 : 0) << ','
        << Level(r.buyPending, digits) << ',' << Level(r.sellPending, digits) << ',';
    for (std::size_t i = 0; i < r.exits.size(); ++i) {
      const OrderExit& e = r.exits[i];
      out << (i ? ";" : "") << e.id << ':' << (e.side == OrderType::kBuy ? "buy" : "sell") << ':'
          << Level(e.exitLevel, digits) << ':' << e.exitPoints;
    }
    out << '\n';
  }
}

void WriteSummary(std::ostream& out, const ReplayResult& result, const Settings& settings,
                  const ReplayOptions& options) {
  const auto& bars = result.bars;
  out << "replay: " << bars.size() << " bars from " << FormatTime(bars.front().bar.time) << " to "
      << FormatTime(bars.back().bar.time) << ", " << options.ticksPerBar << " ticks per bar ("
      << result.ticks << " ticks)\n";
  out << "engine calls: mode 0 " << result.callsByMode[0] << ", mode 1 " << result.callsByMode[1]
      << ", mode 2 " << result.callsByMode[2] << ", mode 3 " << result.callsByMode[3] << '\n';
  if (result.shortHistoryBars > 0) {
    out << "short history (status " << Status::kShortHistory << "): " << result.shortHistoryBars
        << " bars at the start\n";
  }
  // How often each level was there: a level that never appears is switched off by the settings.
  const auto share = [&](auto pick) {
    std::size_t n = 0;
    for (const BarRecord& r : bars) n += IsLevel(pick(r)) ? 1 : 0;
    return Fixed(100.0 * static_cast<double>(n) / static_cast<double>(bars.size()), 0) + "%";
  };
  out << "bars with levels: bands line 0 "
      << share([](const BarRecord& r) { return r.bandLevels[0]; }) << ", line 1 "
      << share([](const BarRecord& r) { return r.bandLevels[2]; }) << "; RSI levels line 0 "
      << share([](const BarRecord& r) { return r.rsiLevels[0]; }) << ", line 1 "
      << share([](const BarRecord& r) { return r.rsiLevels[2]; }) << "; limit "
      << share([](const BarRecord& r) { return r.limitLevels[0]; }) << "; breakout "
      << share([](const BarRecord& r) { return r.breakoutLevels[0]; }) << '\n';
  out << "signals: buy on " << result.buySignalBars << " bars, sell on " << result.sellSignalBars
      << " bars\n";
  int atExit = 0, byAge = 0, open = 0;
  double points = 0.0;
  const double pointSize = settings.symbolReals[SymbolReals::kPointSize];
  for (const Trade& t : result.trades) {
    if (t.closeBar < 0) {
      ++open;
      continue;
    }
    (t.closedAtExit ? atExit : byAge) += 1;
    points += (t.closePrice - t.openPrice) / pointSize * (t.side == OrderType::kBuy ? 1 : -1);
  }
  out << "orders (at most " << options.maxOrders << " open): " << result.trades.size()
      << " opened, " << atExit << " closed at their exit level, " << byAge << " closed after "
      << options.orderLifeBars << " bars, " << open << " open at the end\n";
  const int closed = atExit + byAge;
  out << "closed orders: " << (points >= 0 ? "+" : "") << Fixed(points) << " points";
  if (closed > 0) {
    out << " (" << (points >= 0 ? "+" : "") << Fixed(points / closed) << " per order)";
  }
  out << '\n';
}

}  // namespace Replay
