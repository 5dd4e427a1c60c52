// The replay's chart followed through the caller protocol. A chart capped at N bars (the
// terminal's "Max bars in chart") gives, bar by bar and bit for bit, the table of the uncapped
// chart; the engine fed the same capped chart by its count alone drifts, and the comparison sees
// it. Older bars loaded in the middle of the run restart the engine, and the levels recover.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bar_history.h"
#include "caller_settings.h"
#include "engine/layout.h"
#include "replay_error.h"
#include "settings.h"
#include "settings_text.h"
#include "simulate.h"
#include "table.h"

namespace {

using namespace Engine;

// The tests' bar history (bar_history.h) of `count` hourly bars, wide enough for signals and exits.
std::vector<RateInfo> Walk(int count, unsigned seed) {
  return TestData::MakeHistory(count, seed, TestData::WideHourly());
}

// Every level on: both lines with averaging method `method` (20 bars of the close, 50 of the
// typical price), both RSI lines, the channels, pending offsets and exit method 3. `changes`
// (`name = value` lines) replace or add settings.
Replay::Settings SettingsFor(int method, const std::string& changes = "") {
  TestData::CallerSettings s = TestData::AllOff();
  s.lines[0] = {20, method, Price::kClose, 15, 15};
  s.lines[1] = {50, method, Price::kTypical, 30, 30};
  s.rsi[0] = {14, Price::kClose, 30};
  s.rsi[1] = {21, Price::kClose, 25};
  s.limitLowBars = s.limitHighBars = 24;
  s.limitOffset = 2;
  s.breakoutBars = 48;
  s.buyEntryPoints = s.sellEntryPoints = 3;
  s.buyLimitOffset = s.sellLimitOffset = 2;
  s.exitMethod = 3;
  s.methodBars = 24;
  s.methodPercent = 60;
  s.exitMinPoints = 15;
  s.exitMaxPoints = 80;
  std::istringstream in(ReplayTest::WithChanges(TestData::SettingsText(s), changes));
  return Replay::ReadSettings(in, "test.settings");
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The levels of a row of the table with their column names: every column of the table (table.h)
// but the bar's time and prices (compared whole) and the exits of the orders (which depend on the
// orders the run opened).
std::vector<std::pair<std::string, double>> Levels(const Replay::BarRecord& r) {
  std::vector<std::pair<std::string, double>> levels;
  for (const Replay::TableColumn& c : Replay::TableColumns()) {
    if (c.kind == Replay::CellKind::kTime || c.kind == Replay::CellKind::kPrice ||
        c.kind == Replay::CellKind::kExits) {
      continue;
    }
    levels.emplace_back(c.name, Replay::CellValue(r, c));
  }
  return levels;
}

// The first column in which two rows differ in a bit, or "" when they are the same. With
// `withExits`, the exits of the open orders (id, side, level and points) count too.
std::string FirstDifference(const Replay::BarRecord& a, const Replay::BarRecord& b,
                            bool withExits) {
  if (std::memcmp(&a.bar, &b.bar, sizeof a.bar) != 0) return "bar";
  const auto la = Levels(a), lb = Levels(b);
  for (std::size_t i = 0; i < la.size(); ++i) {
    if (!SameBits(la[i].second, lb[i].second)) return la[i].first;
  }
  if (!withExits) return "";
  if (a.exits.size() != b.exits.size()) return "exits";
  for (std::size_t i = 0; i < a.exits.size(); ++i) {
    const Replay::OrderExit& x = a.exits[i];
    const Replay::OrderExit& y = b.exits[i];
    if (x.id != y.id || x.side != y.side || !SameBits(x.exitLevel, y.exitLevel) ||
        x.exitPoints != y.exitPoints) {
      return "exits";
    }
  }
  return "";
}

// Rows `from` onwards of `a` against the rows of `b` `shift` places further (the same bars).
struct Comparison {
  int rows = 0;
  int unequal = 0;
  int firstUnequal = -1;
  std::string column;              // of the first unequal row
  double largestDifference = 0.0;  // over the level columns, where both have a value
};

Comparison Compare(const Replay::ReplayResult& a, const Replay::ReplayResult& b, int from,
                   int shift, bool withExits) {
  Comparison c;
  for (std::size_t i = static_cast<std::size_t>(from); i < a.bars.size(); ++i) {
    const Replay::BarRecord& x = a.bars[i];
    const Replay::BarRecord& y = b.bars.at(static_cast<std::size_t>(static_cast<int>(i) + shift));
    ++c.rows;
    const std::string column = FirstDifference(x, y, withExits);
    if (!column.empty()) {
      if (c.unequal++ == 0) {
        c.firstUnequal = static_cast<int>(i);
        c.column = column;
      }
    }
    const auto lx = Levels(x), ly = Levels(y);
    for (std::size_t k = 0; k < lx.size(); ++k) {
      if (lx[k].second != 0.0 && ly[k].second != 0.0) {
        c.largestDifference = std::max(c.largestDifference, std::fabs(lx[k].second - ly[k].second));
      } else if ((lx[k].second != 0.0) != (ly[k].second != 0.0)) {
        c.largestDifference = INFINITY;  // a level on one side only
      }
    }
  }
  return c;
}

// A stand-in for VrSyncRates that hands the engine the chart as it is, by its count, as a caller
// without the protocol does: it asks for every bar of the chart and the room for them, and never
// touches the engine's markers. Right on a chart that only grows; on a capped chart the lines
// drift.
int VALDREM_STDCALL CountOnlySync(int* block, RateInfo* rates, int capacity, const RateInfo* fresh,
                                  int freshCount, int chartBars, int, const char*, int, double*,
                                  double*, double*, double*, double*, double*, double*, double*,
                                  int*) {
  block[Sync::Block::kRestarted] = 0;
  if (freshCount < chartBars || capacity < chartBars) {
    block[Sync::Block::kWanted] = chartBars;
    return freshCount < chartBars ? Sync::Result::kNeedBars : Sync::Result::kNeedRoom;
  }
  std::copy(fresh, fresh + chartBars, rates);
  block[Sync::Block::kCount] = chartBars;
  return Sync::Result::kInStep;
}

// The replay through the protocol, or with `sync` in its place.
Replay::ReplayResult Replayed(const std::vector<RateInfo>& history,
                              const Replay::Settings& settings, int maxBars,
                              Sync::Follower<RateInfo>::Function sync = nullptr) {
  Replay::ReplayOptions options;
  options.maxBars = maxBars;
  options.sync = sync;
  return Replay::Run(history, settings, options);
}

// The engine's name of a method code as a test name: "linear-weighted" -> "LinearWeighted".
std::string MethodName(const ::testing::TestParamInfo<int>& info) {
  std::string name;
  bool wordStart = true;
  for (const char* c = Method::kNames[info.param]; *c != '\0'; ++c) {
    const bool letter = std::isalnum(static_cast<unsigned char>(*c)) != 0;
    if (letter)
      name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    wordStart = !letter;
  }
  return name;
}

const auto kMethods = ::testing::Range(0, Method::kCount);

constexpr int kBars = 1500;

class ReplayCappedChart : public ::testing::TestWithParam<int> {};

// Every row of the table, with the exits of the open orders, and the trades: the same bits on a
// chart of the newest N bars as on the whole history, for the smallest cap the settings allow and
// for the engine's 300 stored values.
TEST_P(ReplayCappedChart, GivesTheUncappedTableBitForBit) {
  const int method = GetParam();
  const auto history = Walk(kBars, 11 + static_cast<unsigned>(method));
  const auto settings = SettingsFor(method);
  const auto uncapped = Replayed(history, settings, 0);
  ASSERT_EQ(uncapped.largestChart, kBars);
  ASSERT_FALSE(uncapped.trades.empty());
  for (const int cap : {Replay::SmallestChart(settings).bars, Layout::kLineLength}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    const auto capped = Replayed(history, settings, cap);
    EXPECT_EQ(capped.largestChart, cap);
    ASSERT_EQ(capped.loads.size(), 1u);  // loaded once, on the first tick; then it slid
    const Comparison c = Compare(capped, uncapped, 0, 0, true);
    EXPECT_EQ(c.rows, kBars);
    EXPECT_EQ(c.unequal, 0) << "first at bar " << c.firstUnequal << ", column " << c.column;
    ASSERT_EQ(capped.trades.size(), uncapped.trades.size());
    for (std::size_t i = 0; i < capped.trades.size(); ++i) {
      const Replay::Trade& x = capped.trades[i];
      const Replay::Trade& y = uncapped.trades[i];
      EXPECT_TRUE(x.openBar == y.openBar && x.closeBar == y.closeBar &&
                  SameBits(x.openPrice, y.openPrice) && SameBits(x.closePrice, y.closePrice))
          << "trade " << x.id;
    }
    std::printf(
        "%s: a chart of %d bars gives the table of the whole history on all %d bars (%d "
        "after the cap was reached), with %zu trades\n",
        Method::kNames[method], cap, c.rows, kBars - cap, capped.trades.size());
  }
}

// The comparison above can fail: the same capped chart passed by its count alone, as a caller
// without the protocol passes it, gives the right table until the cap is reached and drifts after
// it. On a chart that only grows the count alone is right, bit for bit.
TEST_P(ReplayCappedChart, FedByItsCountAloneTheCappedChartDrifts) {
  const int method = GetParam();
  const auto history = Walk(kBars, 11 + static_cast<unsigned>(method));
  const auto settings = SettingsFor(method);
  const auto uncapped = Replayed(history, settings, 0);
  const Comparison growing =
      Compare(Replayed(history, settings, 0, &CountOnlySync), uncapped, 0, 0, true);
  EXPECT_EQ(growing.unequal, 0) << "first at bar " << growing.firstUnequal;

  constexpr int kCap = Layout::kLineLength;
  const auto byCount = Replayed(history, settings, kCap, &CountOnlySync);
  EXPECT_EQ(Compare(byCount, uncapped, 0, 0, true).firstUnequal, kCap);
  const Comparison drift = Compare(byCount, uncapped, kCap, 0, false);
  EXPECT_GT(drift.unequal, drift.rows * 9 / 10);
  EXPECT_GT(drift.largestDifference, 1e-3);
  std::printf(
      "%s: fed by its count alone, a chart of %d bars leaves the table of the whole "
      "history on %d of the %d bars after the cap, first in %s, by up to %g\n",
      Method::kNames[method], kCap, drift.unequal, drift.rows, drift.column.c_str(),
      drift.largestDifference);
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, ReplayCappedChart, kMethods, MethodName);

// The smallest cap the settings allow, and the setting that asks for it: at that cap the table is
// the whole history's, at one bar less it is not (the rule is exact for every line and scan).
TEST(ReplaySmallestChart, NamesWhatNeedsTheBarsAndOneBarLessDiffers) {
  const auto history = Walk(600, 5);
  const struct {
    std::string changes;
    int bars;
    std::string what;
    bool exact;  // one bar less gives another table
  } cases[] = {
      {"", 51, "line1Period = 50: the 50 bars of the period up to the last completed bar", true},
      {"line1Method = 2\n", 55,
       "line1Period = 50: a smoothed line needs its period, the 1 bar a tick brings and 4", true},
      {"line0Period = 70\nline0Method = 2\n", 75, "line0Period = 70: a smoothed line", true},
      {"line0Period = 70\nline0Method = 1\n", 71, "line0Period = 70: the 70 bars", true},
      {"line1Period = 0\nline1Method = 3\nline0Period = 0\nrsi1Period = 90\n", 94,
       "rsi1Period = 90: an RSI line needs its period, the 1 bar a tick brings and 3", true},
      {"breakoutBars = 90\n", 91, "breakoutBars = 90: the 90 completed bars it scans", true},
      {"exitMethod = 8\nmethodBars[8] = 120\nmethodPercent[8] = 50\n", 121, "methodBars[8] = 120",
       true},
      {"exitMethod = 8\nmethodBars[8] = 120\nmethodFixed[8] = 1\n", 51, "line1Period = 50", true},
      {"rsi1Period = 80\nrsi1Threshold = 0\n", 51, "line1Period = 50", true},
      {"breakoutBarsAlt = 70\n", 51, "line1Period = 50", true},
      {"breakoutBarsAlt = 70\nregimeFlag = 1\n", 71, "breakoutBarsAlt = 70", false},
      {"line1Period = 0\nline1Method = 2\nline0Period = 0\nrsi0Period = 0\nrsi1Period = 0\n"
       "limitLowBars = 0\nlimitHighBars = 0\nbreakoutBars = 0\nexitMethod = 0\n",
       Status::kShortHistoryBars, "the engine reports a short history (status 5001) below 30 bars",
       false},
      {"line1Period = 0\nline1Method = 2\nline0Period = 0\nrsi0Period = 0\nrsi1Period = 40\n"
       "limitLowBars = 0\nlimitHighBars = 0\nbreakoutBars = 0\nexitMethod = 0\n",
       44, "rsi1Period = 40", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes);
    const auto settings = SettingsFor(Method::kSimple, c.changes);
    const Replay::ChartNeed need = Replay::SmallestChart(settings);
    EXPECT_EQ(need.bars, c.bars);
    EXPECT_EQ(need.what.rfind(c.what, 0), 0u) << need.what;
    if (!c.exact) continue;
    const auto uncapped = Replayed(history, settings, 0);
    EXPECT_EQ(Compare(Replayed(history, settings, need.bars), uncapped, 0, 0, true).unequal, 0);
    EXPECT_GT(Compare(Replayed(history, settings, need.bars - 1), uncapped, 0, 0, true).unequal, 0);
  }
}

class ReplayBackfill : public ::testing::TestWithParam<int> {};

// The chart starts without the oldest 100 bars; they appear on the run's bar 150 (the history's
// bar 250). The protocol loads the history again on that tick: from then on every level is, bit
// for bit, that of a run that started there with the whole history, and 500 bars later that of
// the run that had the whole history from the start, within 1e-8. Fed by its count alone the
// engine takes the loaded bars for new ones and its levels are neither. (A backfill of some 300
// bars or more makes the engine recompute its lines from the oldest bar whatever the feed.)
TEST_P(ReplayBackfill, RestartsTheEngineAndTheLevelsRecover) {
  const int method = GetParam();
  constexpr int kMissing = 100, kAfter = 150, kRestart = kMissing + kAfter;
  const auto history = Walk(2000, 23 + static_cast<unsigned>(method));
  const auto settings = SettingsFor(method);
  const auto run = [&](int missing, int after, Sync::Follower<RateInfo>::Function sync) {
    Replay::ReplayOptions options;
    options.backfillBars = missing;
    options.backfillAfter = after;
    options.sync = sync;
    return Replay::Run(history, settings, options);
  };
  const auto backfilled = run(kMissing, kAfter, nullptr);
  ASSERT_EQ(backfilled.bars.size(), history.size() - kMissing);
  EXPECT_EQ(+backfilled.bars[0].bar.time, +history[kMissing].time);
  ASSERT_EQ(backfilled.loads.size(), 2u);
  EXPECT_EQ(backfilled.loads[0].bar, 0);
  EXPECT_EQ(backfilled.loads[0].chartBars, 1);
  EXPECT_EQ(backfilled.loads[1].bar, kAfter);
  EXPECT_EQ(backfilled.loads[1].tick, 0);
  EXPECT_EQ(backfilled.loads[1].chartBars, kRestart + 1);

  // A run that started on the restart's bar with the whole history before it.
  const auto late = run(kRestart, 0, nullptr);
  ASSERT_EQ(late.loads.size(), 1u);
  const Comparison sinceRestart = Compare(backfilled, late, kAfter, -kAfter, false);
  EXPECT_EQ(sinceRestart.rows, static_cast<int>(history.size()) - kRestart);
  EXPECT_EQ(sinceRestart.unequal, 0)
      << "first at bar " << sinceRestart.firstUnequal << ", column " << sinceRestart.column;

  const auto whole = run(0, 0, nullptr);
  // Before the older bars came the lines had started from the chart's oldest bar: not the levels
  // of the whole history, and not for a while after the restart either.
  EXPECT_GT(Compare(backfilled, whole, kAfter - 1, kMissing, false).largestDifference, 1e-6);
  const Comparison recovered = Compare(backfilled, whole, kAfter + 500, kMissing, false);
  EXPECT_LT(recovered.largestDifference, 1e-8);

  const auto byCount = run(kMissing, kAfter, &CountOnlySync);
  const Comparison old = Compare(byCount, late, kAfter, -kAfter, false);
  EXPECT_GT(old.unequal, 0);
  std::printf(
      "%s: restarted on bar %d of the run (%d bars on the chart), equal to a run that "
      "started there on all %d bars since, within %g of the whole history's from 500 bars "
      "later; fed by count, %d of them differ\n",
      Method::kNames[method], kAfter, backfilled.loads[1].chartBars, sinceRestart.rows,
      recovered.largestDifference, old.unequal);
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, ReplayBackfill, kMethods, MethodName);

TEST(ReplayBackfill, NeedsABarOfTheHistoryToAppearOn) {
  const auto history = Walk(100, 3);
  Replay::ReplayOptions options;
  options.backfillBars = 60;
  options.backfillAfter = 40;
  try {
    Replay::Run(history, SettingsFor(Method::kSimple), options);
    ADD_FAILURE() << "no error";
  } catch (const Replay::InputError& e) {
    EXPECT_STREQ(e.what(),
                 "the backfill of the oldest 60 bars after 40 bars of the run needs a history of "
                 "more than 100 bars; it has 100");
  }
  options.backfillAfter = 39;
  EXPECT_EQ(Replay::Run(history, SettingsFor(Method::kSimple), options).bars.size(), 40u);
}

}  // namespace
