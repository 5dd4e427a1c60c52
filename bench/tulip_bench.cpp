// The engine against Tulip Indicators, in one process, in interleaved rounds.
//
// Each round times a batch of engine calls, then a batch of Tulip calls doing the comparable work,
// and keeps the ratio of the two times; the report gives the median ratio of all rounds and its
// spread (quartiles, minimum and maximum), since these machines are shared and separately timed
// runs disagree by a third. Tulip's work is always the four lines of the engine's mode 0 (EMA 14,
// SMA 14 and two RSI 14 lines on the close) recomputed over the history, plus the 20-bar extremes.
//
//   (a) a mode-0 tick on an unchanged 1,000-bar history (the lines, bands, the channel and the
//       clock) against Tulip over the newest 300 bars;
//   (b) mode 0 with every marker reset (each line computed from the oldest bar) on 300 bars
//       against the same Tulip work;
//   and full passes on 1,000 and 10,000 bars against Tulip over as many bars, and modes 1 to 3 on
//   the 1,000-bar history against Tulip over 300 bars.
//
//   bash tools/setup.sh   (fetches Tulip's sources into build/third_party/tulind)
//   cmake --preset native && cmake --build --preset native --target tulip_bench
//   build/native/bench/tulip_bench [rounds] [rows]
//
// `rows` picks the rows to run by their first letters: "ab" runs (a) and (b) only, "f" the full
// passes, "m" the modes 1 to 3; all rows by default.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "blocks.h"
#include "engine/caller_blocks.h"

extern "C" {
#include "indicators.h"
}

namespace {

using namespace Engine;
using Clock = std::chrono::steady_clock;

constexpr int kPeriod = 14;
constexpr int kChannelBars = 20;

// The caller of the comparison: line 0 an EMA 14 and line 1 an SMA 14 on the close with their
// bands, both RSI lines 14 on the close, the limit and breakout levels over 20 bars.
struct EngineCaller {
  BlockStorage storage;
  std::vector<RateInfo> rates;

  explicit EngineCaller(int bars) : rates(EngineTest::MakeHistory(bars, 11)) {
    CallerBlocks& b = storage.Blocks();
    b.SetReplicated(Replicated::kLine0Period, kPeriod);
    b.SetReplicated(Replicated::kLine0Method, Method::kExponential);
    b.SetReplicated(Replicated::kLine0Price, Price::kClose);
    b.SetReplicated(Replicated::kLine1Period, kPeriod);
    b.SetReplicated(Replicated::kLine1Method, Method::kSimple);
    b.SetReplicated(Replicated::kLine1Price, Price::kClose);
    b.SetPlain(Plain::kLine0LowerDistance, 15);
    b.SetPlain(Plain::kLine0UpperDistance, 15);
    b.SetPlain(Plain::kLine1LowerDistance, 25);
    b.SetPlain(Plain::kLine1UpperDistance, 25);
    b.SetReplicated(Replicated::kRsi0Period, kPeriod);
    b.SetReplicated(Replicated::kRsi0Price, Price::kClose);
    b.SetReplicated(Replicated::kRsi1Period, kPeriod);
    b.SetReplicated(Replicated::kRsi1Price, Price::kClose);
    b.SetPlain(Plain::kRsi0Threshold, 30);
    b.SetPlain(Plain::kRsi1Threshold, 25);
    b.SetPlain(Plain::kLimitLowBars, kChannelBars);
    b.SetPlain(Plain::kLimitHighBars, kChannelBars);
    b.SetPlain(Plain::kBreakoutBars, kChannelBars);
    b.SetReplicated(Replicated::kLimitOffset, 2);
    b.SetReplicated(Replicated::kBreakoutOffset, 1);
    b.SetReplicated(Replicated::kLevelShift, 1);
    b.SetPlain(Plain::kExitMethod, 3);
    b.Setting(MethodTable::kMethodBars, 3) = 24;
    b.Setting(MethodTable::kMethodPercent, 3) = 60;
    b.SetPlain(Plain::kExitMinPoints, 5);
    b.SetPlain(Plain::kExitMaxPoints, 60);
    b.SymbolInt(0, SymbolInts::kDistanceScale) = 10;
    b.SymbolInt(0, SymbolInts::kSpreadPoints) = 12;
    b.SymbolReal(0, SymbolReals::kPointSize) = 0.00001;
    b.SymbolReal(0, SymbolReals::kCurrentPrice) = rates.back().close;
    b.OrderReal(0, OrderReals::kOpenPrice) = rates.back().close;
    b.OrderInt(0, OrderInts::kOrderSide) = 0;
    Call(Mode::kUpdate);  // the lines are current from here on
  }

  double Call(int mode, int orderType = 0) {
    return Invoke(storage.Blocks(), mode, rates.data(), static_cast<int>(rates.size()),
                  Target{0, orderType, 0});
  }
  double FullPass() {
    std::fill(storage.engineState.begin(), storage.engineState.end(), 0);
    return Call(Mode::kUpdate);
  }
};

// Tulip's share: the four lines over the newest `bars` closes and the 20-bar extremes.
struct TulipLines {
  std::vector<double> close, high, low;
  std::vector<double> ema, sma, rsi0, rsi1, highest, lowest;

