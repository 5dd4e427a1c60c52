// The translated sample expert advisor's glue against the engine calls it makes, per tick, on a
// chart of 1,000 and of 100,000 bars (a benchmark, not a test). A tick's time is the terminal
// model's Tick (the bar and the quote, then OnTick); the time inside the imported functions
// (VrSync, dllMF, VrPlanTrades) is measured around each call, in rounds of their own: the whole
// tick is measured without the clock reads around the calls. An expert whose OnTick does nothing
// gives the model's own part of a tick. The rest is the glue: the MQL4 code of the expert advisor
// and the include, and the model's built-in functions it calls.
//
// Built with -DVALDREM_GLUE_BASELINE=<an mql4 folder> (its Experts/ValdremSample.mq4 and
// Include/valdrem_r7000.mqh, another version of them), the bench runs that expert too, in the
// same rounds, and gives the ratio of the two on each chart. Rounds interleave every chart;
// medians with the lowest and highest round.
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

#ifdef VALDREM_GLUE_BASELINE
extern "C" std::unique_ptr<Mql4::Program> MakeValdremSampleBaseline(const Mql4::Setup& setup);
#endif

namespace {

constexpr int kTicks = 400;       // a round's ticks on each chart
constexpr int kWarmUpTicks = 40;  // the history loaded, the arrays grown

// An expert advisor that does nothing on a tick: the model's own part of one.
class IdleExpert final : public Mql4::Program {
 public:
  explicit IdleExpert(const Mql4::Setup& setup) : Mql4::Program(setup, Info()) {}
  static Mql4::ProgramInfo Info() {
    Mql4::ProgramInfo info;
    info.name = "Idle";
    info.kind = Mql4::ProgramKind::kExpert;
    return info;
  }
};

std::unique_ptr<Mql4::Program> MakeIdleExpert(const Mql4::Setup& setup) {
  return std::make_unique<IdleExpert>(setup);
}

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
  const char* program = "";
  std::unique_ptr<TradeServer::Server> server;
  std::unique_ptr<Mql4::Terminal> terminal;
  Mql4::Chart* chart = nullptr;
  std::vector<Mql4::MqlRates> history;
  std::size_t next = 0;
  int bars = 0;
  bool trade = false;
  std::vector<double> total, imports;       // ns per tick, one per round
  long long ticks = 0, commentChanges = 0;  // of the timed rounds
};

std::unique_ptr<Setup> Make(const char* program, Mql4::Factory factory, int bars, bool trade,
                            int rounds) {
  auto s = std::make_unique<Setup>();
  s->program = program;
  s->bars = bars;
  s->trade = trade;
  s->history = Walk(bars + (kWarmUpTicks + 2 * rounds * kTicks) / 4 + 2);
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
  if (factory == &MakeIdleExpert) {
    s->chart->Attach(factory);
  } else {
    s->chart->Attach(factory, {{"InpTrade", trade ? "true" : "false"}});
  }
  s->next = static_cast<std::size_t>(bars);
  return s;
}

// Runs `ticks` ticks (four a bar), the import calls timed or not (then the ticks that changed the
// chart's comment are counted too); returns {ns per tick, ns in imports per tick}.
std::pair<double, double> Round(Setup& s, int ticks, bool timeImports) {
  std::string comment;
  s.terminal->TimeImports(timeImports);
  s.terminal->ImportTime() = std::chrono::nanoseconds{0};
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < ticks; ++t) {
    const Mql4::MqlRates& bar = s.history.at(s.next);
    const int k = t % 4;
    Mql4::MqlRates forming = bar;
    if (k < 3) forming.close = k == 1 ? bar.high : (k == 2 ? bar.low : bar.open);
    if (timeImports) comment = s.chart->CommentText();
    s.chart->Tick(bar.time + 900 * k, forming, 10);
    if (timeImports) {
      ++s.ticks;
      if (s.chart->CommentText() != comment) ++s.commentChanges;
    }
    if (k == 3) ++s.next;
  }
  const double total =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  return {total / ticks, static_cast<double>(s.terminal->ImportTime().count()) / ticks};
}

struct Spread {
  double median, low, high;
};

