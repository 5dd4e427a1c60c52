/*
 * Runs the translated programs on a simulated terminal chart through scripted scenarios and counts
 * every way they depart from the replay. Drive feeds a script's bars tick by tick, with older
 * history, a reconnect gap or a timeframe change at set bars, and calls back around each tick.
 * RunIndicator compares the indicator's sixteen buffers, bit for bit, with Reference rows after
 * every tick, restarting the reference whenever the program recalculates from scratch. RunExpert
 * watches the expert's import calls. On the first engine call of each tick it steps EngineDrive
 * and compares modes 0, 2 and 3 against it, while CommentCheck rebuilds the chart comment those
 * calls should produce.
 */
#include "runs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "engine/layout.h"
#include "engine/level_table.h"
#include "reference.h"
#include "sync/sync.h"
#include "trade_server/server.h"
#include "trading/planner.h"

namespace Mql4Test {

using Mql4::MqlRates;

namespace {

// The indicator's buffers in the order of its Data Window, and the column of the level table
// each draws.
constexpr int kBufferColumns[16] = {
    Engine::Column::kLine0,         Engine::Column::kBand0Lower,    Engine::Column::kBand0Upper,
    Engine::Column::kLine1,         Engine::Column::kBand1Lower,    Engine::Column::kBand1Upper,
    Engine::Column::kRsi0Lower,     Engine::Column::kRsi0Upper,     Engine::Column::kRsi1Lower,
    Engine::Column::kRsi1Upper,     Engine::Column::kLimitLower,    Engine::Column::kLimitUpper,
    Engine::Column::kBreakoutUpper, Engine::Column::kBreakoutLower, Engine::Column::kPendingBuy,
    Engine::Column::kPendingSell};
constexpr double kEmpty = Mql4::Language::EMPTY_VALUE;

// Compares representation, not value: a NaN matches an identical NaN and 0.0 differs from -0.0, so
// a buffer must hold exactly the bits the table has.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Without a server, as in the indicator run, the symbol gets default-constructed rules.
Mql4::SymbolSpec Eurusd(TradeServer::Server* server) {
  Mql4::SymbolSpec symbol;
  symbol.name = "EURUSD";
  symbol.rules = server ? server->GetRules() : TradeServer::Rules{};
  symbol.server = server;
  return symbol;
}

// Drives `script` on `chart`: `afterTick` after every tick; `beforeTick` gets the bar about to
// tick (to note what the chart does on it).
void Drive(const Script& script, const std::vector<MqlRates>& history, Mql4::Chart& chart,
           const std::function<void(std::size_t bar)>& beforeBar,
           const std::function<void()>& afterTick) {
  // Ticks are spread evenly over the hour-long bar: with 4 ticks per bar they fall at +0, +900,
  // +1800 and +2700 seconds.
  const std::int64_t step = 3600 / script.ticksPerBar;
  for (std::size_t i = script.start; i < script.end; ++i) {
    // Bars strictly between disconnectAt and reconnectAt never tick. With 2500 and 2540, bars 2501
    // to 2539 are skipped and reach the chart only through Reconnect.
    if (script.reconnectAt != 0 && i > script.disconnectAt && i < script.reconnectAt) continue;
    beforeBar(i);
    if (script.loadOlderAt != 0 && i == script.loadOlderAt) {
      // The older history is everything before the initial chart, history[0, first).
      chart.LoadOlder(std::vector<MqlRates>(history.begin(), history.begin() + script.first));
    }
    if (script.reconnectAt != 0 && i == script.reconnectAt) {
      // Reconnect hands over the disconnect bar, which ticked only once, and the skipped bars, up
      // to but not including the reconnect bar, which then ticks normally.
      chart.Reconnect(std::vector<MqlRates>(history.begin() + script.disconnectAt,
                                            history.begin() + script.reconnectAt));
    }
    for (int k = 0; k < script.ticksPerBar; ++k) {
      // On the disconnect bar only the first tick arrives.
      if (script.reconnectAt != 0 && i == script.disconnectAt && k > 0) break;
      chart.Tick(history[i].time + k * step, Partial(history[i], k, script.ticksPerBar),
                 kSpreadPoints);
      afterTick();
    }
    if (script.timeframeAt != 0 && i == script.timeframeAt) {
      // The switch comes after the bar's last tick. Bars 0..i are grouped four to an H4 bar, so a
      // short final group is left out. afterTick then runs once more for the program's calculation
      // on the new timeframe.
      chart.ChangeTimeframe(
          240, Aggregate(std::vector<MqlRates>(history.begin(), history.begin() + i + 1), 4));
      afterTick();
      return;  // the run ends on the new timeframe's first calculation
    }
  }
}

// The chart opens with history[first, start); bars from `start` on arrive only by ticks.
std::vector<MqlRates> Initial(const Script& script, const std::vector<MqlRates>& history) {
  return std::vector<MqlRates>(history.begin() + script.first, history.begin() + script.start);
}

// Gives the first chart bar a program capped at programMaxBars works on. For 1000 bars with a cap
// of 700 this is 300; a cap of 0 or below, or a chart no longer than the cap, gives 0.
std::size_t FirstFollowed(const std::vector<MqlRates>& chart, int programMaxBars) {
  return programMaxBars > 0 && chart.size() > static_cast<std::size_t>(programMaxBars)
             ? chart.size() - static_cast<std::size_t>(programMaxBars)
             : 0;
}

// Keeps only error-kind journal lines, each prefixed with the program that wrote it.
std::vector<std::string> Errors(const Mql4::Terminal& terminal) {
  std::vector<std::string> errors;
  for (const Mql4::Message& m : terminal.Journal()) {
    if (m.kind == Mql4::Message::kError) errors.push_back(m.program + ": " + m.text);
  }
  return errors;
}

std::string Fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

}  // namespace

// VrPlanTrades's order table (count times kSize values) is copied, but only a pointer to its state
// array is kept. Check reads that pointer later, so the memory must still hold the state when
// Check runs. For dllMF the mode is argument 0 and the side argument 20.
void CommentCheck::Observe(const Mql4::ImportCall& call) {
  if (call.name == "VrPlanTrades") {
    const double* orders = static_cast<const double*>(call.args[0].pointer);
    m_orders.assign(orders, orders + call.args[1].integer * Trading::OrderField::kSize);
    m_state = static_cast<const int*>(call.args[4].pointer);
    return;
  }
  if (call.name != "dllMF") return;
  const int mode = static_cast<int>(call.args[0].integer);
  const int side = static_cast<int>(call.args[20].integer);
  if (mode == Engine::Mode::kUpdate) {
    // Mode 0 keeps the bar count and pointers to the breakout, band and RSI level arrays. Check
    // formats those pointers later, so the comment is built from the values they hold at that
    // time.
    m_count = static_cast<int>(call.args[18].integer);
    m_breakout = static_cast<const double*>(call.args[3].pointer);
    m_bands = static_cast<const double*>(call.args[4].pointer);
    m_rsi = static_cast<const double*>(call.args[5].pointer);
  } else if (mode == Engine::Mode::kEntrySignal && (side == 0 || side == 1)) {
    // A signal counts only when the result is exactly 1.0.
    m_signal[side] = call.result == 1.0;
  } else if (mode == Engine::Mode::kPendingPrice && (side == 0 || side == 1)) {
    m_pending[side] = call.result;
    m_priced[side] = true;
  } else if (mode == Engine::Mode::kExitLevel) {
    // Exit points are keyed by side, open price and open time from the order arrays, the same key
    // Check builds from the planner's order table.
    const int* ints = static_cast<const int*>(call.args[14].pointer);
    const double* reals = static_cast<const double*>(call.args[15].pointer);
    const int* times = static_cast<const int*>(call.args[16].pointer);
    m_points[{ints[Engine::OrderInts::kOrderSide], reals[Engine::OrderReals::kOpenPrice],
              times[Engine::OrderTimes::kOpenTime]}] = ints[Engine::OrderInts::kExitPoints];
  }
}

// Only ticks on which mode 2 priced both sides are checked, and the flags are cleared either way,
// so every tick needs its own two mode-2 calls. Returns nullopt when nothing is checked, an empty
// string on a match, otherwise both texts.
std::optional<std::string> CommentCheck::Check(const Mql4::Chart& chart, bool trade) {
  const bool priced = m_priced[0] && m_priced[1];
  m_priced[0] = m_priced[1] = false;
  if (!priced) return std::nullopt;
  const int digits = chart.Symbol().rules.digits;
  const double bid = chart.QuoteBid();
  // Levels that Engine::IsPrice does not accept as a price against the bid are shown as "none".
  const auto price = [&](double value) {
    return Engine::IsPrice(value, bid) ? Fixed(value, digits) : std::string("none");
  };
  std::string expected =
      "bars " + std::to_string(m_count) + "   bands " + Fixed(m_bands[0], digits) + " / " +
      Fixed(m_bands[1], digits) + "   RSI levels " + Fixed(m_rsi[0], digits) + " / " +
      Fixed(m_rsi[1], digits) + "\nchannel " + Fixed(m_breakout[1], digits) + " / " +
      Fixed(m_breakout[0], digits) + "   signal buy " + std::to_string(m_signal[0]) + " sell " +
      std::to_string(m_signal[1]) + "\nbuy limit " + price(m_pending[0]) + "   sell limit " +
      price(m_pending[1]) + "\n";
  namespace Field = Trading::OrderField;
  // Lists only market buys and sells, in the planner's order, each with the exit points its mode-3
  // call reported or a note that none came.
  for (std::size_t at = 0; trade && at + Field::kSize <= m_orders.size(); at += Field::kSize) {
    const int type = static_cast<int>(m_orders[at + Field::kType]);
    if (type != Mql4::Language::OP_BUY && type != Mql4::Language::OP_SELL) continue;
    const auto points = m_points.find({type, m_orders[at + Field::kOpenPrice],
                                       static_cast<int>(m_orders[at + Field::kOpenTime])});
    expected += "#" + std::to_string(static_cast<int>(m_orders[at + Field::kTicket])) + " exit " +
                Fixed(m_orders[at + Field::kExitLevel], digits) + " (" +
                (points == m_points.end() ? "no mode-3 call" : std::to_string(points->second)) +
                " points)\n";
  }
  // Cleared here so a position is matched only against this tick's mode-3 calls.
  m_points.clear();
  const std::string& shown = chart.CommentText();
  bool same = false;
  // With trading off the comment must match exactly. With trading on only its start must match, so
  // text after the trade line is allowed. With trading on and no planner state seen, `same` stays
  // false and the comment is reported.
  if (!trade) {
    expected += "trade: off (input Trade)";
    same = shown == expected;
  } else if (m_state != nullptr) {
    namespace State = Trading::StateField;
    const int* s = m_state;
    expected +=
        "trade: " + std::to_string(s[State::kSends]) + " sent, " +
        std::to_string(s[State::kModifies]) + " modified, " + std::to_string(s[State::kDeletes]) +
        " deleted, " + std::to_string(s[State::kCloses]) +
        " closed; errors: " + std::to_string(s[State::kTransient]) + " transient, " +
        std::to_string(s[State::kInvalid]) + " invalid, " + std::to_string(s[State::kPermanent]) +
        " permanent (last " + std::to_string(s[State::kLastError]) + ")";
    same = shown.compare(0, expected.size(), expected) == 0;
  }
  return same ? std::string()
              : "the comment\n" + shown + "\nwhere the tick's answers make\n" + expected;
}

// Five scenarios on the same sample history: the plain default, a chart capped at 1000 bars, older
// history loaded mid-run, a disconnect from bar 2500 to 2540, and a switch to H4 with the program
// limited to 700 bars. Fields a scenario does not set keep the Script defaults.
std::vector<Script> Scripts() {
  std::vector<Script> scripts;
  Script sample;
  sample.name = "sample";
  scripts.push_back(sample);
  Script capped;
  capped.name = "capped";
  capped.maxBarsInChart = 1000;
  capped.start = 1000;
  capped.end = 3000;
  scripts.push_back(capped);
  Script older;
  older.name = "older_history";
  older.first = 2000;
  older.start = 3000;
  older.end = 4500;
  older.loadOlderAt = 3500;
  scripts.push_back(older);
  Script reconnect;
  reconnect.name = "reconnect";
  reconnect.start = 2000;
  reconnect.end = 3500;
  reconnect.disconnectAt = 2500;
  reconnect.reconnectAt = 2540;
  scripts.push_back(reconnect);
  Script timeframe;
  timeframe.name = "timeframe";
  timeframe.start = 1000;
  timeframe.end = 1600;
  timeframe.timeframeAt = 1500;
  timeframe.programMaxBars = 700;
  scripts.push_back(timeframe);
  return scripts;
}

IndicatorFigures RunIndicator(const Script& script, Mql4::Factory indicator) {
  IndicatorFigures f;
  const std::vector<MqlRates> history = SampleHistory(kSpreadPoints);
  Mql4::TerminalOptions options;
  options.maxBarsInChart = script.maxBarsInChart;
  Mql4::Terminal terminal(options);
  Mql4::Chart& chart = terminal.OpenChart(Eurusd(nullptr), 60, Initial(script, history));
  Reference reference(SampleSettings(0, 0), kSpreadPoints);

  Mql4::Program* program =
      &chart.Attach(indicator, {{"InpMaxBars", std::to_string(script.programMaxBars)}});
  // Each check compares all 16 buffers over every chart bar. A buffer whose size differs from the
  // chart's bar count is counted once as a difference and skipped.
  const auto check = [&] {
    ++f.checks;
    const std::vector<MqlRates>& bars = chart.Bars();
    const std::vector<double>* values[16];  // each buffer, oldest bar first
    for (int k = 0; k < 16; ++k) {
      const Mql4::Array<double>* buffer = chart.Buffer(*program, k);
      values[k] = buffer != nullptr && buffer->Size() == static_cast<int>(bars.size())
                      ? &buffer->Storage()
                      : nullptr;
      if (values[k] == nullptr) {
        ++f.differences;
        if (f.firstDifference.empty()) {
          f.firstDifference = "buffer " + std::to_string(k) + " is not bound to the chart's bars";
        }
      }
    }
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const Row* row = reference.RowAt(bars[i].time);
      for (int k = 0; k < 16; ++k) {
        if (values[k] == nullptr) continue;
        // A bar the reference does not follow, or a table level of 0, is expected to show
        // EMPTY_VALUE; only non-empty expectations count as level values.
        const double level = row ? (*row)[static_cast<std::size_t>(kBufferColumns[k])] : 0.0;
        const double expected = level != 0.0 ? level : kEmpty;
        const double value = (*values[k])[i];
        ++f.values;
        if (expected != kEmpty) ++f.levelValues;
        if (!SameBits(value, expected)) {
          ++f.differences;
          if (f.firstDifference.empty()) {
            // Shift counts back from the newest bar: with 500 bars, i = 499 is shift 0.
            f.firstDifference = "tick " + std::to_string(f.ticks) + ", buffer " +
                                std::to_string(k) + ", shift " +
                                std::to_string(bars.size() - 1 - i) + ": " + std::to_string(value) +
                                " where the table has " + std::to_string(expected);
          }
        }
      }
    }
  };
  // The reference restarts at the first bar the program follows under its InpMaxBars input.
  const auto restart = [&] {
    reference.Restart(chart.Bars(), FirstFollowed(chart.Bars(), script.programMaxBars));
  };
  // The reference is primed before any tick, with price 0.0, so the buffers from the calculation
  // at attach time can be checked.
  restart();
  reference.Update(chart.Bars(), 0.0, chart.Time());
  check();
  Drive(
      script, history, chart, [](std::size_t) {},
      [&] {
        ++f.ticks;
        program = &chart.Loaded(0);  // a new timeframe loads the indicator anew
        // A prev_calculated of 0 means the program recalculated everything, so the reference
        // starts its history over at the same bar.
        if (chart.LastPrevCalculated(*program) == 0) {
          ++f.restarts;
          restart();
        }
        reference.Update(chart.Bars(), 0.0, chart.Time());
        check();
      });
  f.errors = Errors(terminal);
  return f;
}

