#include "blocks.h"

#include <algorithm>
#include <cstring>

namespace EngineTest {

CallerBlocks Blocks::View() {
  return CallerBlocks{
      settings.data(),    limitLevels.data(), breakoutLevels.data(), bandLevels.data(),
      rsiLevels.data(),   rsiBuffers.data(),  rsiLossBuffers.data(), rsiGainBuffers.data(),
      lineBuffers.data(), engineState.data(), symbolInts.data(),     symbolReals.data(),
      symbolTimes.data(), orderInts.data(),   orderReals.data(),     orderTimes.data()};
}

double Blocks::Run(int mode, bool withRates) {
  const int count = static_cast<int>(rates.size());
  return Invoke(View(), mode, withRates ? rates.data() : nullptr, count, Selection());
}

double Blocks::Run(int mode, int rateCount) {
  return Invoke(View(), mode, rates.data(), rateCount, Selection());
}

namespace {

template <typename T, std::size_t N>
void Compare(const char* name, const std::array<T, N>& a, const std::array<T, N>& b,
             std::vector<std::string>& out) {
  for (std::size_t i = 0; i < N; ++i) {
    // Bitwise, so that NaN equals NaN and -0.0 differs from 0.0.
    if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) {
      out.push_back(std::string(name) + "[" + std::to_string(i) + "]");
    }
  }
}

}  // namespace

std::vector<std::string> Differences(const Blocks& x, const Blocks& y) {
  std::vector<std::string> out;
  Compare("settings", x.settings, y.settings, out);
  Compare("limitLevels", x.limitLevels, y.limitLevels, out);
  Compare("breakoutLevels", x.breakoutLevels, y.breakoutLevels, out);
  Compare("bandLevels", x.bandLevels, y.bandLevels, out);
  Compare("rsiLevels", x.rsiLevels, y.rsiLevels, out);
  Compare("rsiBuffers", x.rsiBuffers, y.rsiBuffers, out);
  Compare("rsiLossBuffers", x.rsiLossBuffers, y.rsiLossBuffers, out);
  Compare("rsiGainBuffers", x.rsiGainBuffers, y.rsiGainBuffers, out);
  Compare("lineBuffers", x.lineBuffers, y.lineBuffers, out);
  Compare("engineState", x.engineState, y.engineState, out);
  Compare("symbolInts", x.symbolInts, y.symbolInts, out);
  Compare("symbolReals", x.symbolReals, y.symbolReals, out);
  Compare("symbolTimes", x.symbolTimes, y.symbolTimes, out);
  Compare("orderInts", x.orderInts, y.orderInts, out);
  Compare("orderReals", x.orderReals, y.orderReals, out);
  Compare("orderTimes", x.orderTimes, y.orderTimes, out);
  return out;
}

}  // namespace EngineTest
