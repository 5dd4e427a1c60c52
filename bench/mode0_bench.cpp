// Cost of a mode-0 call on a 1,000-bar history with two moving-average lines (simple over 20 bars,
// linear-weighted over 50) and two RSI lines (14 bars): on an unchanged history, after one new bar,
// and with every marker reset (a computation from the oldest bar). Every case also counts the heap
// allocations made during its calls, which must be none.
//
//   cmake --preset native -B build/bench -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/bench --target mode0_bench && build/bench/bench/mode0_bench

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "blocks.h"
#include "caller_settings.h"

namespace {

std::atomic<long long> allocations{0};

// Kept out of line: inlined into a caller, a free() of memory from operator new draws a
// mismatched-allocation warning although the pair below is consistent.
[[gnu::noinline]] void* Allocate(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void Release(void* p) { std::free(p); }

}  // namespace

// Every allocation of the program passes through here, so that a call that allocates shows.
void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

using namespace EngineTest;

constexpr int kBars = 1000;

// The blocks of one caller, with the two moving-average lines and the two RSI lines switched on.
Blocks Mode0Blocks() {
  Blocks b;
  b.rates = MakeHistory(kBars, 7);
  TestData::CallerSettings s = TestData::AllOff();
  s.lines[0] = {20, Method::kSimple, Price::kClose, 20, 20};
  s.lines[1] = {50, Method::kLinearWeighted, Price::kClose, 30, 30};
  s.rsi[0] = {14, Price::kClose, 30};
  s.rsi[1] = {14, Price::kTypical, 25};
  TestData::Apply(s, b.View());
  return b;
}

// How the markers stand before each call.
enum class Start { kUnchanged, kOneNewBar, kFromOldestBar };

void Mode0Call(benchmark::State& state, Start start) {
  Blocks b = Mode0Blocks();
  b.Run(Mode::kUpdate);  // the first pass: every later call continues from it
  const long long before = allocations.load();
  for (auto _ : state) {
    if (start == Start::kOneNewBar) b.engineState.fill(kBars - 3);
    if (start == Start::kFromOldestBar) b.engineState.fill(0);
    benchmark::DoNotOptimize(b.Run(Mode::kUpdate));
    benchmark::ClobberMemory();
  }
  const long long made = allocations.load() - before;
  state.counters["allocs"] = static_cast<double>(made);
  if (made != 0) state.SkipWithError("mode 0 allocated memory");
}

void BM_Mode0Unchanged(benchmark::State& state) { Mode0Call(state, Start::kUnchanged); }
void BM_Mode0OneNewBar(benchmark::State& state) { Mode0Call(state, Start::kOneNewBar); }
void BM_Mode0FullRecomputation(benchmark::State& state) { Mode0Call(state, Start::kFromOldestBar); }

BENCHMARK(BM_Mode0Unchanged);
BENCHMARK(BM_Mode0OneNewBar);
BENCHMARK(BM_Mode0FullRecomputation);

}  // namespace

BENCHMARK_MAIN();
