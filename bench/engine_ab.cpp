// Two builds of the engine against each other, in one process, in interleaved rounds: the way to
// see whether a change made the engine faster on a machine whose separate runs disagree by a third
// (docs/performance.md). Both builds are libvaldrem_engine.so of the native preset, loaded side by
// side; the caller and the rounds are tulip_bench's (bench_caller.h).
//
//   engine_ab BEFORE.so AFTER.so [rounds [rows]]   (default 501 rounds, rows "ab")
//
// prints, for each row, the median time per call of each build and the median ratio AFTER/BEFORE
// of the rounds with its quartiles and extremes: below 1 the change made that row faster. Run a
// build against itself to see the spread of a ratio that should be 1. The rows, by letter, are
// tulip_bench's: (a) the mode-0 tick on an unchanged 1,000-bar history, (b) the full pass on 300
// bars with both RSI lines of 14 bars (one computation), (d) the same with RSI lines of 14 and 21
// bars (each its own chain), (g) a smoothed and a linear-weighted line with RSI lines of 14 and 21
// bars. A number instead of letters keeps the older form: rows (a) and (b) with RSI line 1 of that
// many bars.
//
//   engine_ab count ENGINE.so ROW CALLS
//
// makes CALLS calls of one row's work (a, b, d or g, or 1, 2 or 3: the mode of that number on the
// tick's 1,000 bars, both sides in turn) with one build and nothing else, for a count of the
// instructions of a call: under valgrind --tool=callgrind, dllMF's inclusive count over
// CALLS + 1 (the caller's first call is a full pass too).

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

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

namespace {

// The caller of a full-pass row, by letter.
CallerShape ShapeOf(char row) {
  return row == 'd' ? kDifferingRsi : row == 'g' ? kSmoothedLinearWeighted : CallerShape{};
}

int Count(const char* path, char row, int calls) {
  const bool tick = row == 'a' || (row >= '1' && row <= '3');
  EngineCaller caller(tick ? 1000 : 300, LoadEngine(path), ShapeOf(row));
  const int mode = row == 'a' ? Mode::kUpdate : row - '0';
  double keep = 0.0;
  for (int i = 0; i < calls; ++i) keep += tick ? caller.Call(mode, i & 1) : caller.FullPass();
  sink = keep;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "count") {
    return Count(argv[2], argv[3][0], std::atoi(argv[4]));
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: engine_ab BEFORE.so AFTER.so [rounds [rows]]\n");
    return 2;
  }
  const DllMFFunction before = LoadEngine(argv[1]);
  const DllMFFunction after = LoadEngine(argv[2]);
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 501;
  std::string rows = argc > 4 ? argv[4] : "ab";
  CallerShape tickShape;
  if (!rows.empty() && std::isdigit(static_cast<unsigned char>(rows[0]))) {
    tickShape.rsi1Period = std::atoi(rows.c_str());
    rows = "ab";
  }
  const auto wanted = [&rows](char row) { return rows.find(row) != std::string::npos; };
  std::printf("%d interleaved rounds; ns per call (medians), ratio after/before\n", rounds);
  std::printf("%-34s %8s %9s   %6s   %13s   %13s\n", "", "after", "before", "median", "quartiles",
              "min-max");

  if (wanted('a')) {
    EngineCaller tickBefore(1000, before, tickShape), tickAfter(1000, after, tickShape);
    Compare(
        "(a) mode-0 tick, 1,000 bars", [&tickAfter] { return tickAfter.Call(Mode::kUpdate); },
        [&tickBefore] { return tickBefore.Call(Mode::kUpdate); }, rounds);
  }
  struct FullRow {
    char letter;
    const char* name;
    CallerShape shape;
  };
  const FullRow fullRows[] = {
      {'b', "(b) full pass 300", tickShape},
      {'d', "(d) full pass 300, RSI 14/21", ShapeOf('d')},
      {'g', "(g) SMMA/LWMA, RSI 14/21", ShapeOf('g')},
  };
  for (const FullRow& row : fullRows) {
    if (!wanted(row.letter)) continue;
    EngineCaller fullBefore(300, before, row.shape), fullAfter(300, after, row.shape);
    Compare(
        row.name, [&fullAfter] { return fullAfter.FullPass(); },
        [&fullBefore] { return fullBefore.FullPass(); }, rounds);
  }
  return 0;
}
