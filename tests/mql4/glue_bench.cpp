// The translated sample expert advisor's glue against the engine calls it makes, per tick, on a
// chart of 1,000 and of 100,000 bars (a benchmark, not a test). A tick's time is the terminal
// model's Tick (the bar and the quote, then OnTick); the time inside the imported functions
// (VrSync, dllMF, VrPlanTrades) is measured around each call; the rest is the glue: the MQL4
// code of the expert advisor and the include, and the model's built-in functions it calls (the
// terminal's own work, so the share is an upper bound). Rounds interleave the charts; medians
// with the lowest and highest round.
//
//   build/native/tests/mql4/mql4_glue_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runs.h"
#include "terminal/terminal.h"
#include "trade_server/server.h"

namespace {

std::vector<Mql4::MqlRates> Walk(int bars) {
  std::vector<Mql4::MqlRates> out;
  std::uint32_t state = 99u;
  int price = 110000;
  for (int i = 0; i < bars; ++i) {
    state = state * 1103515245u + 12345u;
    const int move = static_cast<int>((state >> 8) % 161u) - 80;
    Mql4::MqlRates bar{};
    bar.time = 1500000000LL + 3600LL * i;
    bar.open = price * 0.00001;
    bar.close = (price + move) * 0.00001;
    bar.high = (std::max(price, price + move) + 12) * 0.00001;
    bar.low = (std::min(price, price + move) - 12) * 0.00001;
    bar.tick_volume = 100;
    bar.spread = 10;
    out.push_back(bar);
    price += move;
  }
  return out;
}

struct Setup {
  std::unique_ptr<TradeServer::Server> server;
  std::unique_ptr<Mql4::Terminal> terminal;
  Mql4::Chart* chart = nullptr;
  std::vector<Mql4::MqlRates> history;
  std::size_t next = 0;
  int bars = 0;
  bool trade = false;
};

std::unique_ptr<Setup> Make(int bars, bool trade) {
  auto s = std::make_unique<Setup>();
  s->bars = bars;
  s->trade = trade;
  s->history = Walk(bars + 20000);
  TradeServer::Rules rules;
  rules.hedging = false;
  rules.fifo = true;
  s->server = std::make_unique<TradeServer::Server>(rules, TradeServer::Behaviour{});
  Mql4::TerminalOptions options;
  options.maxBarsInChart = 10000000;
  s->terminal = std::make_unique<Mql4::Terminal>(options);
  Mql4::SymbolSpec symbol;
  symbol.rules = rules;
  symbol.server = s->server.get();
  s->chart = &s->terminal->OpenChart(symbol, 60, {s->history.begin(), s->history.begin() + bars});
  s->chart->Attach(&MakeValdremSample, {{"InpTrade", trade ? "true" : "false"}});
  s->next = static_cast<std::size_t>(bars);
  s->terminal->TimeImports(true);
  return s;
}

// Runs `ticks` ticks (four a bar); returns {ns per tick, ns in imports per tick}.
std::pair<double, double> Round(Setup& s, int ticks) {
  s.terminal->ImportTime() = std::chrono::nanoseconds{0};
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < ticks; ++t) {
    const Mql4::MqlRates& bar = s.history[s.next];
    const int k = t % 4;
    Mql4::MqlRates forming = bar;
    if (k < 3) forming.close = k == 1 ? bar.high : (k == 2 ? bar.low : bar.open);
    s.chart->Tick(bar.time + 900 * k, forming, 10);
    if (k == 3) ++s.next;
  }
  const double total =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  return {total / ticks, static_cast<double>(s.terminal->ImportTime().count()) / ticks};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const int ticks = 400;
  std::vector<std::unique_ptr<Setup>> setups;
  for (const bool trade : {false, true}) {
    for (const int bars : {1000, 100000}) setups.push_back(Make(bars, trade));
  }
  for (auto& s : setups) Round(*s, 40);  // warm-up: the history loaded, the arrays grown
  std::vector<std::vector<double>> total(setups.size()), imports(setups.size()),
      share(setups.size());
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < setups.size(); ++i) {
      const auto [t, m] = Round(*setups[i], ticks);
      total[i].push_back(t);
      imports[i].push_back(m);
      share[i].push_back(100.0 * (t - m) / t);
    }
  }
  std::printf(
      "translated ValdremSample, %d interleaved rounds of %d ticks (4 a bar); ns per tick, "
      "median [lowest, highest round]\n",
      rounds, ticks);
  std::printf("%-7s %8s %28s %28s %26s\n", "Trade", "bars", "whole tick", "in the imports",
              "glue share of the tick");
  for (std::size_t i = 0; i < setups.size(); ++i) {
    const auto range = [](const std::vector<double>& v) {
      return std::make_pair(*std::min_element(v.begin(), v.end()),
                            *std::max_element(v.begin(), v.end()));
    };
    const auto [t0, t1] = range(total[i]);
    const auto [m0, m1] = range(imports[i]);
    const auto [s0, s1] = range(share[i]);
    std::printf("%-7s %8d %9.0f [%7.0f, %7.0f] %9.0f [%7.0f, %7.0f] %7.1f%% [%5.1f%%, %5.1f%%]\n",
                setups[i]->trade ? "on" : "off", setups[i]->bars, Median(total[i]), t0, t1,
                Median(imports[i]), m0, m1, Median(share[i]), s0, s1);
  }
  return 0;
}
