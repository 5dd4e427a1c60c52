#include "caller.h"

#include <algorithm>

#include "caller_settings.h"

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
  const TestData::CallerSettings typical = TestData::Typical();
  TestData::Apply(typical, b.View(), b.symbolIndex);
  SetCopies(b, Replicated::kLine0Period, typical.lines[0].period, differingCopies);
  SetCopies(b, Replicated::kLine1Period, typical.lines[1].period, differingCopies);
  SetCopies(b, Replicated::kRsi0Period, typical.rsi[0].period, differingCopies);
  SetCopies(b, Replicated::kLimitOffset, typical.limitOffset, differingCopies);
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
