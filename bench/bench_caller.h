// What tulip_bench and engine_ab share: the caller of the comparison and the timing in interleaved
// rounds. These machines are shared and separately timed runs disagree by a third; the ratio of
// neighbouring batches does not.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bar_history.h"
#include "caller/caller_blocks.h"
#include "caller_settings.h"
#include "sync/sync.h"

namespace Bench {

using namespace Engine;
using Clock = std::chrono::steady_clock;

constexpr int kPeriod = 14;
constexpr int kChannelBars = 20;

// What differs between the rows' callers: the methods of the two moving-average lines and the
// period of RSI line 1 (the same as line 0's by default: the two RSI lines are then one
// computation, which the engine makes once).
struct CallerShape {
  int line0Method = Method::kExponential;
  int line1Method = Method::kSimple;
  int rsi1Period = kPeriod;
};

// The general callers of the full-pass rows: RSI lines of 14 and 21 bars (each its own chain)
// beside an EMA and an SMA, or beside a smoothed and a linear-weighted line.
inline const CallerShape kDifferingRsi{Method::kExponential, Method::kSimple, 21};
inline const CallerShape kSmoothedLinearWeighted{Method::kSmoothed, Method::kLinearWeighted, 21};

// The caller of the comparison: line 0 and line 1 of 14 bars on the close (an EMA and an SMA
// unless the shape says otherwise) with their bands, RSI line 0 of 14 bars and RSI line 1 of the
// shape's period on the close, the limit and breakout levels over 20 bars.
struct EngineCaller {
  BlockStorage storage;
  std::vector<RateInfo> rates;

  // `entry`: the dllMF to call (another build's, loaded by engine_ab or from the DLL; this
  // program's by default).
  explicit EngineCaller(int bars, DllMFFunction entry, const CallerShape& shape = {})
      : rates(TestData::MakeHistory(bars, 11)), m_entry(entry) {
    TestData::CallerSettings s = TestData::AllOff();
    s.lines[0] = {kPeriod, shape.line0Method, Price::kClose, 15, 15};
    s.lines[1] = {kPeriod, shape.line1Method, Price::kClose, 25, 25};
    s.rsi[0] = {kPeriod, Price::kClose, 30};
    s.rsi[1] = {shape.rsi1Period, Price::kClose, 25};
    s.limitLowBars = s.limitHighBars = s.breakoutBars = kChannelBars;
    s.limitOffset = 2;
    s.breakoutOffset = 1;
    s.levelShift = 1;
    s.exitMethod = 3;
    s.methodBars = 24;
    s.methodPercent = 60;
    s.exitMinPoints = 5;
    s.exitMaxPoints = 60;
    s.spreadPoints = 12;
    CallerBlocks& b = storage.Blocks();
    TestData::Apply(s, b);
    b.SymbolReal(0, SymbolReals::kCurrentPrice) = rates.back().close;
    b.OrderReal(0, OrderReals::kOpenPrice) = rates.back().close;
    b.OrderInt(0, OrderInts::kOrderSide) = 0;
    Call(Mode::kUpdate);  // the lines are current from here on
  }

  double Call(int mode, int orderType = 0) {
    return Invoke(storage.Blocks(), mode, rates.data(), static_cast<int>(rates.size()),
                  CallSelection{0, orderType, 0}, m_entry);
  }
  double FullPass() {
    std::fill(storage.engineState.begin(), storage.engineState.end(), 0);
    return Call(Mode::kUpdate);
  }

 private:
  DllMFFunction m_entry;
};

// The sample expert advisor's whole tick on a chart of `bars` bars: the chart's two newest bars
// brought in through the caller protocol (VrSync, the forming bar's close moved), mode 0, mode 1
// and mode 2 for the buy and the sell side, and mode 3 for each of `orders` open orders. The
// sample's settings: an EMA 20 on the close and an SMA 50 on the typical price with bands of 25,
// both RSI lines of 14 bars on the close with a threshold of 30, channels of 24 bars, entries of
// 5, exits of 10 to 60.
struct ExpertTick {
  using SyncFunction = decltype(&VrSync);

