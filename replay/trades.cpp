#include "trades.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/layout.h"
#include "history.h"

namespace Replay {

double TradeStats::WinRate() const { return closed > 0 ? 100.0 * won / closed : 0.0; }
double TradeStats::AverageWin() const { return won > 0 ? grossWin / won : 0.0; }
double TradeStats::AverageLoss() const { return lost > 0 ? -grossLoss / lost : 0.0; }

double TradeStats::ProfitFactor() const {
  if (grossLoss > 0.0) return grossWin / grossLoss;
  return grossWin > 0.0 ? std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::quiet_NaN();
}

TradeStats ComputeTradeStats(const std::vector<Trade>& trades, double pointSize) {
  TradeStats stats;
  stats.opened = static_cast<int>(trades.size());
  std::vector<const Trade*> closed;
  for (const Trade& t : trades) {
    if (t.closeReason == CloseReason::kOpen) {
      ++stats.stillOpen;
    } else {
      closed.push_back(&t);
      (t.closeReason == CloseReason::kExitLevel ? stats.atExitLevel : stats.atStop) += 1;
    }
  }
  stats.closed = static_cast<int>(closed.size());
  std::stable_sort(closed.begin(), closed.end(), [](const Trade* a, const Trade* b) {
    return a->closeBar != b->closeBar ? a->closeBar < b->closeBar : a->closeTime < b->closeTime;
  });
  double peak = 0.0;
  for (const Trade* t : closed) {
    const double points = TradePoints(*t, pointSize);
    if (points > 0.0) {
      ++stats.won;
      stats.grossWin += points;
    } else if (points < 0.0) {
      ++stats.lost;
      stats.grossLoss -= points;
    }
    stats.net += points;
    peak = std::max(peak, stats.net);
    stats.largestDrawdown = std::max(stats.largestDrawdown, peak - stats.net);
  }
  return stats;
}

void WriteTradesCsv(std::ostream& out, const std::vector<Trade>& trades, double pointSize,
                    const NumberFormat& format) {
  out << "id,side,openTime,openPrice,closeTime,closePrice,closeReason,points\n";
  for (const Trade& t : trades) {
    out << t.id << ',' << (t.side == Engine::OrderType::kBuy ? "buy" : "sell") << ','
        << FormatTime(t.openTime) << ',' << format.Price(t.openPrice) << ',';
    if (t.closeReason == CloseReason::kOpen) {
      out << ",," << CloseReasonName(t.closeReason) << ",\n";
      continue;
    }
    out << FormatTime(t.closeTime) << ',' << format.Price(t.closePrice) << ','
        << CloseReasonName(t.closeReason) << ',' << format.Points(TradePoints(t, pointSize))
        << '\n';
  }
}

}  // namespace Replay
