// One dllMF call as the operations see it: the caller's blocks, the copy index N drawn for this
// call, and typed access to the named positions of layout.h.
#pragma once

#include <cstddef>

#include "engine/arith.h"
#include "engine/engine.h"
#include "engine/layout.h"

namespace Engine {

struct Call {
  int* settings;
  double* limitLevels;
  double* breakoutLevels;
  double* bandLevels;
  double* rsiLevels;
  double* rsiBuffers;
  double* rsiLossBuffers;
  double* rsiGainBuffers;
  double* lineBuffers;
  int* engineState;
  int* symbolInts;
  double* symbolReals;
  int* symbolTimes;
  int* orderInts;
  double* orderReals;
  int* orderTimes;
  const RateInfo* rates;
  int rateCount;
  int symbolIndex;
  int orderType;
  int orderIndex;
  int copyIndex;  // N, 1 to 9

  int& At(int row, int slot) const {
    return settings[std::ptrdiff_t{row} * Layout::kSettingsSlots + slot];
  }
  // A plain setting (slot 0 of its row).
  int Plain(int row) const { return At(row, Layout::kPlainSlot); }
  // A replicated setting, read at this call's copy index.
  int Replicated(int row) const { return At(row, copyIndex); }

  int SymbolInt(int element) const { return symbolInts[SymbolOffset() + element]; }
  double SymbolReal(int element) const { return symbolReals[SymbolOffset() + element]; }
  int SymbolTime(int element) const { return symbolTimes[SymbolOffset() + element]; }

  int& OrderInt(int element) const { return orderInts[OrderOffset() + element]; }
  double OrderReal(int element) const { return orderReals[OrderOffset() + element]; }
  int OrderTime(int element) const { return orderTimes[OrderOffset() + element]; }

  double PointSize() const { return SymbolReal(SymbolReals::kPointSize); }

  // A distance setting as a price difference: (units * distanceScale) as a wrapping int product,
  // converted to double, then multiplied by pointSize.
  double Distance(int units) const {
    return static_cast<double>(WrapMul(units, SymbolInt(SymbolInts::kDistanceScale))) * PointSize();
  }

  // The bar at `shift` (0 is the newest bar). The caller keeps 0 <= shift < rateCount.
  const RateInfo& Bar(int shift) const { return rates[rateCount - 1 - shift]; }

 private:
  std::ptrdiff_t SymbolOffset() const {
    return std::ptrdiff_t{symbolIndex} * Layout::kSymbolRowLength;
  }
  std::ptrdiff_t OrderOffset() const {
    return std::ptrdiff_t{orderIndex} * Layout::kOrderRowLength;
  }
};

}  // namespace Engine
