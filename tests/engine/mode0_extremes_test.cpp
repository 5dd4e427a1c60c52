// Mode 0 over every combination of extreme inputs to its lines: tiny and long histories, periods
// from INT_MIN to INT_MAX, markers at and beyond both ends, all methods and price codes. The
// history is allocated at its exact size, so the sanitizer build catches any read past it; every
// pass must leave its marker at rateCount - 2 and its values finite.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "line_fixtures.h"

namespace EngineTest {
namespace {

// The marker a line is left with: rateCount - 2, or its previous value when the line is off.
int ExpectedMarker(int period, int rateCount, int previous) {
  return period > 0 ? rateCount - 2 : previous;
}

TEST(Mode0Extremes, EveryMarkerPeriodMethodAndPriceCodeStaysInBounds) {
  const int counts[] = {1, 2, 3, 31, 301, 420};
  const int periods[] = {INT_MIN, -1, 1, 2, 3, 30, 299, 300, 419, INT_MAX};
  // Every method code, and the first code without a method.
  std::vector<int> methods;
  for (int method = 0; method <= Method::kCount; ++method) methods.push_back(method);
  const int codes[] = {Price::kClose, Price::kWeighted, 7, -1};
  for (int count : counts) {
    const std::vector<RateInfo> walk = MixedWalk(count, 50 + count);
    // Exactly `count` records on the heap, nothing beyond.
    std::unique_ptr<RateInfo[]> exact(new RateInfo[count]);
    std::copy(walk.begin(), walk.end(), exact.get());
    const int markers[] = {INT_MIN, -1, 0, 1, count - 3, count - 2, count - 1, count + 5, INT_MAX};
    for (int period : periods) {
      for (int method : methods) {
        const int code = codes[(period & 0xff) % 4];
        Blocks b = Mode0Blocks({});
        SetLine(b, 0, period, method, code);
        SetLine(b, 1, period == INT_MIN ? 0 : period, method, codes[(method + 1) % 4]);
        SetRsi(b, 0, period, code, 30);
        SetRsi(b, 1, period, Price::kClose, 100);
        b.SetPlain(Plain::kLine0LowerDistance, INT_MAX);
        b.SetPlain(Plain::kLine1UpperDistance, INT_MIN + 1);
        for (int marker : markers) {
          b.engineState = {marker, marker, marker, marker};
          Invoke(b.View(), Mode::kUpdate, exact.get(), count);
          const std::string what = std::to_string(count) + " bars, period " +
                                   std::to_string(period) + ", method " + std::to_string(method) +
                                   ", marker " + std::to_string(marker);
          ASSERT_EQ(b.engineState[0], ExpectedMarker(period, count, marker)) << what;
          ASSERT_EQ(b.engineState[1], ExpectedMarker(period, count, marker)) << what;
          ASSERT_EQ(b.engineState[2], ExpectedMarker(period, count, marker)) << what;
          ASSERT_EQ(b.engineState[3], ExpectedMarker(period == INT_MIN ? 8 : period, count, marker))
              << what;
          for (int i = 0; i < Layout::kLineBlockSize; ++i) {
            ASSERT_TRUE(std::isfinite(b.lineBuffers[i])) << what << " line value " << i;
            ASSERT_TRUE(std::isfinite(b.rsiGainBuffers[i])) << what << " gain " << i;
            ASSERT_TRUE(std::isfinite(b.rsiLossBuffers[i])) << what << " loss " << i;
            ASSERT_TRUE(std::isfinite(b.rsiBuffers[i])) << what << " rsi " << i;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace EngineTest