Spread Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  struct Program {
    const char* name;
    Mql4::Factory factory;
  };
  std::vector<Program> programs = {{"this", &MakeValdremSample}};
#ifdef VALDREM_GLUE_BASELINE
  programs.push_back({"baseline", &MakeValdremSampleBaseline});
#endif
  std::vector<std::unique_ptr<Setup>> setups;
  for (const int bars : {1000, 100000}) {
    setups.push_back(Make("idle", &MakeIdleExpert, bars, false, rounds));
  }
  for (const Program& p : programs) {
    for (const bool trade : {false, true}) {
      for (const int bars : {1000, 100000}) {
        setups.push_back(Make(p.name, p.factory, bars, trade, rounds));
      }
    }
  }
  for (auto& s : setups) Round(*s, kWarmUpTicks, false);
  for (int r = 0; r < rounds; ++r) {
    for (auto& s : setups) {
      s->imports.push_back(Round(*s, kTicks, true).second);
      s->total.push_back(Round(*s, kTicks, false).first);
    }
  }
  // The idle expert's median tick: its rounds have spikes of their own (the model's arrays of
  // the chart growing), at other rounds than the experts'.
  const auto idle = [&](int bars) {
    for (const auto& s : setups) {
      if (std::string(s->program) == "idle" && s->bars == bars) return Of(s->total).median;
    }
    return 0.0;
  };
  std::printf(
      "ValdremSample translated, %d interleaved rounds of %d ticks (4 a bar) on each chart, each "
      "round twice (the import calls timed, then not); ns per tick, median [lowest, highest "
      "round]; glue: the untimed tick less the time in the imports and less the idle expert's "
      "median tick; comment: the share of the timed rounds' ticks that changed the chart's "
      "comment\n",
      rounds, kTicks);
  std::printf("%-9s %-5s %7s %24s %24s %24s %22s %9s\n", "expert", "Trade", "bars", "whole tick",
              "in the imports", "glue", "glue share", "comment");
  for (const auto& s : setups) {
    const double floor = idle(s->bars);
    std::vector<double> glue, share;
    for (std::size_t r = 0; r < s->total.size(); ++r) {
      glue.push_back(s->total[r] - s->imports[r] - floor);
      share.push_back(100.0 * glue.back() / s->total[r]);
    }
    const Spread t = Of(s->total), m = Of(s->imports), g = Of(glue), sh = Of(share);
    std::printf(
        "%-9s %-5s %7d %7.0f [%6.0f, %6.0f] %7.0f [%6.0f, %6.0f] %7.0f [%6.0f, %6.0f] "
        "%5.1f%% [%5.1f%%, %5.1f%%] %8.1f%%\n",
        s->program, s->trade ? "on" : "off", s->bars, t.median, t.low, t.high, m.median, m.low,
        m.high, g.median, g.low, g.high, sh.median, sh.low, sh.high,
        s->ticks > 0 ? 100.0 * static_cast<double>(s->commentChanges) / s->ticks : 0.0);
  }
#ifdef VALDREM_GLUE_BASELINE
  std::printf(
      "\nthis expert / the baseline, per round (the same round of both): median [lowest, "
      "highest round]\n");
  std::printf("%-5s %7s %24s %24s\n", "Trade", "bars", "whole tick", "glue");
  for (const auto& s : setups) {
    if (std::string(s->program) != "this") continue;
    const auto base = std::find_if(setups.begin(), setups.end(), [&](const auto& b) {
      return std::string(b->program) == "baseline" && b->bars == s->bars && b->trade == s->trade;
    });
    const double floor = idle(s->bars);
    std::vector<double> whole, glue;
    for (std::size_t r = 0; r < s->total.size(); ++r) {
      whole.push_back(s->total[r] / (*base)->total[r]);
      glue.push_back((s->total[r] - s->imports[r] - floor) /
                     ((*base)->total[r] - (*base)->imports[r] - floor));
    }
    const Spread w = Of(whole), g = Of(glue);
    std::printf("%-5s %7d %8.2f [%5.2f, %5.2f] %8.2f [%5.2f, %5.2f]\n", s->trade ? "on" : "off",
                s->bars, w.median, w.low, w.high, g.median, g.low, g.high);
  }
#endif
  return 0;
}
