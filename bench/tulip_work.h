// Tulip Indicators' share of the comparison (tulip_bench natively, i686_bench in the 32-bit
// program): the four lines of the engine's mode 0 recomputed over the newest `bars` closes, plus
// the 20-bar extremes of the completed bars. Built only where tools/setup.sh has fetched Tulip's
// sources into the build folder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bench_caller.h"

extern "C" {
#include "indicators.h"
}

namespace Bench {

// The lines as the engine's caller of the same row has them: an EMA and an SMA of 14 bars, or a
// smoothed (Wilder's smoothing, ti_wilders) and a linear-weighted one (ti_wma) where the row's
// caller has those; two RSI lines of 14 and `rsi1Period` bars.
struct TulipLines {
  std::vector<double> close, high, low;
  std::vector<double> line0, line1, rsi0, rsi1, highest, lowest;

  TulipLines(const std::vector<RateInfo>& rates, int bars, const CallerShape& shape = {})
      : m_smoothed(shape.line0Method == Method::kSmoothed),
        m_linearWeighted(shape.line1Method == Method::kLinearWeighted),
        m_rsi1Period(shape.rsi1Period) {
    const int n = static_cast<int>(rates.size());
    for (int i = n - bars; i < n; ++i) {
      close.push_back(rates[i].close);
      high.push_back(rates[i].high);
      low.push_back(rates[i].low);
    }
    for (auto* v : {&line0, &line1, &rsi0, &rsi1}) v->resize(bars);
    highest.resize(1);
    lowest.resize(1);
  }

  double Run() {
    const int n = static_cast<int>(close.size());
    const double period[] = {kPeriod};
    const double channel[] = {kChannelBars};
    const double* in[] = {close.data()};
    double* out[1];
    out[0] = line0.data();
    if (m_smoothed) {
      ti_wilders(n, in, period, out);
    } else {
      ti_ema(n, in, period, out);
    }
    out[0] = line1.data();
    if (m_linearWeighted) {
      ti_wma(n, in, period, out);
    } else {
      ti_sma(n, in, period, out);
    }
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
    return line0[0] + line1[0] + rsi0[0] + rsi1[0] + highest[0] + lowest[0];
  }

 private:
  bool m_smoothed;
  bool m_linearWeighted;
  int m_rsi1Period;
};

// Runs the rows named by letter in `rows` (engine and Tulip in interleaved rounds; Compare prints
// one line per row, Tulip's time per call being the mark of the machine's state):
//   a  a mode-0 tick on an unchanged 1,000-bar history against Tulip over the newest 300 bars;
//   b  mode 0 with every marker reset (each line from the oldest bar) on 300 bars, the caller's
//      two RSI lines alike (14 and 14 bars: one computation for the engine, two for Tulip);
//   d  the same with RSI lines of 14 and 21 bars: the general caller;
//   g  the same with a smoothed and a linear-weighted line, RSI lines of 14 and 21 bars;
//   f  full passes on 1,000 and 10,000 bars against Tulip over as many bars;
//   m  modes 1 to 3 on the 1,000-bar history against Tulip over 300 bars;
//   e  the sample expert advisor's whole tick (ExpertTick, two open orders) on 1,000 and 100,000
//      bars against Tulip over 300 bars.
inline void RunRows(int rounds, const std::string& rows, DllMFFunction entry,
                    ExpertTick::SyncFunction sync) {
  const auto wanted = [&rows](char row) { return rows.find(row) != std::string::npos; };
  std::printf("%-34s %8s %9s   %6s   %13s   %13s\n", "", "engine", "Tulip", "median", "quartiles",
              "min-max");

  EngineCaller tick(1000, entry);
  TulipLines tulip300(tick.rates, 300);
  const auto tulip = [&tulip300] { return tulip300.Run(); };
  if (wanted('a')) {
    Compare(
        "(a) mode-0 tick, 1,000 bars", [&tick] { return tick.Call(Mode::kUpdate); }, tulip, rounds);
  }

  struct FullRow {
    char letter;
    const char* name;
    CallerShape shape;
  };
  const FullRow fullRows[] = {
      {'b', "(b) full pass 300, RSI 14/14", CallerShape{}},
      {'d', "(d) full pass 300, RSI 14/21", kDifferingRsi},
      {'g', "(g) SMMA/LWMA, RSI 14/21", kSmoothedLinearWeighted},
  };
  for (const FullRow& row : fullRows) {
    if (!wanted(row.letter)) continue;
    EngineCaller full(300, entry, row.shape);
    TulipLines tulipFull(full.rates, 300, row.shape);
    Compare(
        row.name, [&full] { return full.FullPass(); }, [&tulipFull] { return tulipFull.Run(); },
        rounds);
  }

  for (int bars : {1000, 10000}) {
    if (!wanted('f')) break;
    EngineCaller full(bars, entry);
    TulipLines tulipFull(full.rates, bars);
    const std::string name = "full pass, " + std::to_string(bars) + " bars";
    Compare(
        name.c_str(), [&full] { return full.FullPass(); }, [&tulipFull] { return tulipFull.Run(); },
        rounds);
  }

  if (wanted('m')) {
    int side = 0;
    Compare(
        "mode 1 (entry signal), 1,000 bars",
        [&] { return tick.Call(Mode::kEntrySignal, side ^= 1); }, tulip, rounds);
    Compare(
        "mode 2 (pending price), 1,000 bars",
        [&] { return tick.Call(Mode::kPendingPrice, side ^= 1); }, tulip, rounds);
    Compare(
        "mode 3 (exit level), 1,000 bars", [&] { return tick.Call(Mode::kExitLevel); }, tulip,
        rounds);
  }

  for (int bars : {1000, 100000}) {
    if (!wanted('e')) break;
    ExpertTick expert(bars, 2, entry, sync);
    const std::string name = "expert's tick, " + std::to_string(bars) + " bars";
    Compare(
        name.c_str(), [&expert] { return expert.Run(); }, tulip, rounds);
  }
}

}  // namespace Bench
