// The fixed scenario run by the engine built for this machine, linked directly: the reference that
// the 32-bit DLL's dump is compared with.
#include <cstdio>

#include "scenario.h"

namespace {

class LinkedEngine : public E2E::Engine {
 public:
  bool Run(E2E::Blocks& b, const E2E::Request& r, double& result, std::string&) override {
    result =
        dllMF(r.mode, b.settings, b.limitLevels, b.breakoutLevels, b.bandLevels, b.rsiLevels,
              b.rsiBuffers, b.rsiLossBuffers, b.rsiGainBuffers, b.lineBuffers, b.engineState,
              b.symbolInts, b.symbolReals, b.symbolTimes, b.orderInts, b.orderReals, b.orderTimes,
              r.rates, r.rateCount, r.symbolIndex, r.orderType, r.orderIndex, 0, "e2e");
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
  LinkedEngine engine;
  const E2E::Summary summary = E2E::RunScenario(engine, out);
  std::fclose(out);
  std::printf("native: %s\n", E2E::Describe(summary).c_str());
  if (!summary.problem.empty()) {
    std::printf("native: FAILED: %s\n", summary.problem.c_str());
    return 1;
  }
  return 0;
}
