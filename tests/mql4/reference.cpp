/*
 * Builds the test inputs (sample bars, bars grouped into longer ones, part-formed bars, default
 * settings) and the two things the translated programs are held to. Reference replays the level
 * table bar by bar. m_done carries the engine blocks after the completed bars, and each Update
 * copies them into m_forming and replays only the forming bar there, so that bar's row is redone
 * on every tick while completed rows are computed once. EngineDrive instead drives one block
 * storage through Sync::Follower and mode 0, as a caller would. Both answer mode-2 and mode-3
 * queries from their latest state, so those queries belong after the tick's Update or Tick.
 */
#include "reference.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/layout.h"
#include "replay/history.h"

namespace Mql4Test {

using Mql4::MqlRates;

// Reads the shipped CSV through Replay::ReadHistory and copies each record into a terminal bar
// carrying the given spread. Throws std::runtime_error when the file cannot be opened, and the
// cast drops any fractional part of a volume.
std::vector<MqlRates> SampleHistory(int spreadPoints) {
  const std::string path = VALDREM_SOURCE_DIR "/replay/samples/eurusd_h1.csv";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<MqlRates> bars;
  for (const RateInfo& r : Replay::ReadHistory(in, path)) {
    MqlRates bar{};
    bar.time = r.time;
    bar.open = r.open;
    bar.high = r.high;
    bar.low = r.low;
    bar.close = r.close;
    bar.tick_volume = static_cast<std::int64_t>(r.volume);
    bar.spread = spreadPoints;
    bars.push_back(bar);
  }
  return bars;
}

// Each output bar takes time, open and spread from the first of `factor` consecutive bars, the
// highest high, the lowest low, the last close and the summed tick volume. A trailing group
// shorter than `factor` is dropped: 10 bars with factor 4 give 2 bars, from bars 0-3 and 4-7.
std::vector<MqlRates> Aggregate(const std::vector<MqlRates>& bars, int factor) {
  std::vector<MqlRates> out;
  for (std::size_t i = 0; i + static_cast<std::size_t>(factor) <= bars.size();
       i += static_cast<std::size_t>(factor)) {
    MqlRates bar = bars[i];
    for (int k = 1; k < factor; ++k) {
      const MqlRates& b = bars[i + static_cast<std::size_t>(k)];
      bar.high = std::max(double{bar.high}, double{b.high});
      bar.low = std::min(double{bar.low}, double{b.low});
      bar.close = b.close;
      bar.tick_volume += b.tick_volume;
    }
    out.push_back(bar);
  }
  return out;
}

// The last tick (tick >= ticks-1) returns the finished bar, so its real close appears only there.
// Earlier ticks walk open, nearer extreme, farther extreme. For open 1.1000, low 1.0990 and high
// 1.1020, the low is nearer (0.0010 < 0.0020). Tick 0 is flat at the open, tick 1 reaches the low
// and closes there, and tick 2 and any later non-final tick reach the high and close there. Tick
// volume is the number of ticks so far.
MqlRates Partial(const MqlRates& bar, int tick, int ticks) {
  if (tick >= ticks - 1) return bar;
  const bool lowFirst = bar.open - bar.low < bar.high - bar.open;
  const double path[3] = {bar.open, lowFirst ? bar.low : bar.high, lowFirst ? bar.high : bar.low};
  MqlRates b = bar;
  b.high = b.low = b.close = bar.open;
  for (int k = 1; k <= tick && k < 3; ++k) {
    b.high = std::max(double{b.high}, path[k]);
    b.low = std::min(double{b.low}, path[k]);
    b.close = path[k];
  }
  b.tick_volume = tick + 1;
  return b;
}

Replay::Settings SampleSettings(int exitMinPoints, int exitMaxPoints) {
  // The sample programs' default inputs (mql4/Experts/ValdremSample.mq4,
  // mql4/Indicators/ValdremLevels.mq4), written as a settings file of the replay tool.
  std::ostringstream text;
  text << "pointSize = 0.00001\ndistanceScale = 10\n"
       << "line0Period = 20\nline0Method = 1\nline0Price = 0\n"
       << "line1Period = 50\nline1Method = 0\nline1Price = 5\n"
       << "line0LowerDistance = 25\nline0UpperDistance = 25\n"
       << "line1LowerDistance = 25\nline1UpperDistance = 25\n"
       << "rsi0Period = 14\nrsi0Price = 0\nrsi1Period = 14\nrsi1Price = 0\n"
       << "rsi0Threshold = 30\nrsi1Threshold = 30\n"
       << "limitLowBars = 24\nlimitHighBars = 24\nbreakoutBars = 24\n"
       << "buyEntryPoints = 5\nsellEntryPoints = 5\n"
       << "exitMinPoints = " << exitMinPoints << "\nexitMaxPoints = " << exitMaxPoints << "\n"
       << "exitMethod = 3\nmethodBars[3] = 24\nmethodPercent[3] = 50\n";
  // Parsing the text with Replay::ReadSettings yields the blocks exactly as the replay tool builds
  // them from a settings file; only the two exit bounds differ between callers.
  std::istringstream in(text.str());
  return Replay::ReadSettings(in, "sample programs");
}

namespace {

// The forming bar is always replayed on this copy, so nothing a forming-bar replay changes in
// these blocks reaches m_done.
void CopyBlocks(const Engine::BlockStorage& from, Engine::BlockStorage& to) {
  to.settings = from.settings;
  to.limitLevels = from.limitLevels;
  to.breakoutLevels = from.breakoutLevels;
  to.bandLevels = from.bandLevels;
  to.rsiLevels = from.rsiLevels;
  to.rsiBuffers = from.rsiBuffers;
  to.rsiLossBuffers = from.rsiLossBuffers;
  to.rsiGainBuffers = from.rsiGainBuffers;
  to.lineBuffers = from.lineBuffers;
  to.engineState = from.engineState;
  to.symbolInts = from.symbolInts;
  to.symbolReals = from.symbolReals;
  to.symbolTimes = from.symbolTimes;
}

// Zeroes the level and buffer blocks and the engine state but leaves the settings and symbol
// arrays, so a restart keeps the configuration and discards all accumulated work.
void Zero(Engine::BlockStorage& s) {
  for (auto* v : {&s.limitLevels, &s.breakoutLevels, &s.bandLevels, &s.rsiLevels, &s.rsiBuffers,
                  &s.rsiLossBuffers, &s.rsiGainBuffers, &s.lineBuffers}) {
    std::fill(v->begin(), v->end(), 0.0);
  }
  std::fill(s.engineState.begin(), s.engineState.end(), 0);
}

// Time is narrowed to RateInfo's 32 bits and tick volume is widened to double.
RateInfo ToRateInfo(const MqlRates& bar) {
  RateInfo r{};
  r.time = static_cast<std::int32_t>(bar.time);
  r.open = bar.open;
  r.low = bar.low;
  r.high = bar.high;
  r.close = bar.close;
  r.volume = static_cast<double>(bar.tick_volume);
  return r;
}

}  // namespace

// Only m_done receives the settings block here; m_forming gets it through CopyBlocks on every
// Update.
Reference::Reference(const Replay::Settings& settings, int spreadPoints)
    : m_settings(settings), m_spread(spreadPoints) {
  std::copy(settings.block.begin(), settings.block.end(), m_done.settings.begin());
}

// Symbol arrays are reset from the settings on each call. Spread, current price and both clocks
// are then overwritten with the values the last Update stored, so every replay sees the tick's
// price and time; the clocks are narrowed to int.
void Reference::Symbol(Engine::BlockStorage& s) const {
  std::copy(m_settings.symbolInts.begin(), m_settings.symbolInts.end(), s.symbolInts.begin());
  std::copy(m_settings.symbolReals.begin(), m_settings.symbolReals.end(), s.symbolReals.begin());
  s.symbolInts[Engine::SymbolInts::kSpreadPoints] = m_spread;
  s.symbolReals[Engine::SymbolReals::kCurrentPrice] = m_price;
  s.symbolTimes[Engine::SymbolTimes::kRegimeClock] = static_cast<int>(m_time);
  s.symbolTimes[Engine::SymbolTimes::kSymbolClock] = static_cast<int>(m_time);
}

// Zero(m_done) and m_committed = 0 mean no completed row survives a restart. A `first` at or past
// chart.size() leaves the history empty, so later Updates only record price and time.
void Reference::Restart(const std::vector<MqlRates>& chart, std::size_t first) {
  Zero(m_done);
  m_rates.clear();
  m_rows.clear();
  m_committed = 0;
  for (std::size_t i = first; i < chart.size(); ++i) m_rates.push_back(ToRateInfo(chart[i]));
  m_rows.resize(m_rates.size());
}

// VrReplay of one bar on `storage`, which holds the work of the bars before it.
void Reference::RowOf(Engine::BlockStorage& s, std::size_t bar, Row& row) {
  // Symbol comes first so the replay reads this tick's price and clocks. VrReplay gets the rates
  // up to and including `bar` and room for one row, written straight into `row`. Any count other
  // than 1 throws std::logic_error.
  Symbol(s);
  Engine::CallerBlocks& b = s.Blocks();
  const int written =
      VrReplay(b.settings, b.limitLevels, b.breakoutLevels, b.bandLevels, b.rsiLevels, b.rsiBuffers,
               b.rsiLossBuffers, b.rsiGainBuffers, b.lineBuffers, b.engineState, b.symbolInts,
               b.symbolReals, b.symbolTimes, m_rates.data(), static_cast<int>(bar) + 1, 0,
               static_cast<int>(bar), row.data(), 1);
  if (written != 1) throw std::logic_error("VrReplay wrote no row");
}

void Reference::Update(const std::vector<MqlRates>& chart, double currentPrice, std::int64_t time) {
  m_price = currentPrice;
  m_time = time;
  // With no followed bars there is nothing to replay; only the price and time are kept for later
  // calls.
  if (m_rates.empty()) return;
  // The chart's version of the bar that was forming, and the bars after it.
  const std::int64_t forming = m_rates.back().time;
  // lower_bound relies on the chart being in ascending time order. A chart without the forming
  // bar's open time throws rather than realigning the history.
  const auto from = std::lower_bound(chart.begin(), chart.end(), forming,
                                     [](const MqlRates& b, std::int64_t t) { return b.time < t; });
  if (from == chart.end() || from->time != forming) {
    throw std::logic_error("the reference lost the chart's forming bar");
  }
  // The forming bar is refreshed because its high, low, close and volume may have moved since the
  // last tick. Bars the chart added after it are appended, and the newest becomes the new forming
  // bar.
  m_rates.back() = ToRateInfo(*from);
  for (auto it = from + 1; it != chart.end(); ++it) m_rates.push_back(ToRateInfo(*it));
  m_rows.resize(m_rates.size());
  // Every bar but the last is committed once into m_done, in order, because each replay continues
  // from the blocks the previous bar left. For example, with 3 rates and m_committed at 1, bar 1
  // is committed and the loop stops at 2, which stays forming.
  for (; m_committed + 1 < m_rates.size(); ++m_committed)
    RowOf(m_done, m_committed, m_rows[m_committed]);
  // The forming bar starts from a fresh copy of the committed state on every tick, so work from
  // its earlier ticks is discarded rather than accumulated.
  CopyBlocks(m_done, m_forming);
  RowOf(m_forming, m_rates.size() - 1, m_rows.back());
}

// Binary search over the followed bars' open times. The pointer points into m_rows and is
// invalidated when a later Update or Restart resizes it.
const Row* Reference::RowAt(std::int64_t time) const {
  const auto it = std::lower_bound(m_rates.begin(), m_rates.end(), time,
                                   [](const RateInfo& r, std::int64_t t) { return r.time < t; });
  if (it == m_rates.end() || it->time != time) return nullptr;
  return &m_rows[static_cast<std::size_t>(it - m_rates.begin())];
}

// Fills order slot 0 of m_forming as a market order of `side` with no fixed exit points, then
// invokes mode 3 over all followed bars. The answer therefore rests on the blocks the forming
// bar's latest replay left.
double Reference::ExitLevel(int side, double openPrice, std::int64_t openTime) {
  Engine::CallerBlocks& b = m_forming.Blocks();
  Symbol(m_forming);
  b.OrderInt(0, Engine::OrderInts::kOrderSide) = side;
  b.OrderInt(0, Engine::OrderInts::kFixedExitPoints) = 0;
  b.OrderReal(0, Engine::OrderReals::kOpenPrice) = openPrice;
  b.OrderTime(0, Engine::OrderTimes::kOpenTime) = static_cast<int>(openTime);
  Engine::CallSelection target;
  target.orderType = side;
  return Engine::Invoke(b, Engine::Mode::kExitLevel, m_rates.data(),
                        static_cast<int>(m_rates.size()), target);
}

// Uses m_forming as the last Update left it, including the symbol values RowOf wrote.
double Reference::Pending(int side) {
  Engine::CallSelection target;
  target.orderType = side;
  return Engine::Invoke(m_forming.Blocks(), Engine::Mode::kPendingPrice, m_rates.data(),
                        static_cast<int>(m_rates.size()), target);
}

// Settings and symbol arrays are copied once and the spread is overridden; price and clocks are
// left for each Tick to write.
EngineDrive::EngineDrive(const Replay::Settings& settings, int spreadPoints)
    : m_spread(spreadPoints) {
  std::copy(settings.block.begin(), settings.block.end(), m_storage.settings.begin());
  std::copy(settings.symbolInts.begin(), settings.symbolInts.end(), m_storage.symbolInts.begin());
  std::copy(settings.symbolReals.begin(), settings.symbolReals.end(),
            m_storage.symbolReals.begin());
  m_storage.symbolInts[Engine::SymbolInts::kSpreadPoints] = m_spread;
}

bool EngineDrive::Tick(const std::vector<Mql4::MqlRates>& chart, double currentPrice,
                       std::int64_t time, bool restart) {
  // The reinterpret_cast below hands the chart's records to the follower as ::MqlRates, which
  // needs the two record types to have the same size.
  static_assert(sizeof(Mql4::MqlRates) == sizeof(::MqlRates), "MQL4's bar record");
  // The reset comes first, so a restarted history is followed from this tick. Price and clocks are
  // written before Follow and mode 0. When Follow is not kInStep, mode 0 is skipped and the blocks
  // keep the previous tick's work.
  if (restart) m_follower.Reset();
  Engine::CallerBlocks& b = m_storage.Blocks();
  b.SymbolReal(0, Engine::SymbolReals::kCurrentPrice) = currentPrice;
  b.SymbolTime(0, Engine::SymbolTimes::kRegimeClock) = static_cast<int>(time);
  b.SymbolTime(0, Engine::SymbolTimes::kSymbolClock) = static_cast<int>(time);
  const int answer = m_follower.Follow(reinterpret_cast<const ::MqlRates*>(chart.data()),
                                       static_cast<int>(chart.size()), b);
  if (answer != Sync::Result::kInStep) return false;
  Engine::Invoke(b, Engine::Mode::kUpdate, m_follower.Rates(), m_follower.Count());
  return true;
}

// Reads the follower's rates, so the answer belongs to the state of the last successful Tick.
double EngineDrive::Pending(int side) {
  Engine::CallSelection target;
  target.orderType = side;
  return Engine::Invoke(m_storage.Blocks(), Engine::Mode::kPendingPrice, m_follower.Rates(),
                        m_follower.Count(), target);
}

// Same order row as Reference::ExitLevel, written into the engine's own storage. The symbol row is
// not refreshed here because Tick already wrote it.
double EngineDrive::ExitLevel(int side, double openPrice, std::int64_t openTime) {
  Engine::CallerBlocks& b = m_storage.Blocks();
  b.OrderInt(0, Engine::OrderInts::kOrderSide) = side;
  b.OrderInt(0, Engine::OrderInts::kFixedExitPoints) = 0;
  b.OrderReal(0, Engine::OrderReals::kOpenPrice) = openPrice;
  b.OrderTime(0, Engine::OrderTimes::kOpenTime) = static_cast<int>(openTime);
  Engine::CallSelection target;
  target.orderType = side;
  return Engine::Invoke(b, Engine::Mode::kExitLevel, m_follower.Rates(), m_follower.Count(),
                        target);
}

}  // namespace Mql4Test
