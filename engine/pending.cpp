// The pending-order price of mode 2, combined from the levels that the last mode-0 call stored.

#include "engine/pending.h"

#include <initializer_list>

namespace Engine {

double MaxPositive(double a, double b, double c, double d, double e) {
  double best = 0.0;
  // Strictly larger only: a NaN compares false and never wins.
  for (const double x : {a, b, c, d, e}) {
    if (x > best) best = x;
  }
  return best;
}

double MinPositive(double a, double b, double c, double d, double e) {
  double best = MaxPositive(a, b, c, d, e);
  for (const double x : {a, b, c, d, e}) {
    if (x > 0.0 && x < best) best = x;
  }
  return best;
}

double PendingPrice(const Call& call) {
  const double pointSize = call.PointSize();
  const double spread = static_cast<double>(call.SymbolInt(SymbolInts::kSpreadPoints)) * pointSize;
  const bool rsiPair = call.Plain(Plain::kRsi1Threshold) > 0;
  const double* const limit = call.LimitLevels();
  const double* const band = call.BandLevels();
  const double* const rsi = call.RsiLevels();

  switch (call.OrderType()) {
    case OrderType::kBuy:
    case OrderType::kBuyPending: {
      // Each pair offers its lower support; the band levels enter lowered by the spread, which the
      // chosen support gets back.
      const double pairA =
          call.Plain(Plain::kLimitLowBars) > 0 ? MinPositive(limit[0], band[2] - spread) : 0.0;
      const double pairB = rsiPair ? MinPositive(rsi[2], band[0] - spread) : 0.0;
      return (MaxPositive(pairA, pairB) + spread) -
             call.Distance(call.Plain(Plain::kBuyLimitOffset));
    }
    case OrderType::kSell:
    case OrderType::kSellPending: {
      // Each pair offers its higher resistance; the lower of the two is taken.
      const double pairA =
          call.Plain(Plain::kLimitHighBars) > 0 ? MaxPositive(limit[1], band[3]) : 0.0;
      const double pairB = rsiPair ? MaxPositive(rsi[3], band[1]) : 0.0;
      return MinPositive(pairA, pairB) + call.Distance(call.Plain(Plain::kSellLimitOffset));
    }
    default:
      return 0.0;
  }
}

}  // namespace Engine
