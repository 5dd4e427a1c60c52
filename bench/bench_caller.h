// What tulip_bench and engine_ab share: the caller of the comparison and the timing in interleaved
// rounds. These machines are shared and separately timed runs disagree by a third; the ratio of
// neighbouring batches does not.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bar_history.h"
#include "caller/caller_blocks.h"
#include "caller_settings.h"

namespace Bench {

using namespace Engine;
using Clock = std::chrono::steady_clock;

constexpr int kPeriod = 14;
constexpr int kChannelBars = 20;

// The caller of the comparison: line 0 an EMA 14 and line 1 an SMA 14 on the close with their
// bands, RSI line 0 of 14 bars and RSI line 1 of `rsi1Period` bars (14 by default) on the close,
// the limit and breakout levels over 20 bars.
struct EngineCaller {
  BlockStorage storage;
  std::vector<RateInfo> rates;

  // `entry`: the dllMF to call (another build's, loaded by engine_ab; this program's by default).
  explicit EngineCaller(int bars, DllMFFunction entry = &dllMF, int rsi1Period = kPeriod)
      : rates(TestData::MakeHistory(bars, 11)), m_entry(entry) {
    TestData::CallerSettings s = TestData::AllOff();
    s.lines[0] = {kPeriod, Method::kExponential, Price::kClose, 15, 15};
    s.lines[1] = {kPeriod, Method::kSimple, Price::kClose, 25, 25};
    s.rsi[0] = {kPeriod, Price::kClose, 30};
    s.rsi[1] = {rsi1Period, Price::kClose, 25};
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
