// Cost of a mode-0 call on a 1,000-bar history with two moving-average lines (simple over 20 bars,
// linear-weighted over 50) and two RSI lines (14 bars): on an unchanged history, after one new bar,
// and with every marker reset (a computation from the oldest bar). Every case also counts the heap
// allocations made during its calls, which must be none.
//
//   cmake --preset native -B build/bench -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/bench --target mode0_bench && build/bench/bench/mode0_bench

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "engine.h"
#include "layout.h"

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

using namespace Engine;

constexpr int kBars = 1000;

struct Mode0Blocks {
  std::array<int, Layout::kSettingsSize> settings{};
  std::array<double, Layout::kLimitLevelCount> limitLevels{};
  std::array<double, Layout::kBreakoutLevelCount> breakoutLevels{};
  std::array<double, Layout::kBandLevelCount> bandLevels{};
  std::array<double, Layout::kRsiLevelCount> rsiLevels{};
  std::array<double, Layout::kLineBlockSize> rsiBuffers{};
  std::array<double, Layout::kLineBlockSize> rsiLossBuffers{};
  std::array<double, Layout::kLineBlockSize> rsiGainBuffers{};
  std::array<double, Layout::kLineBlockSize> lineBuffers{};
  std::array<int, Layout::kEngineStateSize> engineState{};
  std::array<int, Layout::kSymbolRowLength> symbolInts{};
  std::array<double, Layout::kSymbolRowLength> symbolReals{};
  std::array<int, Layout::kSymbolRowLength> symbolTimes{};
  std::array<int, Layout::kOrderRowLength> orderInts{};
  std::array<double, Layout::kOrderRowLength> orderReals{};
  std::array<int, Layout::kOrderRowLength> orderTimes{};
  std::vector<RateInfo> rates;

  Mode0Blocks() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> step(-20, 20), wick(0, 15);
    int close = 110000;
    for (int i = 0; i < kBars; ++i) {
      const int open = close;
      close += step(random);
      const int high = std::max(open, close) + wick(random);
      const int low = std::min(open, close) - wick(random);
      rates.push_back(
          RateInfo{1700000000 + 60 * i, open * 1e-5, low * 1e-5, high * 1e-5, close * 1e-5, 1.0});
    }
    Replicated(Replicated::kLine0Period, 20);
    Replicated(Replicated::kLine0Method, Method::kSimple);
    Replicated(Replicated::kLine1Period, 50);
    Replicated(Replicated::kLine1Method, Method::kLinearWeighted);
    Replicated(Replicated::kRsi0Period, 14);
    Replicated(Replicated::kRsi1Period, 14);
    Replicated(Replicated::kRsi1Price, Price::kTypical);
    Plain(Plain::kRsi0Threshold, 30);
    Plain(Plain::kRsi1Threshold, 25);
    Plain(Plain::kLine0LowerDistance, 20);
    Plain(Plain::kLine0UpperDistance, 20);
    Plain(Plain::kLine1LowerDistance, 30);
    Plain(Plain::kLine1UpperDistance, 30);
    symbolInts[SymbolInts::kDistanceScale] = 10;
    symbolReals[SymbolReals::kPointSize] = 0.00001;
  }

  void Plain(int row, int value) { settings[row * Layout::kSettingsSlots] = value; }
  void Replicated(int row, int value) {
    for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
      settings[row * Layout::kSettingsSlots + slot] = value;
    }
  }

  double Run() {
    return dllMF(0, settings.data(), limitLevels.data(), breakoutLevels.data(), bandLevels.data(),
                 rsiLevels.data(), rsiBuffers.data(), rsiLossBuffers.data(), rsiGainBuffers.data(),
                 lineBuffers.data(), engineState.data(), symbolInts.data(), symbolReals.data(),
                 symbolTimes.data(), orderInts.data(), orderReals.data(), orderTimes.data(),
                 rates.data(), kBars, 0, 0, 0, 0, "");
  }
};

// How the markers stand before each call.
enum class Start { kUnchanged, kOneNewBar, kFromOldestBar };

void Mode0Call(benchmark::State& state, Start start) {
  Mode0Blocks b;
  b.Run();  // the first pass: every later call continues from it
  const long long before = allocations.load();
  for (auto _ : state) {
    if (start == Start::kOneNewBar) b.engineState.fill(kBars - 3);
    if (start == Start::kFromOldestBar) b.engineState.fill(0);
    benchmark::DoNotOptimize(b.Run());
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
