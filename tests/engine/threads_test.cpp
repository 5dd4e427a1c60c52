// dllMF on several threads at once, each caller with its own blocks: every thread gets exactly
// the results and blocks that the same caller gets alone.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "caller.h"

namespace EngineTest {
namespace {

struct Outcome {
  std::vector<double> results;
  std::unique_ptr<Blocks> blocks;
};

// One caller's whole replay. Callers differ by history and by whether their replicated settings
// differ between copies (then the results follow the copy indices drawn, so a generator state
// shared between threads would show).
Outcome Replay(int caller) {
  Outcome out;
  out.blocks = std::make_unique<Blocks>();
  Blocks& b = *out.blocks;
  b.rates = MakeHistory(400, 100 + caller);
  ApplyTypicalSettings(b, b.rates[40].close, caller % 2 == 1);
  ReplayHistory(b, 40, 3, &out.results);
  // The clock fields and utcNow tell the time of the last call, not a result.
  for (int row : {Plain::kUtcSecond, Plain::kUtcMinute, Plain::kUtcHour, Plain::kUtcMonth,
                  Plain::kUtcYear, Plain::kUtcDay}) {
    b.SetPlain(row, 0);
  }
  b.symbolTimes[SymbolTimes::kUtcNow] = 0;
  return out;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Threads, EachCallerGetsItsSingleThreadedResults) {
  constexpr int kCallers = 4;
  constexpr int kThreads = 8;

  // Alone: one caller at a time, each on a fresh thread as every terminal program has its own.
  std::vector<Outcome> alone(kCallers);
  for (int c = 0; c < kCallers; ++c) {
    std::thread([&alone, c] { alone[c] = Replay(c); }).join();
  }
  // The callers that draw copy indices must depend on them, or the test would not see a shared
  // generator: the same caller's results change when its thread has drawn before.
  std::vector<double> afterDraws;
  std::thread([&afterDraws] {
    Blocks warm;
    warm.rates = MakeHistory(40);
    warm.Run(Mode::kEntrySignal);
    afterDraws = Replay(1).results;
  }).join();
  ASSERT_FALSE(SameBits(afterDraws, alone[1].results));

  // Together: every thread starts its replay at the same moment.
  std::vector<Outcome> together(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&together, &ready, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      together[t] = Replay(t % kCallers);
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    const Outcome& expected = alone[t % kCallers];
    EXPECT_TRUE(SameBits(together[t].results, expected.results)) << "thread " << t;
    EXPECT_EQ(Differences(*expected.blocks, *together[t].blocks), std::vector<std::string>{})
        << "thread " << t;
  }
}

}  // namespace
}  // namespace EngineTest