ExpertFigures RunExpert(const Script& script, Mql4::Factory expert) {
  ExpertFigures f;
  const std::vector<MqlRates> history = SampleHistory(kSpreadPoints);
  TradeServer::Rules rules;
  rules.stopLevel = 50;  // far beyond the 3 spreads the planner keeps where it reads 0
  rules.freezeLevel = 5;
  rules.hedging = false;
  rules.fifo = true;
  TradeServer::Behaviour behaviour;
  behaviour.seed = 7;
  behaviour.transientRate = 0.02;
  TradeServer::Server server(rules, behaviour);
  Mql4::TerminalOptions options;
  options.maxBarsInChart = script.maxBarsInChart;
  Mql4::Terminal terminal(options);
  Mql4::Chart& chart = terminal.OpenChart(Eurusd(&server), 60, Initial(script, history));
  // The engine reference is built from the same sample settings, with exit bounds of 10 and 60.
  EngineDrive reference(SampleSettings(10, 60), kSpreadPoints);

  // restartDue starts true so the first engine call resets the follower. It is raised again at the
  // bar where older history loads.
  bool restartDue = true;
  long long updatedTick = -1;
  std::set<int> exited;  // positions that got a mode-3 call on this tick
  // Every difference is counted, but only the first keeps its text.
  const auto note = [&](const std::string& what) {
    ++f.engineDifferences;
    if (f.firstDifference.empty())
      f.firstDifference = "tick " + std::to_string(f.ticks) + ": " + what;
  };
  CommentCheck comments;
  terminal.ObserveImports([&](const Mql4::ImportCall& call) {
    comments.Observe(call);
    if (call.name != "dllMF") return;
    // updatedTick makes the reference step once per chart tick, on that tick's first engine call,
    // before any of the tick's answers are compared.
    if (updatedTick != chart.Ticks()) {
      updatedTick = chart.Ticks();
      if (!reference.Tick(chart.Bars(), chart.QuoteBid(), chart.Time(), restartDue)) {
        note("the replay's protocol is not in step");
      }
      restartDue = false;
    }
    const int mode = static_cast<int>(call.args[0].integer);
    const int side = static_cast<int>(call.args[20].integer);
    const Engine::CallerBlocks& blocks = reference.Blocks();
    if (mode == 0) {
      // The levels mode 0 stored, block by block, against the row of the forming bar.
      // The levels mode 0 stored, block by block, and the lines it keeps.
      const struct {
        int arg;
        const double* expected;
        int count;
      } levels[] = {{2, blocks.limitLevels, 2},  {3, blocks.breakoutLevels, 2},
                    {4, blocks.bandLevels, 4},   {5, blocks.rsiLevels, 4},
                    {6, blocks.rsiBuffers, 600}, {9, blocks.lineBuffers, 600}};
      // Within one array the first differing element is noted and the rest skipped, so each array
      // adds at most one difference per call.
      for (const auto& l : levels) {
        const double* values =
            static_cast<const double*>(call.args[static_cast<std::size_t>(l.arg)].pointer);
        for (int k = 0; k < l.count; ++k) {
          ++f.engineChecks;
          if (!SameBits(values[k], l.expected[k])) {
            note("mode 0, argument " + std::to_string(l.arg) + " [" + std::to_string(k) +
                 "]: " + std::to_string(values[k]) + " where the replay has " +
                 std::to_string(l.expected[k]));
            break;
          }
        }
      }
    } else if (mode == 2) {
      ++f.engineChecks;
      if (!SameBits(call.result, reference.Pending(side))) note("mode 2 differs");
    } else if (mode == 3) {
      ++f.exitCalls;
      const int* orderInts = static_cast<const int*>(call.args[14].pointer);
      const double* orderReals = static_cast<const double*>(call.args[15].pointer);
      const int* orderTimes = static_cast<const int*>(call.args[16].pointer);
      const int rowSide = orderInts[Engine::OrderInts::kOrderSide];
      bool found = false;
      // A mode-3 row must match an open market order of the same side, open price and open time.
      // Matched tickets are marked as having their exit computed this tick, and a row matching
      // none is counted as wrong.
      for (const TradeServer::Order& o : server.Open()) {
        if ((o.type == Mql4::Language::OP_BUY || o.type == Mql4::Language::OP_SELL) &&
            o.type == rowSide && side == rowSide &&
            o.openPrice == orderReals[Engine::OrderReals::kOpenPrice] &&
            o.openTime == orderTimes[Engine::OrderTimes::kOpenTime]) {
          found = true;
          exited.insert(o.ticket);
        }
      }
      if (!found) ++f.wrongOrderRows;
      ++f.engineChecks;
      // reference.ExitLevel writes the same order row into its own storage, and the answer must
      // match bit for bit.
      if (!SameBits(call.result,
                    reference.ExitLevel(rowSide, orderReals[Engine::OrderReals::kOpenPrice],
                                        orderTimes[Engine::OrderTimes::kOpenTime]))) {
        note("mode 3 differs");
      }
    }
  });

  chart.Attach(expert, {{"InpTrade", "true"}});
  // Holds the stop loss each ticket had at the previous tick.
  std::map<int, double> lastStop;
  Drive(
      script, history, chart,
      [&](std::size_t bar) {
        // Loading older history makes the program start its history over, so the follower is reset
        // on the next engine call.
        if (script.loadOlderAt != 0 && bar == script.loadOlderAt) restartDue = true;
      },
      [&] {
        ++f.ticks;
        int positions[2] = {0, 0};
        int pending[2] = {0, 0};
        bool withoutStop = false;
        for (const TradeServer::Order& o : server.Open()) {
          // In MQL4, types 0, 2 and 4 are buy market, limit and stop orders and count as side 0;
          // the rest count as side 1. Types 0 and 1 are open positions.
          const int s = (o.type == 0 || o.type == 2 || o.type == 4) ? 0 : 1;
          if (o.type <= 1) {
            ++positions[s];
            if (o.stopLoss == 0.0) withoutStop = true;
            const auto last = lastStop.find(o.ticket);
            // A stop works against the position when a previously set stop is removed, or moved
            // down for a buy or up for a sell.
            if (last != lastStop.end() && last->second != 0.0 &&
                (o.stopLoss == 0.0 ||
                 (s == 0 ? o.stopLoss < last->second : o.stopLoss > last->second))) {
              ++f.stopsAgainst;
            }
            lastStop[o.ticket] = o.stopLoss;
            if (!exited.count(o.ticket)) ++f.positionsWithoutExit;
          } else {
            ++pending[s];
          }
        }
        // Cleared so the next tick counts only its own mode-3 calls.
        exited.clear();
        if (const std::optional<std::string> stale = comments.Check(chart, true)) {
          ++f.commentChecks;
          // staleComments counts every mismatch, but only the first keeps its text.
          if (!stale->empty() && f.staleComments++ == 0) {
            f.firstStaleComment = "tick " + std::to_string(f.ticks) + ": " + *stale;
          }
        }
        f.maxPositionsPerSide = std::max({f.maxPositionsPerSide, positions[0], positions[1]});
        f.maxPendingPerSide = std::max({f.maxPendingPerSide, pending[0], pending[1]});
        if (withoutStop) ++f.ticksWithPositionWithoutStop;
        if ((positions[0] + pending[0]) > 0 && (positions[1] + pending[1]) > 0)
          ++f.ticksWithBothSides;
      });
  // Trade totals are read from the server once the run has ended.
  f.requests = server.requests;
  f.sends = server.accepted[TradeServer::Request::kSend];
  f.fills = server.fills;
  f.rejects = server.rejectsByCode;
  // The codes of a request the server takes as invalid (trading/errors.cpp's invalid class).
  for (const int code : {1, 3, 129, 130, 131, 145, 147, 4107, 4108}) {
    const auto it = f.rejects.find(code);
    if (it != f.rejects.end()) f.invalidRejects += it->second;
  }
  // Non-error journal lines that report a failed request are counted together; every other line is
  // tallied by its exact text.
  for (const Mql4::Message& m : terminal.Journal()) {
    if (m.kind == Mql4::Message::kError) continue;
    if (m.text.find(" failed, error ") != std::string::npos) {
      ++f.failureLines;
    } else {
      ++f.messages[m.text];
    }
  }
  f.errors = Errors(terminal);
  return f;
}

}  // namespace Mql4Test
