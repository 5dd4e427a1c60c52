// The caller's side of dllMF for C++ programs: where a caller keeps each argument block, and one
// call made from them. The outside mirror of the engine's own view of a call (engine/call.h):
// programs that drive the engine (the replay tool, the caller protocol's Follower, benchmarks,
// fuzz targets, tests, the end-to-end run) describe their blocks once with CallerBlocks and call
// through Invoke instead of writing out 24 arguments. Not part of the DLL: a program links the
// engine (or loads the DLL) beside it.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/engine.h"
#include "engine/layout.h"

namespace Engine {

// The addresses of a caller's blocks. The caller owns the memory and keeps it from call to call;
// the sizes are those of layout.h, and the per-symbol and per-order tables hold as many rows as
// the indices the caller passes need (row 0 of symbolTimes always, for the clock).
struct CallerBlocks {
  int* settings = nullptr;
  double* limitLevels = nullptr;
  double* breakoutLevels = nullptr;
  double* bandLevels = nullptr;
  double* rsiLevels = nullptr;
  double* rsiBuffers = nullptr;
  double* rsiLossBuffers = nullptr;
  double* rsiGainBuffers = nullptr;
  double* lineBuffers = nullptr;
  int* engineState = nullptr;
  int* symbolInts = nullptr;
  double* symbolReals = nullptr;
  int* symbolTimes = nullptr;
  int* orderInts = nullptr;
  double* orderReals = nullptr;
  int* orderTimes = nullptr;

  // Settings: slot `slot` of row `row`; a plain setting; a replicated setting written into all
  // nine of its copy slots.
  int& Setting(int row, int slot) {
    return settings[std::ptrdiff_t{row} * Layout::kSettingsSlots + slot];
  }
  int Setting(int row, int slot) const {
    return settings[std::ptrdiff_t{row} * Layout::kSettingsSlots + slot];
  }
  void SetPlain(int row, int value) { Setting(row, Layout::kPlainSlot) = value; }
  void SetReplicated(int row, int value) {
    for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
      Setting(row, slot) = value;
    }
  }
  int Status() const { return Setting(Plain::kStatus, Layout::kPlainSlot); }

  // Element `element` of a per-symbol or per-order row.
  int& SymbolInt(int row, int element) { return symbolInts[SymbolAt(row, element)]; }
  double& SymbolReal(int row, int element) { return symbolReals[SymbolAt(row, element)]; }
  int& SymbolTime(int row, int element) { return symbolTimes[SymbolAt(row, element)]; }
  int& OrderInt(int row, int element) { return orderInts[OrderAt(row, element)]; }
  double& OrderReal(int row, int element) { return orderReals[OrderAt(row, element)]; }
  int& OrderTime(int row, int element) { return orderTimes[OrderAt(row, element)]; }

  // Zeroes what the caller zeroes before its first call on a bar history: the four line blocks
  // and engineState (every line is then computed from the oldest bar on the next mode-0 call).
  void ResetLines();

 private:
  static std::ptrdiff_t SymbolAt(int row, int element) {
    return std::ptrdiff_t{row} * Layout::kSymbolRowLength + element;
  }
  static std::ptrdiff_t OrderAt(int row, int element) {
    return std::ptrdiff_t{row} * Layout::kOrderRowLength + element;
  }
};

// What one call selects beside the blocks: which symbol row, which side or kind of order, and which
// order row.
struct CallSelection {
  int symbolIndex = 0;
  int orderType = 0;
  int orderIndex = 0;
};

// The type of dllMF, and of the same export found in another build (a loaded DLL).
using DllMFFunction = decltype(&dllMF);

// Calls `entry` (dllMF unless given) with the 24 arguments made of `blocks`, the history and
// `selection`; the reserved arguments are 0 and an empty text. Returns the call's result.
double Invoke(const CallerBlocks& blocks, int mode, const RateInfo* rates, int rateCount,
              const CallSelection& selection = {}, DllMFFunction entry = &dllMF);

// Zeroed storage for every block of one caller, with `symbols` per-symbol rows and `orders`
// per-order rows (at least one each).
class BlockStorage {
 public:
  explicit BlockStorage(int symbols = 1, int orders = 1);

  // The blocks of this storage. The addresses stay valid for the storage's life (it is neither
  // copied nor moved).
  CallerBlocks& Blocks() { return m_blocks; }
  const CallerBlocks& Blocks() const { return m_blocks; }

  BlockStorage(const BlockStorage&) = delete;
  BlockStorage& operator=(const BlockStorage&) = delete;

  std::vector<int> settings;
  std::vector<double> limitLevels, breakoutLevels, bandLevels, rsiLevels;
  std::vector<double> rsiBuffers, rsiLossBuffers, rsiGainBuffers, lineBuffers;
  std::vector<int> engineState;
  std::vector<int> symbolInts;
  std::vector<double> symbolReals;
  std::vector<int> symbolTimes;
  std::vector<int> orderInts;
  std::vector<double> orderReals;
  std::vector<int> orderTimes;

 private:
  CallerBlocks m_blocks;
};

}  // namespace Engine
