// One dllMF call as the operations see it: the caller's blocks, the copy index N drawn for this
// call, and typed access to the named positions of layout.h.
//
// Access follows the constness of the Call: through a const Call every block reads, and only a Call
// that is not const hands out what may be written (the level pairs, the line rows, the markers,
// exitPoints, regimeDistance level 1). So an operation's signature says whether it writes the
// caller's blocks.
#pragma once

#include <cstddef>

#include "engine/arith.h"
#include "engine/layout.h"
#include "engine/rate_info.h"

namespace Engine {

class Call {
 public:
  Call(int* settings, double* limitLevels, double* breakoutLevels, double* bandLevels,
       double* rsiLevels, double* rsiBuffers, double* rsiLossBuffers, double* rsiGainBuffers,
       double* lineBuffers, int* engineState, int* symbolInts, double* symbolReals,
       int* symbolTimes, int* orderInts, double* orderReals, int* orderTimes, const RateInfo* rates,
       int rateCount, int symbolIndex, int orderType, int orderIndex, int copyIndex)
      : m_settings(settings),
        m_limitLevels(limitLevels),
        m_breakoutLevels(breakoutLevels),
        m_bandLevels(bandLevels),
        m_rsiLevels(rsiLevels),
        m_rsiBuffers(rsiBuffers),
        m_rsiLossBuffers(rsiLossBuffers),
        m_rsiGainBuffers(rsiGainBuffers),
        m_lineBuffers(lineBuffers),
        m_engineState(engineState),
        m_symbolInts(symbolInts),
        m_symbolReals(symbolReals),
        m_symbolTimes(symbolTimes),
        m_orderInts(orderInts),
        m_orderReals(orderReals),
        m_orderTimes(orderTimes),
        m_rates(rates),
        m_rateCount(rateCount),
        m_symbolIndex(symbolIndex),
        m_orderType(orderType),
        m_orderIndex(orderIndex),
        m_copyIndex(copyIndex) {}

  // The history and the call's arguments.
  const RateInfo* Rates() const { return m_rates; }
  int RateCount() const { return m_rateCount; }
  int OrderType() const { return m_orderType; }
  int CopyIndex() const { return m_copyIndex; }  // N, 1 to 9

  // The bar at `shift` (0 is the newest bar). The caller keeps 0 <= shift < rateCount.
  const RateInfo& Bar(int shift) const { return m_rates[m_rateCount - 1 - shift]; }

  // Slot `slot` of settings row `row`.
  int At(int row, int slot) const { return m_settings[SettingOffset(row, slot)]; }
  int& At(int row, int slot) { return m_settings[SettingOffset(row, slot)]; }
  // A plain setting (slot 0 of its row).
  int Plain(int row) const { return At(row, Layout::kPlainSlot); }
  // A replicated setting, read at this call's copy index.
  int Replicated(int row) const { return At(row, m_copyIndex); }

  // Elements of the rows symbolIndex and orderIndex.
  int SymbolInt(int element) const { return m_symbolInts[SymbolOffset() + element]; }
  double SymbolReal(int element) const { return m_symbolReals[SymbolOffset() + element]; }
  int SymbolTime(int element) const { return m_symbolTimes[SymbolOffset() + element]; }
  int OrderInt(int element) const { return m_orderInts[OrderOffset() + element]; }
  int& OrderInt(int element) { return m_orderInts[OrderOffset() + element]; }
  double OrderReal(int element) const { return m_orderReals[OrderOffset() + element]; }
  int OrderTime(int element) const { return m_orderTimes[OrderOffset() + element]; }

  double PointSize() const { return SymbolReal(SymbolReals::kPointSize); }

  // A distance setting as a price difference: (units * distanceScale) as a wrapping int product,
  // converted to double, then multiplied by pointSize.
  double Distance(int units) const {
    return static_cast<double>(WrapMul(units, SymbolInt(SymbolInts::kDistanceScale))) * PointSize();
  }

  // The level pairs of mode 0, which modes 2 and 3 read.
  const double* LimitLevels() const { return m_limitLevels; }
  double* LimitLevels() { return m_limitLevels; }
  const double* BreakoutLevels() const { return m_breakoutLevels; }
  double* BreakoutLevels() { return m_breakoutLevels; }
  const double* BandLevels() const { return m_bandLevels; }
  double* BandLevels() { return m_bandLevels; }
  const double* RsiLevels() const { return m_rsiLevels; }
  double* RsiLevels() { return m_rsiLevels; }

  // Row k (0 or 1) of a line block, and the processed-bar markers of engineState.
  double* LineBuffers() { return m_lineBuffers; }
  double* LineRow(int k) { return m_lineBuffers + RowOffset(k); }
  double* RsiRow(int r) { return m_rsiBuffers + RowOffset(r); }
  double* RsiLossRow(int r) { return m_rsiLossBuffers + RowOffset(r); }
  double* RsiGainRow(int r) { return m_rsiGainBuffers + RowOffset(r); }
  int Marker(int element) const { return m_engineState[element]; }
  int& Marker(int element) { return m_engineState[element]; }

 private:
  static std::ptrdiff_t SettingOffset(int row, int slot) {
    return std::ptrdiff_t{row} * Layout::kSettingsSlots + slot;
  }
  static std::ptrdiff_t RowOffset(int k) { return std::ptrdiff_t{k} * Layout::kLineLength; }
  std::ptrdiff_t SymbolOffset() const {
    return std::ptrdiff_t{m_symbolIndex} * Layout::kSymbolRowLength;
  }
  std::ptrdiff_t OrderOffset() const {
    return std::ptrdiff_t{m_orderIndex} * Layout::kOrderRowLength;
  }

  int* m_settings;
  double* m_limitLevels;
  double* m_breakoutLevels;
  double* m_bandLevels;
  double* m_rsiLevels;
  double* m_rsiBuffers;
  double* m_rsiLossBuffers;
  double* m_rsiGainBuffers;
  double* m_lineBuffers;
  int* m_engineState;
  int* m_symbolInts;
  double* m_symbolReals;
  int* m_symbolTimes;
  int* m_orderInts;
  double* m_orderReals;
  int* m_orderTimes;
  const RateInfo* m_rates;
  int m_rateCount;
  int m_symbolIndex;
  int m_orderType;
  int m_orderIndex;
  int m_copyIndex;
};

}  // namespace Engine
