// The sample expert advisor and the sample indicator, translated from MQL4 (mql4cpp) and run on the
// terminal model (tests/terminal), with valdrem_r7000.dll's imports bound to the engine library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "reference.h"
#include "runs.h"
#include "terminal/terminal.h"
#include "terminal/valdrem_r7000_dll.h"
#include "trade_server/server.h"

namespace {

using Mql4Test::Script;

std::string ScriptName(const testing::TestParamInfo<Script>& info) { return info.param.name; }

class IndicatorRun : public testing::TestWithParam<Script> {};

// After attach and after every tick, every buffer value of every bar equals the replay's level
// table for the same settings, bit for bit (EMPTY_VALUE where the table has no level).
TEST_P(IndicatorRun, EveryBufferValueEqualsTheReplayTable) {
  const Mql4Test::IndicatorFigures f = Mql4Test::RunIndicator(GetParam());
  std::printf(
      "indicator %s: %lld ticks, %lld checks of every buffer, %lld values compared "
      "(%lld with a level), %lld restarts, differences: %lld\n",
      GetParam().name.c_str(), f.ticks, f.checks, f.values, f.levelValues, f.restarts,
      f.differences);
  EXPECT_EQ(f.errors, std::vector<std::string>{});
  EXPECT_EQ(f.differences, 0) << f.firstDifference;
  EXPECT_GT(f.levelValues, f.values / 2) << "the run compared hardly any level";
  const Script& s = GetParam();
  if (s.loadOlderAt != 0 || s.reconnectAt != 0 || s.timeframeAt != 0) {
    EXPECT_EQ(f.restarts, 1) << "the history change reached the indicator once";
  } else {
    EXPECT_EQ(f.restarts, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Charts, IndicatorRun, testing::ValuesIn(Mql4Test::Scripts()), ScriptName);

class ExpertRun : public testing::TestWithParam<Script> {};

// With Trade on against the trade-server model: the planner's figures hold through the MQL4
// glue, its engine answers equal the replay's, and its messages are said once.
TEST_P(ExpertRun, TradesAsThePlannerDecidesOnTheReplaysLevels) {
  const Mql4Test::ExpertFigures f = Mql4Test::RunExpert(GetParam());
  std::string rejects;
  for (const auto& [code, count] : f.rejects) {
    rejects += " " + std::to_string(code) + "x" + std::to_string(count);
  }
  std::printf(
      "expert %s: %lld ticks, %lld engine answers compared, differences %lld; %d "
      "requests, %d sends, %d fills, rejects:%s (invalid %d); %lld exit calls; %lld comments "
      "compared, stale %lld\n",
      GetParam().name.c_str(), f.ticks, f.engineChecks, f.engineDifferences, f.requests, f.sends,
      f.fills, rejects.c_str(), f.invalidRejects, f.exitCalls, f.commentChecks, f.staleComments);
  EXPECT_EQ(f.errors, std::vector<std::string>{});
  EXPECT_EQ(f.engineDifferences, 0) << f.firstDifference;
  EXPECT_EQ(f.wrongOrderRows, 0);
  EXPECT_EQ(f.positionsWithoutExit, 0);
  EXPECT_EQ(f.invalidRejects, 0);
  EXPECT_LE(f.maxPositionsPerSide, 1);
  EXPECT_LE(f.maxPendingPerSide, 1);
  EXPECT_EQ(f.ticksWithPositionWithoutStop, 0);
  EXPECT_EQ(f.stopsAgainst, 0);
  EXPECT_EQ(f.ticksWithBothSides, 0);
  EXPECT_EQ(f.staleComments, 0) << f.firstStaleComment;
  EXPECT_GT(f.commentChecks, f.ticks / 2);
  if (GetParam().timeframeAt == 0) {
    EXPECT_GT(f.engineChecks, f.ticks);
    EXPECT_GT(f.sends, 0);
    EXPECT_GT(f.fills, 0);
    EXPECT_GT(f.exitCalls, 0);
  }
  for (const auto& [text, count] : f.messages) EXPECT_EQ(count, 1) << text;
}

INSTANTIATE_TEST_SUITE_P(Charts, ExpertRun, testing::ValuesIn(Mql4Test::Scripts()), ScriptName);

// ---- without DLL imports, in the tester

struct Attached {
  Mql4::Terminal terminal;
  TradeServer::Server server{TradeServer::Rules{}, TradeServer::Behaviour{}};
  Mql4::Chart* chart = nullptr;
  Mql4::Program* program = nullptr;

  Attached(Mql4::TerminalOptions options, Mql4::Factory factory,
           std::map<std::string, std::string> inputs, Mql4::Terminal** expose = nullptr)
      : terminal(options) {
    if (expose != nullptr) *expose = &terminal;
    Mql4::SymbolSpec symbol;
    symbol.server = &server;
    const std::vector<Mql4::MqlRates> history = Mql4Test::SampleHistory(Mql4Test::kSpreadPoints);
    chart = &terminal.OpenChart(symbol, 60, {history.begin(), history.begin() + 200});
    program = &chart->Attach(factory, inputs);
    // Sixty bars of four ticks, 15 minutes apart: the timers and retries of an hour.
    for (std::size_t i = 200; i < 260; ++i) {
      for (int k = 0; k < 4; ++k) {
        chart->Tick(history[i].time + 900 * k, Mql4Test::Partial(history[i], k, 4), 10);
      }
    }
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const Mql4::Message& m : terminal.Journal()) lines.push_back(m.text);
    return lines;
  }
};

TEST(Programs, WithoutDllImportsSayOnceThatTheyNeedThemAndDoNothingElse) {
  for (const Mql4::Factory factory : {&MakeValdremSample, &MakeValdremLevels}) {
    Mql4::TerminalOptions options;
    options.dllsAllowed = false;
    Attached a(options, factory,
               factory == &MakeValdremSample
                   ? std::map<std::string, std::string>{{"InpTrade", "true"}}
                   : std::map<std::string, std::string>{});
    const std::vector<Mql4::Message>& journal = a.terminal.Journal();
    ASSERT_EQ(journal.size(), 1u) << a.program->Info().name;
    EXPECT_EQ(journal[0].kind, Mql4::Message::kAlert);
    EXPECT_NE(journal[0].text.find("DLL imports are not allowed"), std::string::npos);
    EXPECT_FALSE(a.chart->Running(*a.program));
    EXPECT_EQ(a.terminal.ImportCalls(), 0);
    EXPECT_EQ(a.server.requests, 0);
    EXPECT_EQ(a.chart->CommentText(), "");
  }
}

// The offline chart is asked for in worker mode, until it is open (three requests at most), and
// never in the strategy tester.
TEST(Programs, TheExpertAsksForTheOfflineChartUntilItIsOpenAndNeverInTheTester) {
  const struct {
    bool tester;
    bool opens;
    std::size_t requests;
    const char* said;
  } cases[] = {
      {false, true, 1, "ValdremSample: offline chart EURUSD,60 opened"},
      {false, false, 3,
       "ValdremSample: offline chart EURUSD,60 not opened after 3 requests: is it in File > Open "
       "Offline?"},
      {true, true, 0, "ValdremSample: no offline chart in the strategy tester"},
  };
  for (const auto& c : cases) {
    Mql4::OfflineRequests().clear();
    Mql4::TerminalOptions options;
    options.tester = c.tester;
    Mql4::Terminal* terminal = nullptr;
    Mql4::SetOfflineOpener([&](const Mql4::OfflineRequest& request) {
      if (!c.opens) return;
      Mql4::SymbolSpec symbol;
      symbol.name = request.symbol;
      terminal->OpenChart(symbol, request.period, {}).SetOffline(true);
    });
    Attached a(options, &MakeValdremSample, {{"InpOpenOffline", "true"}}, &terminal);
    Mql4::SetOfflineOpener(nullptr);
    const std::vector<std::string> lines = a.Lines();
    ASSERT_EQ(Mql4::OfflineRequests().size(), c.requests) << c.said;
    for (const Mql4::OfflineRequest& r : Mql4::OfflineRequests()) {
      EXPECT_EQ(r.symbol, "EURUSD");
      EXPECT_EQ(r.period, 60);
      EXPECT_NE(r.flag, 0) << "worker mode";
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.said), 1) << c.said;
    EXPECT_TRUE(a.chart->Running(*a.program));
  }
}

// A change of symbol: the expert hands VrSync the chart's symbol on every tick, before and after
// it, and shows its comment again once the change has cleared it, also when the tick after it
// brings the figures the comment showed before (the symbol changed back and forth on the same
// bars: each change loads them from scratch, to the same levels).
TEST(Programs, TheExpertFollowsAChangeOfSymbolInItsSyncAndItsComment) {
  Mql4::Terminal terminal{Mql4::TerminalOptions{}};
  TradeServer::Server server{TradeServer::Rules{}, TradeServer::Behaviour{}};
  Mql4::SymbolSpec eurusd;
  eurusd.server = &server;
  Mql4::SymbolSpec gbpusd = eurusd;
  gbpusd.name = "GBPUSD";
  const std::vector<Mql4::MqlRates> history = Mql4Test::SampleHistory(Mql4Test::kSpreadPoints);
  Mql4::Chart& chart = terminal.OpenChart(eurusd, 60, {history.begin(), history.begin() + 1000});
  Mql4Test::CommentCheck comments;
  std::vector<std::string> symbolsPassed;
  terminal.ObserveImports([&](const Mql4::ImportCall& call) {
    comments.Observe(call);
    if (call.name != "VrSync") return;
    const std::string passed = static_cast<const char*>(call.args[7].pointer);
    if (passed != chart.Symbol().name) symbolsPassed.push_back(passed);
  });
  chart.Attach(&MakeValdremSample);
  long long compared = 0;
  const auto tick = [&](std::size_t bar, int k) {
    chart.Tick(history[bar].time + 1800 * k, Mql4Test::Partial(history[bar], k, 2),
               Mql4Test::kSpreadPoints);
    const std::optional<std::string> stale = comments.Check(chart, false);
    ASSERT_TRUE(stale.has_value()) << "bar " << bar << " tick " << k;
    EXPECT_EQ(*stale, "") << "bar " << bar << " tick " << k;
    ++compared;
  };
  for (std::size_t bar = 1000; bar < 1100; ++bar) {
    for (int k = 0; k < 2; ++k) tick(bar, k);
  }
  chart.ChangeSymbol(gbpusd, chart.Bars());
  EXPECT_EQ(chart.CommentText(), "");
  tick(1099, 1);  // the last tick again, on the history loaded from scratch
  const std::string shown = chart.CommentText();
  chart.ChangeSymbol(eurusd, chart.Bars());
  EXPECT_EQ(chart.CommentText(), "");
  tick(1099, 1);
  EXPECT_EQ(chart.CommentText(), shown);
  for (std::size_t bar = 1100; bar < 1150; ++bar) {
    for (int k = 0; k < 2; ++k) tick(bar, k);
  }
  EXPECT_EQ(symbolsPassed, std::vector<std::string>{});
  EXPECT_EQ(compared, 302);
  EXPECT_TRUE(chart.Running(chart.Loaded(0)));
}

}  // namespace