  TulipLines(const std::vector<RateInfo>& rates, int bars) {
    const int n = static_cast<int>(rates.size());
    for (int i = n - bars; i < n; ++i) {
      close.push_back(rates[i].close);
      high.push_back(rates[i].high);
      low.push_back(rates[i].low);
    }
    for (auto* v : {&ema, &sma, &rsi0, &rsi1}) v->resize(bars);
    highest.resize(1);
    lowest.resize(1);
  }

  double Run() {
    const int n = static_cast<int>(close.size());
    const double period[] = {kPeriod};
    const double channel[] = {kChannelBars};
    const double* in[] = {close.data()};
    double* out[1];
    out[0] = ema.data();
    ti_ema(n, in, period, out);
    out[0] = sma.data();
    ti_sma(n, in, period, out);
    out[0] = rsi0.data();
    ti_rsi(n, in, period, out);
    out[0] = rsi1.data();
    ti_rsi(n, in, period, out);
    // The extremes of the 20 completed bars before the newest one.
    const double* highs[] = {high.data() + n - 1 - kChannelBars};
    const double* lows[] = {low.data() + n - 1 - kChannelBars};
    out[0] = highest.data();
    ti_max(kChannelBars, highs, channel, out);
    out[0] = lowest.data();
    ti_min(kChannelBars, lows, channel, out);
    return ema[0] + sma[0] + rsi0[0] + rsi1[0] + highest[0] + lowest[0];
  }
};

volatile double sink;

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

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double pos = q * (v.size() - 1);
  const std::size_t lo = static_cast<std::size_t>(pos);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - lo);
}

// Interleaved rounds of the engine's and Tulip's work; prints one line.
template <typename EngineWork, typename TulipWork>
void Compare(const char* name, const EngineWork& engine, const TulipWork& tulip, int rounds) {
  const int engineRepeats = RepeatsFor(engine);
  const int tulipRepeats = RepeatsFor(tulip);
  std::vector<double> ratios, engineNs, tulipNs;
  for (int r = 0; r < rounds; ++r) {
    const double e = TimePerCall(engine, engineRepeats);
    const double t = TimePerCall(tulip, tulipRepeats);
    engineNs.push_back(e);
    tulipNs.push_back(t);
    ratios.push_back(e / t);
  }
  std::printf("%-34s %8.1f %9.1f   %6.3f   %6.3f-%6.3f   %6.3f-%6.3f\n", name,
              Quantile(engineNs, 0.5), Quantile(tulipNs, 0.5), Quantile(ratios, 0.5),
              Quantile(ratios, 0.25), Quantile(ratios, 0.75), Quantile(ratios, 0.0),
              Quantile(ratios, 1.0));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 301;
  const std::string rows = argc > 2 ? argv[2] : "abfm";
  const auto wanted = [&rows](char row) { return rows.find(row) != std::string::npos; };
  std::printf("%d interleaved rounds; ns per call (medians), ratio engine/Tulip\n", rounds);
  std::printf("%-34s %8s %9s   %6s   %13s   %13s\n", "", "engine", "Tulip", "median", "quartiles",
              "min-max");

  EngineCaller tick(1000);
  TulipLines tulip300(tick.rates, 300);
  const auto tulip = [&tulip300] { return tulip300.Run(); };
  if (wanted('a')) {
    Compare(
        "(a) mode-0 tick, 1,000 bars", [&tick] { return tick.Call(Mode::kUpdate); }, tulip, rounds);
  }

  EngineCaller full300(300);
  TulipLines tulipFull300(full300.rates, 300);
  if (wanted('b')) {
    Compare(
        "(b) full pass, 300 bars", [&full300] { return full300.FullPass(); },
        [&tulipFull300] { return tulipFull300.Run(); }, rounds);
  }

  for (int bars : {1000, 10000}) {
    if (!wanted('f')) break;
    EngineCaller full(bars);
    TulipLines tulipFull(full.rates, bars);
    const std::string name = "full pass, " + std::to_string(bars) + " bars";
    Compare(
        name.c_str(), [&full] { return full.FullPass(); }, [&tulipFull] { return tulipFull.Run(); },
        rounds);
  }

  if (!wanted('m')) return 0;
  int side = 0;
  Compare(
      "mode 1 (entry signal), 1,000 bars", [&] { return tick.Call(Mode::kEntrySignal, side ^= 1); },
      tulip, rounds);
  Compare(
      "mode 2 (pending price), 1,000 bars",
      [&] { return tick.Call(Mode::kPendingPrice, side ^= 1); }, tulip, rounds);
  Compare(
      "mode 3 (exit level), 1,000 bars", [&] { return tick.Call(Mode::kExitLevel); }, tulip,
      rounds);
  return 0;
}
