// A fixed engine scenario for comparing two builds of dllMF bit for bit: a history of a few hundred
// bars growing tick by tick, settings that switch on every line and level, and several orders on
// both sides, run through modes 0 to 3. Every call's result and output blocks are written to a
// text dump; two builds agree when their dumps are byte for byte the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "engine/layout.h"

namespace E2E {

struct Blocks {
  static constexpr int kSymbols = 3;
  static constexpr int kOrders = 5;

  int settings[Engine::Layout::kSettingsSize] = {};
  double limitLevels[Engine::Layout::kLimitLevelCount] = {};
  double breakoutLevels[Engine::Layout::kBreakoutLevelCount] = {};
  double bandLevels[Engine::Layout::kBandLevelCount] = {};
  double rsiLevels[Engine::Layout::kRsiLevelCount] = {};
  double rsiBuffers[Engine::Layout::kLineBlockSize] = {};
  double rsiLossBuffers[Engine::Layout::kLineBlockSize] = {};
  double rsiGainBuffers[Engine::Layout::kLineBlockSize] = {};
  double lineBuffers[Engine::Layout::kLineBlockSize] = {};
  int engineState[Engine::Layout::kEngineStateSize] = {};
  int symbolInts[kSymbols * Engine::Layout::kSymbolRowLength] = {};
  double symbolReals[kSymbols * Engine::Layout::kSymbolRowLength] = {};
  int symbolTimes[kSymbols * Engine::Layout::kSymbolRowLength] = {};
  int orderInts[kOrders * Engine::Layout::kOrderRowLength] = {};
  double orderReals[kOrders * Engine::Layout::kOrderRowLength] = {};
  int orderTimes[kOrders * Engine::Layout::kOrderRowLength] = {};
};

// One call's own arguments; the blocks come from the Blocks passed with it.
struct Request {
  int mode;
  const RateInfo* rates;
  int rateCount;
  int symbolIndex;
  int orderType;
  int orderIndex;
};

// The build under test: runs dllMF with the 24 arguments made of `blocks` and `request`. Returns
// false when the call itself misbehaved (the reason in `problem`); the scenario then stops.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual bool Run(Blocks& blocks, const Request& request, double& result,
                   std::string& problem) = 0;
};

struct Summary {
  int calls = 0;
  int callsByMode[4] = {};
  int nonzeroByMode[4] = {};  // results other than 0.0
  std::string problem;        // empty when every call went well
};

// Runs the scenario and writes the dump to `out`.
Summary RunScenario(Engine& engine, std::FILE* out);

// The text printed by both programs after the scenario.
std::string Describe(const Summary& summary);

}  // namespace E2E
