#include "support.h"

#include <cmath>
#include <random>

namespace SyncTest {

std::vector<RateInfo> MakeHistory(int bars, unsigned seed, int firstTime) {
  std::mt19937 random(seed);
  std::normal_distribution<double> step(0.0, 0.0009);
  std::uniform_real_distribution<double> reach(0.0, 0.0006);
  std::vector<RateInfo> out;
  double price = 1.0700;
  for (int i = 0; i < bars; ++i) {
    RateInfo bar;
    bar.time = firstTime + i * kHour;
    bar.open = price;
    // Prices on the 0.00001 grid, as a five-digit quote.
    bar.close = std::round((price + step(random)) * 1e5) / 1e5;
    bar.high = std::round((std::max(bar.open, bar.close) + reach(random)) * 1e5) / 1e5;
    bar.low = std::round((std::min(bar.open, bar.close) - reach(random)) * 1e5) / 1e5;
    bar.volume = 1000 + i % 700;
    out.push_back(bar);
    price = bar.close;
  }
  return out;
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
