#include "caller.h"

#include <algorithm>

namespace EngineTest {

namespace {

constexpr int kBuyOrder = 0;
constexpr int kSellOrder = 1;

void SetCopies(Blocks& b, int row, int value, bool differ) {
  b.SetReplicated(row, value);
  if (!differ) return;
  for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
    b.At(row, slot) = value + (slot - Layout::kFirstCopySlot) % 3;
  }
}

}  // namespace

void ApplyTypicalSettings(Blocks& b, double openPrice, bool differingCopies) {
  b.SetPlain(Plain::kHoldA, 0);
  b.SetPlain(Plain::kHoldB, 0);
  SetCopies(b, Replicated::kLine0Period, 21, differingCopies);
  b.SetReplicated(Replicated::kLine0Method, Method::kExponential);
  b.SetReplicated(Replicated::kLine0Price, Price::kClose);
  SetCopies(b, Replicated::kLine1Period, 34, differingCopies);
  b.SetReplicated(Replicated::kLine1Method, Method::kLinearWeighted);
  b.SetReplicated(Replicated::kLine1Price, Price::kTypical);
  b.SetPlain(Plain::kLine0LowerDistance, 15);
  b.SetPlain(Plain::kLine0UpperDistance, 15);
  b.SetPlain(Plain::kLine1LowerDistance, 25);
  b.SetPlain(Plain::kLine1UpperDistance, 25);

  SetCopies(b, Replicated::kRsi0Period, 14, differingCopies);
  b.SetReplicated(Replicated::kRsi0Price, Price::kClose);
  b.SetReplicated(Replicated::kRsi1Period, 21);
  b.SetReplicated(Replicated::kRsi1Price, Price::kWeighted);
  b.SetPlain(Plain::kRsi0Threshold, 30);
  b.SetPlain(Plain::kRsi1Threshold, 25);

  b.SetPlain(Plain::kLimitLowBars, 12);
  b.SetPlain(Plain::kLimitHighBars, 15);
  b.SetPlain(Plain::kBreakoutBars, 20);
  b.SetPlain(Plain::kBreakoutBarsAlt, 10);
  b.SetPlain(Plain::kBreakoutAltMinutes, 120);
  SetCopies(b, Replicated::kLimitOffset, 2, differingCopies);
  b.SetReplicated(Replicated::kBreakoutOffset, 1);
  b.SetReplicated(Replicated::kLevelShift, 1);
  b.SetPlain(Plain::kBuyEntryPoints, 3);
  b.SetPlain(Plain::kSellEntryPoints, 3);
  b.SetPlain(Plain::kBuyEntryPointsAlt, 5);
  b.SetPlain(Plain::kSellEntryPointsAlt, 5);
  b.SetPlain(Plain::kBuyLimitOffset, 1);
  b.SetPlain(Plain::kSellLimitOffset, 1);

  b.SetPlain(Plain::kExitMethod, 3);
  b.At(MethodTable::kMethodBars, 3) = 24;
  b.At(MethodTable::kMethodPercent, 3) = 60;
  b.At(MethodTable::kMethodFixed, 3) = 0;
  b.SetPlain(Plain::kExitMinPoints, 5);
  b.SetPlain(Plain::kExitMaxPoints, 60);
  b.SetPlain(Plain::kExitMinAdjust, 10);
  b.SetPlain(Plain::kExitMaxAdjust, -10);
  b.SetPlain(Plain::kAgeLevels, 3);
  for (int k = 0; k < Ladder::kAgeLevelCount; ++k) {
    b.SetReplicated(Ladder::kAgeMinutes[k], 60 * (k + 1));
    b.SetReplicated(Ladder::kAgeDistance[k], 45 - 8 * k);
  }
  b.SetPlain(Plain::kRegimeLevels, 2);
  for (int k = 0; k < Ladder::kRegimeLevelCount; ++k) {
    b.SetReplicated(Ladder::kRegimeMinutes[k], 90 * (k + 1));
    b.SetReplicated(Ladder::kRegimeDistance[k], k == 0 ? 0 : 30 - 5 * k);
  }
  b.SetPlain(Plain::kExitAddExtra, 1);

  b.SymbolInt(SymbolInts::kRegimeFlag) = 1;
  b.SymbolInt(SymbolInts::kDistanceScale) = 10;
  b.SymbolInt(SymbolInts::kExitExtraPoints) = 7;
  b.SymbolInt(SymbolInts::kSpreadPoints) = 12;
  b.SymbolReal(SymbolReals::kPointSize) = 0.00001;
  b.SymbolReal(SymbolReals::kCurrentPrice) = openPrice;

  const int start = b.rates.empty() ? 0 : b.rates.front().time;
  b.SymbolTime(SymbolTimes::kRegimeStart) = start;
  for (int order : {kBuyOrder, kSellOrder}) {
    b.orderIndex = order;
    b.OrderInt(OrderInts::kOrderSide) = order == kBuyOrder ? 0 : 1;
    b.OrderInt(OrderInts::kFixedExitPoints) = 150;
    b.OrderReal(OrderReals::kOpenPrice) = openPrice;
    b.OrderTime(OrderTimes::kOpenTime) = start;
  }
  b.orderIndex = 0;
}

void RunTick(Blocks& b, int rateCount, std::vector<double>* results) {
  const auto keep = [results](double value) {
    if (results != nullptr) results->push_back(value);
  };
  keep(b.Run(Mode::kUpdate, rateCount));
  for (int side : {OrderType::kBuy, OrderType::kSell}) {
    b.orderType = side;
    keep(b.Run(Mode::kEntrySignal, rateCount));
    keep(b.Run(Mode::kPendingPrice, rateCount));
  }
  for (int order : {kBuyOrder, kSellOrder}) {
    b.orderIndex = order;
    b.orderType = order == kBuyOrder ? OrderType::kBuy : OrderType::kSell;
    keep(b.Run(Mode::kExitLevel, rateCount));
  }
}

void ReplayHistory(Blocks& b, int firstBars, int ticksPerBar, std::vector<double>* results) {
  const int total = static_cast<int>(b.rates.size());
  for (int n = std::max(firstBars, 1); n <= total; ++n) {
    RateInfo& forming = b.rates[n - 1];
    const RateInfo bar = forming;
    // RateInfo is packed: its fields are copied out, never bound to references.
    const double open = bar.open, lastClose = bar.close;
    b.SymbolTime(SymbolTimes::kRegimeClock) = bar.time;
    b.SymbolTime(SymbolTimes::kSymbolClock) = bar.time;
    for (int t = 1; t <= ticksPerBar; ++t) {
      const double close = open + (lastClose - open) * t / ticksPerBar;
      forming.close = close;
      forming.high = std::max(open, close);
      forming.low = std::min(open, close);
      if (t == ticksPerBar) forming = bar;
      b.SymbolReal(SymbolReals::kCurrentPrice) = close;
      RunTick(b, n, results);
    }
  }
}

}  // namespace EngineTest
