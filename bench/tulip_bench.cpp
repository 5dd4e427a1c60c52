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
//   (b) again with RSI line 1 of 21 bars (the caller's two RSI lines of 14 bars are one
//       computation, which the engine makes once), Tulip's second RSI of 21 bars too;
//   and full passes on 1,000 and 10,000 bars against Tulip over as many bars, and modes 1 to 3 on
//   the 1,000-bar history against Tulip over 300 bars.
//
//   bash tools/setup.sh   (fetches Tulip's sources into build/third_party/tulind)
//   cmake --preset native && cmake --build --preset native --target tulip_bench
//   build/native/bench/tulip_bench [rounds] [rows]
//
// `rows` picks the rows to run by letter: "ab" runs (a) and (b) only, "d" (b) with the RSI lines
// of 14 and 21 bars, "f" the full passes, "m" the modes 1 to 3; all rows by default.

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_caller.h"

extern "C" {
#include "indicators.h"
}

namespace {

using namespace Bench;

// Tulip's share: the four lines over the newest `bars` closes and the 20-bar extremes.
struct TulipLines {
  std::vector<double> close, high, low;
  std::vector<double> ema, sma, rsi0, rsi1, highest, lowest;

  TulipLines(const std::vector<RateInfo>& rates, int bars, int rsi1Period = kPeriod)
      : m_rsi1Period(rsi1Period) {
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
    const double rsi1Period[] = {static_cast<double>(m_rsi1Period)};
    ti_rsi(n, in, rsi1Period, out);
    // The extremes of the 20 completed bars before the newest one.
    const double* highs[] = {high.data() + n - 1 - kChannelBars};
    const double* lows[] = {low.data() + n - 1 - kChannelBars};
    out[0] = highest.data();
    ti_max(kChannelBars, highs, channel, out);
    out[0] = lowest.data();
    ti_min(kChannelBars, lows, channel, out);
    return ema[0] + sma[0] + rsi0[0] + rsi1[0] + highest[0] + lowest[0];
  }

 private:
  int m_rsi1Period;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 301;
  const std::string rows = argc > 2 ? argv[2] : "abdfm";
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

  // (b) where the two RSI lines differ (14 and 21 bars, as in the replay's sample): each line its
  // own chain, against Tulip computing the same two lines.
  if (wanted('d')) {
    EngineCaller differing(300, &dllMF, 21);
    TulipLines tulipDiffering(differing.rates, 300, 21);
    Compare(
        "(b) RSI lines of 14 and 21 bars", [&differing] { return differing.FullPass(); },
        [&tulipDiffering] { return tulipDiffering.Run(); }, rounds);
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
