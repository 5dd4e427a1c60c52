// A fixed engine scenario for comparing two builds of dllMF bit for bit: a short history growing
// tick by tick, in phases that between them put every moving-average method and applied price on
// the lines, every exit method on the orders, and replicated settings first in nine equal copies,
// then in copies that differ; run through modes 0 to 3 (and the call contract's edge cases).
// Every call's result and a hash of every block are written to a text dump, and every block in
// full at the end of each phase; two builds agree when their dumps are byte for byte the same.
#pragma once

#include <cstdio>
#include <string>

#include "caller/caller_blocks.h"
#include "engine/engine.h"
#include "sync/sync.h"
#include "trading/planner.h"

namespace E2E {

// The build under test, one member per export that the scenario calls. A member returns false
// when the call itself misbehaved (the reason in `problem`); the scenario then stops.
class Build {
 public:
  virtual ~Build() = default;
  // dllMF with the 24 arguments made of `blocks`, the history and `target` (the reserved
  // arguments 0 and an empty text, as Engine::Invoke passes them).
  virtual bool DllMF(const Engine::CallerBlocks& blocks, int mode, const RateInfo* rates,
                     int rateCount, const Engine::CallSelection& target, double& result,
                     std::string& problem) = 0;
  // The caller protocol's exports with their own arguments; the level arrays and the work blocks
  // (and VrSmallestChart's settings and symbol table) come from `blocks`.
  virtual bool VrSync(int* syncBlock, RateInfo* rates, int capacity, const MqlRates* fresh,
                      int freshCount, int chartBars, int oldestTime, const char* symbol, int period,
                      const Engine::CallerBlocks& blocks, int& result, std::string& problem) = 0;
  virtual bool VrSyncRates(int* syncBlock, RateInfo* rates, int capacity, const RateInfo* fresh,
                           int freshCount, int chartBars, int oldestTime, const char* symbol,
                           int period, const Engine::CallerBlocks& blocks, int& result,
                           std::string& problem) = 0;
  virtual bool VrReplay(const Engine::CallerBlocks& blocks, const RateInfo* rates, int rateCount,
                        int symbolIndex, int firstBar, double* levels, int levelRows, int& result,
                        std::string& problem) = 0;
  virtual bool VrSmallestChart(const Engine::CallerBlocks& blocks, int symbolIndex, int barsPerTick,
                               int& result, std::string& problem) = 0;
  // The trade planner.
  virtual bool VrPlanTrades(const double* orders, int orderCount, const double* market,
                            const double* policy, int* state, double* request, int& result,
                            std::string& problem) = 0;
};

struct Summary {
  int calls = 0;
  int callsByMode[4] = {};
  int nonzeroByMode[4] = {};  // results other than 0.0
  int syncCalls = 0;          // VrSync and VrSyncRates
  int restarts = 0;           // histories the protocol loaded from scratch
  int replayRows = 0;         // level-table rows written by VrReplay
  int plannerCalls = 0;       // VrPlanTrades calls
  int plannerRequests = 0;    // of them, the calls that answered a request
  std::string problem;        // empty when every call went well
};

// Runs the scenario and writes the dump to `out`.
Summary RunScenario(Build& build, std::FILE* out);

// The text printed by both programs after the scenario.
std::string Describe(const Summary& summary);

}  // namespace E2E
