#include "support.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/layout.h"

namespace SyncTest {

using namespace Engine;

std::vector<RateInfo> MakeHistory(int bars, unsigned seed, int firstTime) {
  std::mt19937 random(seed);
  std::normal_distribution<double> step(0.0, 0.0009);
  std::uniform_real_distribution<double> reach(0.0, 0.0006);
  std::vector<RateInfo> out;
  double price = 1.0700;
  for (int i = 0; i < bars; ++i) {
    RateInfo bar;
    bar.time = firstTime + i * kHour;
    // Prices on the 0.00001 grid, as a five-digit quote.
    const double close = std::round((price + step(random)) * 1e5) / 1e5;
    bar.open = price;
    bar.close = close;
    bar.high = std::round((std::max(price, close) + reach(random)) * 1e5) / 1e5;
    bar.low = std::round((std::min(price, close) - reach(random)) * 1e5) / 1e5;
    bar.volume = 1000 + i % 700;
    out.push_back(bar);
    price = bar.close;
  }
  return out;
}

void ApplySettings(CallerBlocks& b, int method) {
  b.SetReplicated(Replicated::kLine0Period, 20);
  b.SetReplicated(Replicated::kLine0Method, method);
  b.SetReplicated(Replicated::kLine0Price, Price::kClose);
  b.SetReplicated(Replicated::kLine1Period, 50);
  b.SetReplicated(Replicated::kLine1Method, method);
  b.SetReplicated(Replicated::kLine1Price, Price::kTypical);
  b.SetPlain(Plain::kLine0LowerDistance, 25);
  b.SetPlain(Plain::kLine0UpperDistance, 20);
  b.SetPlain(Plain::kLine1LowerDistance, 30);
  b.SetPlain(Plain::kLine1UpperDistance, 35);
  b.SetReplicated(Replicated::kRsi0Period, 14);
  b.SetReplicated(Replicated::kRsi0Price, Price::kClose);
  b.SetReplicated(Replicated::kRsi1Period, 21);
  b.SetReplicated(Replicated::kRsi1Price, Price::kWeighted);
  b.SetPlain(Plain::kRsi0Threshold, 30);
  b.SetPlain(Plain::kRsi1Threshold, 25);
  b.SetPlain(Plain::kLimitLowBars, 12);
  b.SetPlain(Plain::kLimitHighBars, 15);
  b.SetPlain(Plain::kBreakoutBars, 20);
  b.SetReplicated(Replicated::kLimitOffset, 2);
  b.SetReplicated(Replicated::kBreakoutOffset, 3);
  b.SetPlain(Plain::kBuyLimitOffset, 1);
  b.SetPlain(Plain::kSellLimitOffset, 1);
  b.SetPlain(Plain::kBuyEntryPoints, 5);
  b.SetPlain(Plain::kSellEntryPoints, 5);
  b.SetPlain(Plain::kExitMethod, 3);
  b.Setting(MethodTable::kMethodBars, 3) = 24;
  b.Setting(MethodTable::kMethodPercent, 3) = 50;
  b.SetPlain(Plain::kExitMinPoints, 10);
  b.SetPlain(Plain::kExitMaxPoints, 60);
  b.SymbolInt(0, SymbolInts::kDistanceScale) = 10;
  b.SymbolInt(0, SymbolInts::kSpreadPoints) = 12;
  b.SymbolReal(0, SymbolReals::kPointSize) = 0.00001;
  // A buy order in row 0 and a sell order in row 1.
  for (int row = 0; row < 2; ++row) {
    b.OrderInt(row, OrderInts::kOrderSide) = row;
    b.OrderReal(row, OrderReals::kOpenPrice) = 1.07;
    b.OrderTime(row, OrderTimes::kOpenTime) = kFirstTime;
  }
}

MqlRates ToMqlRates(const RateInfo& bar) {
  MqlRates out;
  out.time = bar.time;
  out.open = bar.open;
  out.high = bar.high;
  out.low = bar.low;
  out.close = bar.close;
  out.tick_volume = static_cast<std::int64_t>(bar.volume);
  out.spread = 17;
  out.real_volume = 123456789;
  return out;
}

}  // namespace SyncTest
