// The per-tick cost of VrSync (the merge of the newest bars and their conversion from MqlRates) on
// a chart of 1,000 and of 100,000 bars: a normal tick (the forming bar changes), a new bar on a
// growing chart, and a new bar on a capped chart (the oldest bar leaves). Rounds of the two lengths
// are interleaved; the medians and the spread (lowest and highest round) are printed in ns per
// tick.
//
//   build/native/bench/sync_bench [rounds]

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bar_history.h"
#include "caller/caller_blocks.h"
#include "sync/sync.h"

namespace {

constexpr int kLengths[] = {1000, 100000};
constexpr int kExtraBars = 2000;  // bars after the loaded ones, for the new-bar cases

// The benchmarks' bar history (bar_history.h) as the terminal's records: minute bars from
// 2020-01-01, spread 10.
std::vector<MqlRates> MakeChart(int bars) {
  TestData::HistoryShape shape;
  shape.firstTime = 1577836800;
  const std::vector<RateInfo> history = TestData::MakeHistory(bars, 1, shape);
  std::vector<MqlRates> out(history.size());
  for (std::size_t i = 0; i < history.size(); ++i) {
    const RateInfo& from = history[i];
    MqlRates& bar = out[i];
    bar.time = from.time;
    bar.open = from.open;
    bar.high = from.high;
    bar.low = from.low;
    bar.close = from.close;
    bar.tick_volume = 100 + static_cast<std::int64_t>(i % 50);
    bar.spread = 10;
    bar.real_volume = 0;
  }
  return out;
}

// One caller of the protocol on one chart.
class Caller {
 public:
  explicit Caller(int length) : m_length(length), m_chart(MakeChart(length + kExtraBars)) {}

  // Loads the first `length` bars (not timed).
  void Load() {
    m_block.fill(0);
    m_rates.assign(static_cast<std::size_t>(m_length + kExtraBars), RateInfo{});
    if (Sync(0, m_length, m_length) != Sync::Result::kInStep) std::abort();
  }

  // `ticks` ticks on the forming bar: its close moves, nothing else.
  void NormalTicks(int ticks) {
    MqlRates& forming = m_chart[static_cast<std::size_t>(m_length - 1)];
    const double close = forming.close;
    for (int i = 0; i < ticks; ++i) {
      forming.close = close + (i & 7) * 0.00001;
      Check(Sync(0, m_length, Sync::Caller::kFreshBars));
    }
    forming.close = close;
  }

  // `bars` new bars on a chart that grows.
  void NewBars(int bars) {
    for (int i = 1; i <= bars; ++i) Check(Sync(0, m_length + i, Sync::Caller::kFreshBars));
  }

  // `bars` new bars on a chart capped at its length: the oldest bar leaves with each new one.
  void SlidingBars(int bars) {
    for (int i = 1; i <= bars; ++i) Check(Sync(i, m_length, Sync::Caller::kFreshBars));
  }

 private:
  // The chart shows `chartBars` bars from `first`; the newest `fresh` of them are passed.
  int Sync(int first, int chartBars, int fresh) {
    Engine::CallerBlocks& w = m_work.Blocks();
    const MqlRates* newest = m_chart.data() + first + chartBars - fresh;
    return VrSync(m_block.data(), m_rates.data(), static_cast<int>(m_rates.size()), newest, fresh,
                  chartBars, static_cast<int>(m_chart[static_cast<std::size_t>(first)].time),
                  "EURUSD", 1, w.limitLevels, w.breakoutLevels, w.bandLevels, w.rsiLevels,
                  w.rsiBuffers, w.rsiLossBuffers, w.rsiGainBuffers, w.lineBuffers, w.engineState);
  }
  static void Check(int result) {
    if (result != Sync::Result::kInStep) {
      std::fprintf(stderr, "sync answered %d\n", result);
      std::abort();
    }
  }

  int m_length;
  std::vector<MqlRates> m_chart;
  std::vector<RateInfo> m_rates;
  std::array<int, Sync::Block::kSize> m_block{};
  Engine::BlockStorage m_work;
};

struct Case {
  const char* name;
  int operations;  // ticks per round
  void (Caller::*run)(int);
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  const Case cases[] = {
      {"normal tick (forming bar changes)", 20000, &Caller::NormalTicks},
      {"new bar, growing chart", kExtraBars, &Caller::NewBars},
      {"new bar, capped chart (slide)", 200, &Caller::SlidingBars},
  };
  std::vector<std::unique_ptr<Caller>> callers;
  for (int length : kLengths) callers.push_back(std::make_unique<Caller>(length));

  std::printf("VrSync per tick, ns (%d interleaved rounds): median [lowest, highest]\n", rounds);
  std::printf("%-36s %28s %28s %8s\n", "", "1,000 bars", "100,000 bars", "ratio");
  for (const Case& c : cases) {
    std::vector<double> ns[2];
    for (int round = 0; round < rounds; ++round) {
      // Alternate which length goes first, so that neither always runs on a warmer machine.
      for (int k = 0; k < 2; ++k) {
        const int which = (round + k) % 2;
        Caller& caller = *callers[static_cast<std::size_t>(which)];
        caller.Load();
        const auto start = std::chrono::steady_clock::now();
        (caller.*c.run)(c.operations);
        const auto stop = std::chrono::steady_clock::now();
        ns[which].push_back(std::chrono::duration<double, std::nano>(stop - start).count() /
                            c.operations);
      }
    }
    char cells[2][64];
    for (int i = 0; i < 2; ++i) {
      std::snprintf(cells[i], sizeof cells[i], "%.1f [%.1f, %.1f]", Median(ns[i]),
                    *std::min_element(ns[i].begin(), ns[i].end()),
                    *std::max_element(ns[i].begin(), ns[i].end()));
    }
    std::printf("%-36s %28s %28s %8.2f\n", c.name, cells[0], cells[1],
                Median(ns[1]) / Median(ns[0]));
  }
  return 0;
}
