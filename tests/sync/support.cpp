#include "support.h"

#include "caller_settings.h"
#include "engine/layout.h"

namespace SyncTest {

using namespace Engine;

void ApplySettings(CallerBlocks& b, int method) {
  TestData::CallerSettings s = TestData::AllOff();
  s.lines[0] = {20, method, Price::kClose, 25, 20};
  s.lines[1] = {50, method, Price::kTypical, 30, 35};
  s.rsi[0] = {14, Price::kClose, 30};
  s.rsi[1] = {21, Price::kWeighted, 25};
  s.limitLowBars = 12;
  s.limitHighBars = 15;
  s.breakoutBars = 20;
  s.limitOffset = 2;
  s.breakoutOffset = 3;
  s.buyLimitOffset = 1;
  s.sellLimitOffset = 1;
  s.buyEntryPoints = 5;
  s.sellEntryPoints = 5;
  s.exitMethod = 3;
  s.methodBars = 24;
  s.methodPercent = 50;
  s.exitMinPoints = 10;
  s.exitMaxPoints = 60;
  s.spreadPoints = 12;
  TestData::Apply(s, b);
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
