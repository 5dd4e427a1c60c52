#include "programs.h"

#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "terminal/terminal.h"
#include "trade_server/server.h"

extern "C" std::unique_ptr<Mql4::Program> MakeValdremSample(const Mql4::Setup& setup);
extern "C" std::unique_ptr<Mql4::Program> MakeValdremLevels(const Mql4::Setup& setup);

namespace E2E {

namespace {

constexpr int kBars = 800;
constexpr int kFirst = 400;  // on the chart when the programs are attached
constexpr int kCap = 600;    // "Max bars in chart"
constexpr int kSpread = 10;
constexpr std::int64_t kStart = 1700000000;

// A deterministic walk of whole points, the same in both builds.
std::vector<Mql4::MqlRates> History() {
  std::uint32_t state = 777u;
  const auto step = [&](int range) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(2 * range + 1)) - range;
  };
  std::vector<Mql4::MqlRates> bars;
  int price = 110000;
  for (int i = 0; i < kBars; ++i) {
    Mql4::MqlRates bar{};
    bar.time = kStart + 3600LL * i;
    const int open = price;
    const int close = open + step(80);
    bar.open = open * 0.00001;
    bar.close = close * 0.00001;
    bar.high = (std::max(open, close) + 5 + step(5) + 5) * 0.00001;
    bar.low = (std::min(open, close) - 5 - step(5) - 5) * 0.00001;
    bar.tick_volume = 100;
    bar.spread = kSpread;
    bars.push_back(bar);
    price = close;
  }
  return bars;
}

std::uint64_t Hash(const void* data, std::size_t size, std::uint64_t h = 1469598103934665603ULL) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

}  // namespace

ProgramSummary RunPrograms(std::FILE* out) {
  ProgramSummary summary;
  const std::vector<Mql4::MqlRates> history = History();
  TradeServer::Rules rules;
  rules.stopLevel = 50;
  rules.hedging = false;
  rules.fifo = true;
  TradeServer::Server server(rules, TradeServer::Behaviour{});
  Mql4::TerminalOptions options;
  options.maxBarsInChart = kCap;
  Mql4::Terminal terminal(options);
  Mql4::SymbolSpec symbol;
  symbol.rules = rules;
  symbol.server = &server;
  Mql4::Chart& chart = terminal.OpenChart(symbol, 60, {history.begin(), history.begin() + kFirst});
  Mql4::Program& indicator = chart.Attach(&MakeValdremLevels);
  Mql4::Program& expert = chart.Attach(&MakeValdremSample, {{"InpTrade", "true"}});
  std::size_t journal = 0;
  const auto dump = [&](const char* what) {
    std::fprintf(out, "programs %s tick %lld bars %zu", what, chart.Ticks(), chart.Bars().size());
    for (int k = 0; k < 16; ++k) {
      const Mql4::Array<double>* buffer = chart.Buffer(indicator, k);
      if (buffer == nullptr) {
        std::fprintf(out, " -");
        continue;
      }
      summary.bufferValues += buffer->Size();
      std::fprintf(out, " %016" PRIx64,
                   Hash(buffer->Data(), sizeof(double) * static_cast<std::size_t>(buffer->Size())));
    }
    std::fprintf(out, " requests %d fills %d open", server.requests, server.fills);
    for (const TradeServer::Order& o : server.Open()) {
      std::fprintf(out, " #%d:%d:%.5f:%.5f:%.5f", o.ticket, o.type, o.openPrice, o.stopLoss,
                   o.takeProfit);
    }
    std::fprintf(out, "\n");
    for (; journal < terminal.Journal().size(); ++journal) {
      std::fprintf(out, "journal %s: %s\n", terminal.Journal()[journal].program.c_str(),
                   terminal.Journal()[journal].text.c_str());
    }
    std::fprintf(out, "comment %s\n", chart.CommentText().c_str());
  };
  dump("attach");
  for (int i = kFirst; i < kBars; ++i) {
    if (i > 700 && i < 720) continue;  // the connection is lost after bar 700's first tick
    if (i == 720) {
      chart.Reconnect({history.begin() + 700, history.begin() + 720});
    }
    for (int k = 0; k < 2; ++k) {
      if (i == 700 && k == 1) break;
      Mql4::MqlRates bar = history[static_cast<std::size_t>(i)];
      if (k == 0) bar.high = bar.low = bar.close = bar.open;
      chart.Tick(bar.time + 1800 * k, bar, kSpread);
      ++summary.ticks;
      dump("tick");
    }
  }
  summary.requests = server.requests;
  summary.fills = server.fills;
  for (const Mql4::Message& m : terminal.Journal()) {
    if (m.kind == Mql4::Message::kError && summary.problem.empty()) {
      summary.problem = m.program + ": " + m.text;
    }
  }
  if (summary.problem.empty() && (!chart.Running(indicator) || !chart.Running(expert))) {
    summary.problem = "a program stopped";
  }
  return summary;
}

std::string Describe(const ProgramSummary& s) {
  return "translated MQL4 programs: " + std::to_string(s.ticks) + " ticks, " +
         std::to_string(s.bufferValues) + " indicator buffer values, " +
         std::to_string(s.requests) + " trade requests, " + std::to_string(s.fills) + " fills";
}

}  // namespace E2E
