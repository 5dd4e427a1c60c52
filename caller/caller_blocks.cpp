#include "caller/caller_blocks.h"

#include <algorithm>

namespace Engine {

void CallerBlocks::ResetLines() {
  std::fill_n(rsiBuffers, Layout::kLineBlockSize, 0.0);
  std::fill_n(rsiLossBuffers, Layout::kLineBlockSize, 0.0);
  std::fill_n(rsiGainBuffers, Layout::kLineBlockSize, 0.0);
  std::fill_n(lineBuffers, Layout::kLineBlockSize, 0.0);
  std::fill_n(engineState, Layout::kEngineStateSize, 0);
}

double Invoke(const CallerBlocks& b, int mode, const RateInfo* rates, int rateCount,
              const CallSelection& selection, DllMFFunction entry) {
  return entry(mode, b.settings, b.limitLevels, b.breakoutLevels, b.bandLevels, b.rsiLevels,
               b.rsiBuffers, b.rsiLossBuffers, b.rsiGainBuffers, b.lineBuffers, b.engineState,
               b.symbolInts, b.symbolReals, b.symbolTimes, b.orderInts, b.orderReals, b.orderTimes,
               rates, rateCount, selection.symbolIndex, selection.orderType, selection.orderIndex,
               0, "");
}

BlockStorage::BlockStorage(int symbols, int orders)
    : settings(Layout::kSettingsSize),
      limitLevels(Layout::kLimitLevelCount),
      breakoutLevels(Layout::kBreakoutLevelCount),
      bandLevels(Layout::kBandLevelCount),
      rsiLevels(Layout::kRsiLevelCount),
      rsiBuffers(Layout::kLineBlockSize),
      rsiLossBuffers(Layout::kLineBlockSize),
      rsiGainBuffers(Layout::kLineBlockSize),
      lineBuffers(Layout::kLineBlockSize),
      engineState(Layout::kEngineStateSize),
      symbolInts(std::size_t(std::max(symbols, 1)) * Layout::kSymbolRowLength),
      symbolReals(std::size_t(std::max(symbols, 1)) * Layout::kSymbolRowLength),
      symbolTimes(std::size_t(std::max(symbols, 1)) * Layout::kSymbolRowLength),
      orderInts(std::size_t(std::max(orders, 1)) * Layout::kOrderRowLength),
      orderReals(std::size_t(std::max(orders, 1)) * Layout::kOrderRowLength),
      orderTimes(std::size_t(std::max(orders, 1)) * Layout::kOrderRowLength) {
  m_blocks = CallerBlocks{
      settings.data(),    limitLevels.data(), breakoutLevels.data(), bandLevels.data(),
      rsiLevels.data(),   rsiBuffers.data(),  rsiLossBuffers.data(), rsiGainBuffers.data(),
      lineBuffers.data(), engineState.data(), symbolInts.data(),     symbolReals.data(),
      symbolTimes.data(), orderInts.data(),   orderReals.data(),     orderTimes.data()};
}

}  // namespace Engine
