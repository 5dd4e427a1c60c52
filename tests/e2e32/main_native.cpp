// The fixed scenario run by the engine built for this machine, linked directly: the reference that
// the 32-bit DLL's dump is compared with.
#include <cstdio>

#include "programs.h"
#include "scenario.h"

namespace {

class LinkedBuild : public E2E::Build {
 public:
  bool DllMF(const Engine::CallerBlocks& blocks, int mode, const RateInfo* rates, int rateCount,
             const Engine::CallSelection& target, double& result, std::string&) override {
    result = Engine::Invoke(blocks, mode, rates, rateCount, target);
    return true;
  }
  bool VrSync(int* syncBlock, RateInfo* rates, int capacity, const MqlRates* fresh, int freshCount,
              int chartBars, int oldestTime, const char* symbol, int period,
              const Engine::CallerBlocks& b, int& result, std::string&) override {
    result =
        ::VrSync(syncBlock, rates, capacity, fresh, freshCount, chartBars, oldestTime, symbol,
                 period, b.limitLevels, b.breakoutLevels, b.bandLevels, b.rsiLevels, b.rsiBuffers,
                 b.rsiLossBuffers, b.rsiGainBuffers, b.lineBuffers, b.engineState);
    return true;
  }
  bool VrSyncRates(int* syncBlock, RateInfo* rates, int capacity, const RateInfo* fresh,
                   int freshCount, int chartBars, int oldestTime, const char* symbol, int period,
                   const Engine::CallerBlocks& b, int& result, std::string&) override {
    result = ::VrSyncRates(syncBlock, rates, capacity, fresh, freshCount, chartBars, oldestTime,
                           symbol, period, b.limitLevels, b.breakoutLevels, b.bandLevels,
                           b.rsiLevels, b.rsiBuffers, b.rsiLossBuffers, b.rsiGainBuffers,
                           b.lineBuffers, b.engineState);
    return true;
  }
  bool VrReplay(const Engine::CallerBlocks& b, const RateInfo* rates, int rateCount,
                int symbolIndex, int firstBar, double* levels, int levelRows, int& result,
                std::string&) override {
    result = ::VrReplay(b.settings, b.limitLevels, b.breakoutLevels, b.bandLevels, b.rsiLevels,
                        b.rsiBuffers, b.rsiLossBuffers, b.rsiGainBuffers, b.lineBuffers,
                        b.engineState, b.symbolInts, b.symbolReals, b.symbolTimes, rates, rateCount,
                        symbolIndex, firstBar, levels, levelRows);
    return true;
  }
  bool VrSmallestChart(const Engine::CallerBlocks& b, int symbolIndex, int barsPerTick, int& result,
                       std::string&) override {
    result = ::VrSmallestChart(b.settings, b.symbolInts, symbolIndex, barsPerTick);
    return true;
  }
  bool VrPlanTrades(const double* orders, int orderCount, const double* market,
                    const double* policy, int* state, double* request, int& result,
                    std::string&) override {
    result = ::VrPlanTrades(orders, orderCount, market, policy, state, request);
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DUMP_FILE\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  LinkedBuild build;
  const E2E::Summary summary = E2E::RunScenario(build, out);
  const E2E::ProgramSummary programs = E2E::RunPrograms(out);
  std::fclose(out);
  std::printf("native: %s\n", E2E::Describe(summary).c_str());
  std::printf("native: %s\n", E2E::Describe(programs).c_str());
  if (!summary.problem.empty() || !programs.problem.empty()) {
    std::printf("native: FAILED: %s%s\n", summary.problem.c_str(), programs.problem.c_str());
    return 1;
  }
  return 0;
}
