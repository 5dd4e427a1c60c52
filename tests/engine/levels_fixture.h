// Shared helpers for the tests of the level operations (channel, entry signal, pending price, exit
// level): blocks with a five-digit symbol, histories given bar by bar, and a Call over the blocks
// with a chosen copy index for the operations called directly.
#pragma once

#include <utility>
#include <vector>

#include "blocks.h"
#include "engine/call.h"

namespace EngineTest {

inline constexpr double kPoint = 0.00001;
inline constexpr int kScale = 10;  // points per distance unit

// A low/high pair of one bar.
struct Extremes {
  double low;
  double high;
};

// A history from bars listed by shift: element 0 is the newest bar (shift 0), the last element the
// oldest. Open and close sit in the middle of the bar.
inline std::vector<RateInfo> HistoryByShift(const std::vector<Extremes>& byShift) {
  std::vector<RateInfo> bars(byShift.size());
  const int count = static_cast<int>(byShift.size());
  for (int shift = 0; shift < count; ++shift) {
    const Extremes& e = byShift[shift];
    const double middle = (e.low + e.high) / 2;
    bars[count - 1 - shift] =
        RateInfo{1700000000 + 60 * (count - 1 - shift), middle, e.low, e.high, middle, 1.0};
  }
  return bars;
}

// Blocks for symbol row 0 with distanceScale 10 and pointSize 0.00001, holds off.
inline Blocks LevelBlocks() {
  Blocks b;
  b.SymbolInt(SymbolInts::kDistanceScale) = kScale;
  b.SymbolReal(SymbolReals::kPointSize) = kPoint;
  return b;
}

// The Call that dllMF would build over the blocks `b`, the history and `target`, with copy index
// `n`.
inline Call CallOf(const CallerBlocks& b, const RateInfo* rates, int rateCount,
                   const CallSelection& target, int n) {
  return Call{b.settings,
              b.limitLevels,
              b.breakoutLevels,
              b.bandLevels,
              b.rsiLevels,
              b.rsiBuffers,
              b.rsiLossBuffers,
              b.rsiGainBuffers,
              b.lineBuffers,
              b.engineState,
              b.symbolInts,
              b.symbolReals,
              b.symbolTimes,
              b.orderInts,
              b.orderReals,
              b.orderTimes,
              rates,
              rateCount,
              target.symbolIndex,
              target.orderType,
              target.orderIndex,
              n};
}

// The Call over the test blocks, with copy index `n`.
inline Call CallOver(Blocks& b, int n = 1) {
  return CallOf(b.View(), b.rates.data(), static_cast<int>(b.rates.size()), b.Selection(), n);
}

// Positions that the common steps of every call write (status, clock fields, utcNow).
inline bool IsCommonStepPosition(const std::string& p) {
  if (p == "symbolTimes[" + std::to_string(SymbolTimes::kUtcNow) + "]") return true;
  for (int row : {Plain::kStatus, Plain::kUtcSecond, Plain::kUtcMinute, Plain::kUtcHour,
                  Plain::kUtcMonth, Plain::kUtcYear, Plain::kUtcDay}) {
    if (p == "settings[" + std::to_string(row * Layout::kSettingsSlots) + "]") return true;
  }
  return false;
}

// The positions a call changed beyond the common steps.
inline std::vector<std::string> OperationWrites(const Blocks& before, const Blocks& after) {
  std::vector<std::string> out;
  for (const std::string& p : Differences(before, after)) {
    if (!IsCommonStepPosition(p)) out.push_back(p);
  }
  return out;
}

}  // namespace EngineTest
