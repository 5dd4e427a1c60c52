// A complete set of dllMF argument blocks for tests, kept by value (a test copies them to compare
// before and after), with a few helpers to fill settings and a comparison that lists which
// positions a call changed. Calls go through the caller-side view of caller_blocks.h.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "bar_history.h"
#include "caller/caller_blocks.h"
#include "engine/layout.h"
#include "engine/rate_info.h"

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

  // The caller-side view of these arrays (valid while this object lives where it is), and the
  // call's rows and order type.
  CallerBlocks View();
  CallSelection Selection() const { return {symbolIndex, orderType, orderIndex}; }

  int& At(int row, int slot) { return View().Setting(row, slot); }
  void SetPlain(int row, int value) { View().SetPlain(row, value); }
  // Writes a replicated setting into all nine of its slots.
  void SetReplicated(int row, int value) { View().SetReplicated(row, value); }
  int Status() const { return settings[Plain::kStatus * Layout::kSettingsSlots]; }

  // Elements of the rows symbolIndex and orderIndex.
  int& SymbolInt(int element) { return View().SymbolInt(symbolIndex, element); }
  double& SymbolReal(int element) { return View().SymbolReal(symbolIndex, element); }
  int& SymbolTime(int element) { return View().SymbolTime(symbolIndex, element); }
  int& OrderInt(int element) { return View().OrderInt(orderIndex, element); }
  double& OrderReal(int element) { return View().OrderReal(orderIndex, element); }
  int& OrderTime(int element) { return View().OrderTime(orderIndex, element); }

  // Runs dllMF on these blocks; `rateCount` defaults to the size of `rates`, and `withRates` false
  // passes a null history.
  double Run(int mode, bool withRates = true);
  double Run(int mode, int rateCount);
};

// The positions at which two sets of blocks differ, as "settings[564]", "lineBuffers[3]", ...
std::vector<std::string> Differences(const Blocks& before, const Blocks& after);

// The tests' bar history (bar_history.h).
using TestData::MakeHistory;

}  // namespace EngineTest
