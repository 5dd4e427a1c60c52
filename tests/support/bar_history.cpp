#include "bar_history.h"

#include <algorithm>
#include <random>

namespace TestData {

std::vector<RateInfo> MakeHistory(int count, unsigned seed, const HistoryShape& shape) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> move(-shape.maxMove, shape.maxMove);
  std::uniform_int_distribution<int> wick(0, shape.maxWick);
  std::vector<RateInfo> bars;
  bars.reserve(static_cast<std::size_t>(std::max(count, 0)));
  // Prices in points of 0.00001.
  int close = 110000;
  for (int i = 0; i < count; ++i) {
    const int open = close;
    close = open + move(random);
    const int high = std::max(open, close) + wick(random);
    const int low = std::min(open, close) - wick(random);
    bars.push_back(RateInfo{shape.firstTime + shape.barSeconds * i, open * 1e-5, low * 1e-5,
                            high * 1e-5, close * 1e-5, 100.0 + i});
  }
  return bars;
}

HistoryShape WideHourly() {
  HistoryShape shape;
  shape.firstTime = 1672617600;
  shape.barSeconds = 3600;
  shape.maxMove = 100;
  shape.maxWick = 80;
  return shape;
}

}  // namespace TestData
