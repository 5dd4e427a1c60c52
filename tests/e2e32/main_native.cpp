// The fixed scenario run by the engine built for this machine, linked directly: the reference that
// the 32-bit DLL's dump is compared with.
#include <cstdio>

#include "scenario.h"

namespace {

class LinkedBuild : public E2E::Build {
 public:
  bool DllMF(const Engine::CallerBlocks& blocks, int mode, const RateInfo* rates, int rateCount,
             const Engine::Target& target, double& result, std::string&) override {
    result = Engine::Invoke(blocks, mode, rates, rateCount, target);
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
  std::fclose(out);
  std::printf("native: %s\n", E2E::Describe(summary).c_str());
  if (!summary.problem.empty()) {
    std::printf("native: FAILED: %s\n", summary.problem.c_str());
    return 1;
  }
  return 0;
}
