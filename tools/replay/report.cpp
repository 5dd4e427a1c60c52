#include "report.h"

#include <algorithm>
#include <cmath>

#include "engine/layout.h"
#include "history.h"

namespace Replay {

using namespace Engine;

int PriceDigits(double pointSize) {
  if (!(pointSize > 0.0)) return 5;
  const int digits = static_cast<int>(std::lround(-std::log10(pointSize)));
  return std::clamp(digits, 0, 8);
}

void WriteBarsCsv(std::ostream& out, const ReplayResult& result, const NumberFormat& format) {
  out << "time,open,high,low,close,status,line0,line1,band0Lower,band0Upper,band1Lower,"
         "band1Upper,rsi0,rsi1,rsi0Lower,rsi0Upper,rsi1Lower,rsi1Upper,limitLower,limitUpper,"
         "breakoutUpper,breakoutLower,buySignal,sellSignal,buyPending,sellPending,exits\n";
  for (const BarRecord& r : result.bars) {
    out << FormatTime(r.bar.time) << ',' << format.Price(r.bar.open) << ','
        << format.Price(r.bar.high) << ',' << format.Price(r.bar.low) << ','
        << format.Price(r.bar.close) << ',' << r.status;
    for (double v : r.line) out << ',' << format.Level(v);
    for (double v : r.bandLevels) out << ',' << format.Level(v);
    for (double v : r.rsi) out << ',' << format.RsiLevel(v);
    for (double v : r.rsiLevels) out << ',' << format.Level(v);
    for (double v : r.limitLevels) out << ',' << format.Level(v);
    for (double v : r.breakoutLevels) out << ',' << format.Level(v);
    out << ',' << (r.buySignal ? 1 : 0) << ',' << (r.sellSignal ? 1 : 0) << ','
        << format.Level(r.buyPending) << ',' << format.Level(r.sellPending) << ',';
    for (std::size_t i = 0; i < r.exits.size(); ++i) {
      const OrderExit& e = r.exits[i];
      out << (i ? ";" : "") << e.id << ':' << (e.side == OrderType::kBuy ? "buy" : "sell") << ':'
          << format.Level(e.exitLevel) << ':' << e.exitPoints;
    }
    out << '\n';
  }
}

}  // namespace Replay
