// Two builds of the engine against each other, in one process, in interleaved rounds: the way to
// see whether a change made the engine faster on a machine whose separate runs disagree by a third
// (docs/performance.md). Both builds are libvaldrem_engine.so of the native preset, loaded side by
// side; the caller and the rounds are tulip_bench's (bench_caller.h).
//
//   engine_ab BEFORE.so AFTER.so [rounds [rsi1Period]]   (default 501 rounds, RSI line 1 of 14
//   bars)
//
// prints, for (a) the mode-0 tick on an unchanged 1,000-bar history and (b) the full pass on 300
// bars, the median time per call of each build and the median ratio AFTER/BEFORE of the rounds
// with its quartiles and extremes: below 1 the change made that row faster. Run a build against
// itself to see the spread of a ratio that should be 1. `rsi1Period` other than 14 gives the caller
// two RSI lines that differ (each its own chain).

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "bench_caller.h"

namespace {

using namespace Bench;

// The dllMF of a shared engine library, loaded for the life of the program.
DllMFFunction LoadEngine(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "engine_ab: cannot load %s: %s\n", path, dlerror());
    std::exit(2);
  }
  void* entry = dlsym(library, "dllMF");
  if (entry == nullptr) {
    std::fprintf(stderr, "engine_ab: %s has no dllMF\n", path);
    std::exit(2);
  }
  return reinterpret_cast<DllMFFunction>(entry);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: engine_ab BEFORE.so AFTER.so [rounds [rsi1Period]]\n");
    return 2;
  }
  const DllMFFunction before = LoadEngine(argv[1]);
  const DllMFFunction after = LoadEngine(argv[2]);
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 501;
  const int rsi1Period = argc > 4 ? std::atoi(argv[4]) : kPeriod;
  std::printf("%d interleaved rounds; ns per call (medians), ratio after/before\n", rounds);
  std::printf("%-34s %8s %9s   %6s   %13s   %13s\n", "", "after", "before", "median", "quartiles",
              "min-max");

  EngineCaller tickBefore(1000, before, rsi1Period), tickAfter(1000, after, rsi1Period);
  Compare(
      "(a) mode-0 tick, 1,000 bars", [&tickAfter] { return tickAfter.Call(Mode::kUpdate); },
      [&tickBefore] { return tickBefore.Call(Mode::kUpdate); }, rounds);
  EngineCaller fullBefore(300, before, rsi1Period), fullAfter(300, after, rsi1Period);
  Compare(
      "(b) full pass, 300 bars", [&fullAfter] { return fullAfter.FullPass(); },
      [&fullBefore] { return fullBefore.FullPass(); }, rounds);
  return 0;
}
