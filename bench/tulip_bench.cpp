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
//   build/native/bench/tulip_bench [rounds] [rows]
//
// `rows` picks the rows to run by letter ("abdg" runs (a), (b), (d) and (g) only); all rows by
// default. bench/run_i686_bench.sh runs the same rows with the 32-bit DLL.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tulip_work.h"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 301;
  const std::string rows = argc > 2 ? argv[2] : "abdgfme";
  std::printf("%d interleaved rounds; ns per call (medians), ratio engine/Tulip\n", rounds);
  Bench::RunRows(rounds, rows, &dllMF, &VrSync);
  return 0;
}
