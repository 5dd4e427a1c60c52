// One caller of the engine in the protocol tests: its blocks (the settings of ApplySettings) and
// the engine calls of one tick, whose results are compared bit for bit between callers.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "api.h"
#include "caller/caller_blocks.h"
#include "engine/layout.h"
#include "support.h"

namespace SyncTest {

// Where Feed::Tick puts what it gives.
namespace TickAt {
inline constexpr int kBandLevels = 0;  // four
inline constexpr int kRsiLevels = 4;   // four
inline constexpr int kLine0Shift1 = 14;
inline constexpr int kRsi0Shift1 = 15;
inline constexpr int kPendingBuy = 20;
inline constexpr int kPendingSell = 21;
}  // namespace TickAt

class Feed {
 public:
  explicit Feed(int method) : m_storage(1, 2) { ApplySettings(m_storage.Blocks(), method); }
  // Settings of the caller's own, on zeroed blocks.
  explicit Feed(void (*settings)(Engine::CallerBlocks&)) : m_storage(1, 2) {
    settings(m_storage.Blocks());
  }

  Engine::CallerBlocks& Blocks() { return m_storage.Blocks(); }

  // Mode 0, mode 2 for both sides and mode 3 for both orders on `count` bars: every level the
  // engine gives (band, RSI, limit and breakout levels), the newest two values of each line and
  // RSI line, both pending prices and both exit levels.
  std::vector<double> Tick(const RateInfo* rates, int count) {
    using namespace Engine;
    CallerBlocks& b = m_storage.Blocks();
    const RateInfo newest = rates[count - 1];
    b.SymbolReal(0, SymbolReals::kCurrentPrice) = newest.close;
    b.SymbolTime(0, SymbolTimes::kRegimeClock) = newest.time;
    b.SymbolTime(0, SymbolTimes::kSymbolClock) = newest.time;
    const auto engine = Exports().engine;
    Invoke(b, Mode::kUpdate, rates, count, {}, engine);
    std::vector<double> out(b.bandLevels, b.bandLevels + Layout::kBandLevelCount);
    out.insert(out.end(), b.rsiLevels, b.rsiLevels + Layout::kRsiLevelCount);
    out.insert(out.end(), b.limitLevels, b.limitLevels + Layout::kLimitLevelCount);
    out.insert(out.end(), b.breakoutLevels, b.breakoutLevels + Layout::kBreakoutLevelCount);
    for (int k = 0; k < Layout::kLineCount; ++k) {
      for (int shift = 0; shift < 2; ++shift) {
        out.push_back(b.lineBuffers[k * Layout::kLineLength + shift]);
        out.push_back(b.rsiBuffers[k * Layout::kLineLength + shift]);
      }
    }
    out.push_back(Invoke(b, Mode::kPendingPrice, rates, count, {0, OrderType::kBuy, 0}, engine));
    out.push_back(Invoke(b, Mode::kPendingPrice, rates, count, {0, OrderType::kSell, 0}, engine));
    for (int row = 0; row < 2; ++row) {
      out.push_back(Invoke(b, Mode::kExitLevel, rates, count, {0, row, row}, engine));
    }
    return out;
  }

 private:
  Engine::BlockStorage m_storage;
};

inline bool SameLevels(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size() * sizeof(double));
}

inline double LargestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double largest = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
  return largest;
}

}  // namespace SyncTest