  ExpertTick(int bars, int orders, DllMFFunction entry, SyncFunction sync)
      : storage(1, orders), m_orders(orders), m_entry(entry), m_sync(sync) {
    const std::vector<RateInfo> history = TestData::MakeHistory(bars, 5);
    m_chart.resize(history.size());
    for (std::size_t i = 0; i < history.size(); ++i) {
      MqlRates& bar = m_chart[i];
      bar = MqlRates{};
      bar.time = history[i].time;
      bar.open = history[i].open;
      bar.high = history[i].high;
      bar.low = history[i].low;
      bar.close = history[i].close;
      bar.tick_volume = 100;
      bar.spread = 10;
    }
    m_rates.resize(history.size());
    TestData::CallerSettings s = TestData::AllOff();
    s.lines[0] = {20, Method::kExponential, Price::kClose, 25, 25};
    s.lines[1] = {50, Method::kSimple, Price::kTypical, 25, 25};
    s.rsi[0] = {kPeriod, Price::kClose, 30};
    s.rsi[1] = {kPeriod, Price::kClose, 30};
    s.limitLowBars = s.limitHighBars = s.breakoutBars = 24;
    s.buyEntryPoints = s.sellEntryPoints = 5;
    s.exitMethod = 3;
    s.methodBars = 24;
    s.methodPercent = 60;
    s.exitMinPoints = 10;
    s.exitMaxPoints = 60;
    s.spreadPoints = 10;
    CallerBlocks& b = storage.Blocks();
    TestData::Apply(s, b);
    b.SymbolReal(0, SymbolReals::kCurrentPrice) = history.back().close;
    for (int k = 0; k < orders; ++k) {
      b.OrderInt(k, OrderInts::kOrderSide) = k % 2;
      b.OrderReal(k, OrderReals::kOpenPrice) = history[history.size() - 1 - k].close;
      b.OrderTime(k, OrderTimes::kOpenTime) = history[history.size() - 1 - k].time;
    }
    // The first tick loads the history (not timed); every tick after it is a normal one.
    m_sync(m_block, m_rates.data(), static_cast<int>(m_rates.size()), m_chart.data(), bars, bars,
           static_cast<int>(m_chart.front().time), "EURUSD", 1, b.limitLevels, b.breakoutLevels,
           b.bandLevels, b.rsiLevels, b.rsiBuffers, b.rsiLossBuffers, b.rsiGainBuffers,
           b.lineBuffers, b.engineState);
    Run();
  }

  double Run() {
    CallerBlocks& b = storage.Blocks();
    MqlRates& forming = m_chart.back();
    forming.close = m_chart[m_chart.size() - 2].close + (++m_ticks & 7) * 0.00001;
    const int chartBars = static_cast<int>(m_chart.size());
    const int fresh = Sync::Caller::kFreshBars;
    if (m_sync(m_block, m_rates.data(), static_cast<int>(m_rates.size()),
               m_chart.data() + chartBars - fresh, fresh, chartBars,
               static_cast<int>(m_chart.front().time), "EURUSD", 1, b.limitLevels, b.breakoutLevels,
               b.bandLevels, b.rsiLevels, b.rsiBuffers, b.rsiLossBuffers, b.rsiGainBuffers,
               b.lineBuffers, b.engineState) != Sync::Result::kInStep) {
      std::fprintf(stderr, "the expert's tick: the chart is not in step\n");
      std::exit(1);
    }
    const int count = m_block[Sync::Block::kCount];
    double keep = Call(Mode::kUpdate, 0, 0, count);
    for (int side : {OrderType::kBuy, OrderType::kSell}) {
      keep += Call(Mode::kEntrySignal, side, 0, count);
      keep += Call(Mode::kPendingPrice, side, 0, count);
    }
    for (int k = 0; k < m_orders; ++k) keep += Call(Mode::kExitLevel, k % 2, k, count);
    return keep;
  }

  BlockStorage storage;

 private:
  double Call(int mode, int orderType, int orderIndex, int count) {
    return Invoke(storage.Blocks(), mode, m_rates.data(), count,
                  CallSelection{0, orderType, orderIndex}, m_entry);
  }

  int m_orders;
  DllMFFunction m_entry;
  SyncFunction m_sync;
  std::vector<MqlRates> m_chart;
  std::vector<RateInfo> m_rates;
  int m_block[Sync::Block::kSize] = {};
  unsigned m_ticks = 0;
};

inline volatile double sink;

// Nanoseconds per call of `work`, timed over `repeats` calls.
template <typename Work>
double TimePerCall(const Work& work, int repeats) {
  double keep = 0.0;
  const auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) keep += work();
  const auto stop = Clock::now();
  sink = keep;
  return std::chrono::duration<double, std::nano>(stop - start).count() / repeats;
}

// Enough repeats for a batch of about 50 microseconds.
template <typename Work>
int RepeatsFor(const Work& work) {
  int repeats = 1;
  while (TimePerCall(work, repeats) * repeats < 50000.0 && repeats < (1 << 22)) repeats *= 2;
  return repeats;
}

inline double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double pos = q * (v.size() - 1);
  const std::size_t lo = static_cast<std::size_t>(pos);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - lo);
}

// Interleaved rounds of two works (first, second, first, ...); prints one line: the median time
// per call of each, and the median ratio first/second of the rounds with its quartiles and
// extremes.
template <typename FirstWork, typename SecondWork>
void Compare(const char* name, const FirstWork& first, const SecondWork& second, int rounds) {
  const int firstRepeats = RepeatsFor(first);
  const int secondRepeats = RepeatsFor(second);
  std::vector<double> ratios, firstNs, secondNs;
  for (int r = 0; r < rounds; ++r) {
    const double f = TimePerCall(first, firstRepeats);
    const double s = TimePerCall(second, secondRepeats);
    firstNs.push_back(f);
    secondNs.push_back(s);
    ratios.push_back(f / s);
  }
  std::printf("%-34s %8.1f %9.1f   %6.3f   %6.3f-%6.3f   %6.3f-%6.3f\n", name,
              Quantile(firstNs, 0.5), Quantile(secondNs, 0.5), Quantile(ratios, 0.5),
              Quantile(ratios, 0.25), Quantile(ratios, 0.75), Quantile(ratios, 0.0),
              Quantile(ratios, 1.0));
  std::fflush(stdout);
}

}  // namespace Bench
