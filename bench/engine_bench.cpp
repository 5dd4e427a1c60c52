// Cost of every dllMF mode for a typical caller (the settings of tests/engine/support/caller.h: an
// EMA 21 and an LWMA 34 line, RSI 14 and RSI 21, a 20-bar channel, exit method 3 with both ladders)
// on a 1,000-bar and a 10,000-bar history. The comparison with another library is tulip_bench.
//
//   cmake --preset native -B build/bench -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/bench --target engine_bench && build/bench/bench/engine_bench

#include <benchmark/benchmark.h>

#include "caller.h"

namespace {

using namespace EngineTest;

// A caller whose history of `bars` bars has been followed from the start: every line is
// current, as on a terminal that has been running.
struct Warm {
  Blocks b;
  int bars;

  explicit Warm(int count) : bars(count) {
    b.rates = MakeHistory(count, 11);
    ApplyTypicalSettings(b, b.rates[count - 1].close);
    RunTick(b, bars, nullptr);
  }
};

// Mode 0 on the same bar as the previous call.
void BM_Mode0Unchanged(benchmark::State& state) {
  Warm w(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(w.b.Run(Engine::Mode::kUpdate, w.bars));
}

// Mode 0 on a history one bar longer than at the previous call.
void BM_Mode0OneNewBar(benchmark::State& state) {
  Warm w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Markers as the previous call, on one bar less, left them.
    w.b.engineState.fill(w.bars - 3);
    benchmark::DoNotOptimize(w.b.Run(Engine::Mode::kUpdate, w.bars));
  }
}

// Mode 0 with every marker reset: each line computed from the oldest bar.
void BM_Mode0FullRecomputation(benchmark::State& state) {
  Warm w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.b.engineState.fill(0);
    benchmark::DoNotOptimize(w.b.Run(Engine::Mode::kUpdate, w.bars));
  }
}

// Modes 1 to 3 for both sides (mode 3: the buy order in row 0, the sell order in row 1).
void OtherMode(benchmark::State& state, int mode) {
  Warm w(static_cast<int>(state.range(0)));
  int side = 0;
  for (auto _ : state) {
    w.b.orderType = side;
    w.b.orderIndex = side;
    benchmark::DoNotOptimize(w.b.Run(mode, w.bars));
    side ^= 1;
  }
}
void BM_Mode1EntrySignal(benchmark::State& state) { OtherMode(state, Engine::Mode::kEntrySignal); }
void BM_Mode2PendingPrice(benchmark::State& state) {
  OtherMode(state, Engine::Mode::kPendingPrice);
}
void BM_Mode3ExitLevel(benchmark::State& state) { OtherMode(state, Engine::Mode::kExitLevel); }

// Mode 4: only the steps every call makes (status, copy index, clock stamp), the floor under
// every figure above.
void BM_CommonStepsOnly(benchmark::State& state) {
  Warm w(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(w.b.Run(4, w.bars));
}

// A whole tick of the caller: mode 0, both entry tests, both pending prices, both exit levels.
void BM_TickAllModes(benchmark::State& state) {
  Warm w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RunTick(w.b, w.bars, nullptr);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_Mode0Unchanged)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Mode0OneNewBar)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Mode0FullRecomputation)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Mode1EntrySignal)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Mode2PendingPrice)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Mode3ExitLevel)->Arg(1000)->Arg(10000);
BENCHMARK(BM_CommonStepsOnly)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TickAllModes)->Arg(1000)->Arg(10000);

BENCHMARK_MAIN();
