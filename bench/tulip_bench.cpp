// The engine against Tulip Indicators, in one process, in interleaved rounds.
//
// Each round times a batch of engine calls, then a batch of Tulip calls doing the comparable work,
// and keeps the ratio of the two times; the report gives the median ratio of all rounds and its
// spread (quartiles, minimum and maximum), since these machines are shared and separately timed
// runs disagree by a third. Tulip's work is always the four lines of the engine's mode 0 recomputed
// over the history, plus the 20-bar extremes (tulip_work.h, which also lists the rows).
//
//   bash tools/setup.sh   (fetches Tulip's sources into build/third_party/tulind)
//   cmake --preset native && cmake --build --preset native --target tulip_bench
//   build/native/bench/tulip_bench [rounds] [rows] [ENGINE.so]
//
// `rows` picks the rows to run by letter ("abdg" runs (a), (b), (d) and (g) only); all rows by
// default. ENGINE.so (a path with a slash): another build of libvaldrem_engine.so, whose dllMF and
// VrSync are measured instead of this program's. bench/run_i686_bench.sh runs the same rows with
// the 32-bit DLL.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tulip_work.h"

namespace {

// `name` of the shared engine library `path`, loaded for the life of the program.
void* Export(const char* path, const char* name) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  void* entry = library != nullptr ? dlsym(library, name) : nullptr;
  if (entry == nullptr) {
    std::fprintf(stderr, "tulip_bench: no %s in %s\n", name, path);
    std::exit(2);
  }
  return entry;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 301;
  const std::string rows = argc > 2 ? argv[2] : "abdgfme";
  Engine::DllMFFunction entry = &dllMF;
  Bench::ExpertTick::SyncFunction sync = &VrSync;
  if (argc > 3) {
    entry = reinterpret_cast<Engine::DllMFFunction>(Export(argv[3], "dllMF"));
    sync = reinterpret_cast<Bench::ExpertTick::SyncFunction>(Export(argv[3], "VrSync"));
    std::printf("the engine of %s\n", argv[3]);
  }
  std::printf("%d interleaved rounds; ns per call (medians), ratio engine/Tulip\n", rounds);
  Bench::RunRows(rounds, rows, entry, sync);
  return 0;
}
