// A complete set of dllMF argument blocks for tests, with a few helpers to fill settings and a
// comparison that lists which positions a call changed.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/layout.h"

namespace EngineTest {

using namespace Engine;

struct Blocks {
  static constexpr int kSymbols = 4;
  static constexpr int kOrders = 4;

  std::array<int, Layout::kSettingsSize> settings{};
  std::array<double, Layout::kLimitLevelCount> limitLevels{};
  std::array<double, Layout::kBreakoutLevelCount> breakoutLevels{};
  std::array<double, Layout::kBandLevelCount> bandLevels{};
  std::array<double, Layout::kRsiLevelCount> rsiLevels{};
  std::array<double, Layout::kLineBlockSize> rsiBuffers{};
  std::array<double, Layout::kLineBlockSize> rsiLossBuffers{};
  std::array<double, Layout::kLineBlockSize> rsiGainBuffers{};
  std::array<double, Layout::kLineBlockSize> lineBuffers{};
  std::array<int, Layout::kEngineStateSize> engineState{};
  std::array<int, kSymbols * Layout::kSymbolRowLength> symbolInts{};
  std::array<double, kSymbols * Layout::kSymbolRowLength> symbolReals{};
  std::array<int, kSymbols * Layout::kSymbolRowLength> symbolTimes{};
  std::array<int, kOrders * Layout::kOrderRowLength> orderInts{};
  std::array<double, kOrders * Layout::kOrderRowLength> orderReals{};
  std::array<int, kOrders * Layout::kOrderRowLength> orderTimes{};
  std::vector<RateInfo> rates;

  int symbolIndex = 0;
  int orderType = 0;
  int orderIndex = 0;

  int& At(int row, int slot) { return settings[row * Layout::kSettingsSlots + slot]; }
  void SetPlain(int row, int value) { At(row, Layout::kPlainSlot) = value; }
  // Writes a replicated setting into all nine of its slots.
  void SetReplicated(int row, int value) {
    for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
      At(row, slot) = value;
    }
  }
  int Status() const { return settings[Plain::kStatus * Layout::kSettingsSlots]; }

  int& SymbolInt(int element) {
    return symbolInts[symbolIndex * Layout::kSymbolRowLength + element];
  }
  double& SymbolReal(int element) {
    return symbolReals[symbolIndex * Layout::kSymbolRowLength + element];
  }
  int& SymbolTime(int element) {
    return symbolTimes[symbolIndex * Layout::kSymbolRowLength + element];
  }
  int& OrderInt(int element) { return orderInts[orderIndex * Layout::kOrderRowLength + element]; }
  double& OrderReal(int element) {
    return orderReals[orderIndex * Layout::kOrderRowLength + element];
  }
  int& OrderTime(int element) { return orderTimes[orderIndex * Layout::kOrderRowLength + element]; }

  // Runs dllMF on these blocks; `rateCount` defaults to the size of `rates`, and `withRates` false
  // passes a null history.
  double Run(int mode, bool withRates = true);
  double Run(int mode, int rateCount);
};

// The positions at which two sets of blocks differ, as "settings[564]", "lineBuffers[3]", ...
std::vector<std::string> Differences(const Blocks& before, const Blocks& after);

// A history of `count` bars, oldest first, around 1.1 with a deterministic walk.
std::vector<RateInfo> MakeHistory(int count, unsigned seed = 1);

}  // namespace EngineTest
