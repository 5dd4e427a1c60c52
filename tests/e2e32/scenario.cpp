#include "scenario.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/layout.h"
#include "engine/level_table.h"

namespace E2E {

namespace {

using namespace ::Engine;

constexpr int kSymbol = 1;  // not row 0, which receives only the clock
constexpr int kSymbols = 3;
constexpr int kOrders = 5;
constexpr int kStartBars = 64;  // complete bars at the start: line 1's longest period fits
constexpr int kBarsPerPhase = 3;
constexpr int kTicksPerBar = 2;
constexpr int kBarSeconds = 3600;
constexpr std::int32_t kFirstBarTime = 1700000000;
constexpr double kPoint = 0.00001;
constexpr int kExitMethods = Layout::kMethodTableSlots + 1;  // 0 to 11, and 12 without a slot

// A deterministic walk of its own, so that both builds see the same prices.
class Walk {
 public:
  int Step(int range) {
    m_state = m_state * 1103515245u + 12345u;
    return static_cast<int>((m_state >> 8) % static_cast<std::uint32_t>(2 * range + 1)) - range;
  }

 private:
  std::uint32_t m_state = 20240611u;
};

class History {
 public:
  explicit History(double start = 1.10000) : m_start(start) {}
  void OpenBar(std::int32_t time) {
    const double open = m_bars.empty() ? m_start : m_bars.back().close;
    m_bars.push_back(RateInfo{time, open, open, open, open, 1.0});
  }
  void Tick(int points) {
    RateInfo& bar = m_bars.back();
    bar.close = bar.close + points * kPoint;
    if (bar.close > bar.high) bar.high = bar.close;
    if (bar.close < bar.low) bar.low = bar.close;
    bar.volume += 1.0;
  }
  const std::vector<RateInfo>& Bars() const { return m_bars; }
  int Count() const { return static_cast<int>(m_bars.size()); }

 private:
  double m_start;
  std::vector<RateInfo> m_bars;
};

// One phase: the lines' and RSI lines' methods and prices, and whether the replicated settings
// hold nine different copies.
struct Phase {
  const char* name;
  int line0Method, line0Price, line1Method, line1Price;
  int rsi0Price, rsi1Price;
  bool differingCopies;
};

// Each line gets every method once, the lines and RSI lines every applied price.
constexpr Phase kPhases[] = {
    {"phase 1", Method::kExponential, Price::kClose, Method::kLinearWeighted, Price::kWeighted,
     Price::kClose, Price::kTypical, false},
    {"phase 2", Method::kSmoothed, Price::kOpen, Method::kSimple, Price::kMedian, Price::kHigh,
     Price::kLow, false},
    {"phase 3", Method::kLinearWeighted, Price::kHigh, Method::kExponential, Price::kTypical,
     Price::kOpen, Price::kWeighted, false},
    {"phase 4", Method::kSimple, Price::kLow, Method::kSmoothed, Price::kClose, Price::kMedian,
     Price::kClose, false},
    {"differing copies", Method::kExponential, Price::kTypical, Method::kSimple, Price::kOpen,
     Price::kWeighted, Price::kHigh, true},
};

// A replicated setting: nine equal copies, or, with `spread`, copy n holding value + (n - 1) *
// spread, so that the result depends on the copy index each call draws.
void PutReplicated(CallerBlocks& b, int row, int value, int spread) {
  for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
    b.Setting(row, slot) = value + (slot - Layout::kFirstCopySlot) * spread;
  }
}

// The replicated settings of a phase. The ladders and offsets differ between copies too when the
// phase asks for it; the methods and prices stay equal (a method drawn anew on every call would
// mix the lines' incremental steps).
void ConfigureReplicated(CallerBlocks& b, const Phase& phase) {
  const int spread = phase.differingCopies ? 1 : 0;
  PutReplicated(b, Replicated::kRsi0Period, 14, spread);
  PutReplicated(b, Replicated::kRsi0Price, phase.rsi0Price, 0);
  PutReplicated(b, Replicated::kRsi1Period, 9, spread);
  PutReplicated(b, Replicated::kRsi1Price, phase.rsi1Price, 0);
  PutReplicated(b, Replicated::kLine0Period, 20, 2 * spread);
  PutReplicated(b, Replicated::kLine0Method, phase.line0Method, 0);
  PutReplicated(b, Replicated::kLine0Price, phase.line0Price, 0);
  PutReplicated(b, Replicated::kLine1Period, 50, spread);
  PutReplicated(b, Replicated::kLine1Method, phase.line1Method, 0);
  PutReplicated(b, Replicated::kLine1Price, phase.line1Price, 0);
  PutReplicated(b, Replicated::kLimitOffset, 2, spread);
  PutReplicated(b, Replicated::kBreakoutOffset, 3, spread);
  PutReplicated(b, Replicated::kLevelShift, 1, spread);
  const int regimeMinutes[] = {30, 90, 240};
  const int regimeDistance[] = {0, 80, 40};  // level 1 at 0: the exit level fills it in
  for (int k = 0; k < Ladder::kRegimeLevelCount; ++k) {
    PutReplicated(b, Ladder::kRegimeMinutes[k], regimeMinutes[k], 10 * spread);
    PutReplicated(b, Ladder::kRegimeDistance[k], regimeDistance[k], k == 0 ? 0 : 5 * spread);
  }
  const int ageMinutes[] = {60, 120, 240, 480, 960};
  const int ageDistance[] = {200, 150, 100, 60, 30};
  for (int k = 0; k < Ladder::kAgeLevelCount; ++k) {
    PutReplicated(b, Ladder::kAgeMinutes[k], ageMinutes[k], 15 * spread);
    PutReplicated(b, Ladder::kAgeDistance[k], ageDistance[k], 7 * spread);
  }
}

// Every line and level switched on.
void Configure(CallerBlocks& b) {
  ConfigureReplicated(b, kPhases[0]);
  b.SetPlain(Plain::kExitMinPoints, 10);
  b.SetPlain(Plain::kExitMaxPoints, 300);
  b.SetPlain(Plain::kLimitLowBars, 24);
  b.SetPlain(Plain::kLimitHighBars, 24);
  b.SetPlain(Plain::kLine1LowerDistance, 15);
  b.SetPlain(Plain::kLine1UpperDistance, 18);
  b.SetPlain(Plain::kRsi1Threshold, 25);
  b.SetPlain(Plain::kRsi0Threshold, 30);
  b.SetPlain(Plain::kLine0LowerDistance, 12);
  b.SetPlain(Plain::kLine0UpperDistance, 14);
  b.SetPlain(Plain::kBreakoutBars, 20);
  b.SetPlain(Plain::kBreakoutBarsAlt, 10);
  b.SetPlain(Plain::kAgeLevels, 5);
  b.SetPlain(Plain::kRegimeLevels, 3);
  b.SetPlain(Plain::kBreakoutAltMinutes, 120);
  b.SetPlain(Plain::kBuyLimitOffset, 5);
  b.SetPlain(Plain::kSellLimitOffset, 6);
  b.SetPlain(Plain::kBuyEntryPoints, 3);
  b.SetPlain(Plain::kSellEntryPoints, 4);
  b.SetPlain(Plain::kBuyEntryPointsAlt, 5);
  b.SetPlain(Plain::kSellEntryPointsAlt, 6);
  b.SetPlain(Plain::kExitAddExtra, 1);
  b.SetPlain(Plain::kExitMinAdjust, 10);
  b.SetPlain(Plain::kExitMaxAdjust, 20);
  for (int m = 0; m < Layout::kMethodTableSlots; ++m) {
    b.Setting(MethodTable::kMethodBars, m) = 5 + 3 * m;
    b.Setting(MethodTable::kMethodPercent, m) = 20 + 7 * m;
    b.Setting(MethodTable::kMethodFixed, m) = m == 4 ? 1 : 0;
  }

  b.SymbolInt(kSymbol, SymbolInts::kDistanceScale) = 10;
  b.SymbolInt(kSymbol, SymbolInts::kExitExtraPoints) = 7;
  b.SymbolInt(kSymbol, SymbolInts::kExitExtraPointsAlt) = 9;
  b.SymbolInt(kSymbol, SymbolInts::kSpreadPoints) = 12;
  b.SymbolReal(kSymbol, SymbolReals::kPointSize) = kPoint;
}

// FNV-1a, 64 bits.
std::uint64_t Hash(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

std::string Hex(std::uint64_t value, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return text;
}

struct Field {
  const char* name;
  const void* data;
  std::size_t size;
};

template <typename T>
Field FieldOf(const char* name, const std::vector<T>& block) {
  return {name, block.data(), block.size() * sizeof(T)};
}

std::vector<Field> Fields(const BlockStorage& s) {
  return {FieldOf("settings", s.settings),
          FieldOf("limitLevels", s.limitLevels),
          FieldOf("breakoutLevels", s.breakoutLevels),
          FieldOf("bandLevels", s.bandLevels),
          FieldOf("rsiLevels", s.rsiLevels),
          FieldOf("rsiBuffers", s.rsiBuffers),
          FieldOf("rsiLossBuffers", s.rsiLossBuffers),
          FieldOf("rsiGainBuffers", s.rsiGainBuffers),
          FieldOf("lineBuffers", s.lineBuffers),
          FieldOf("engineState", s.engineState),
          FieldOf("symbolInts", s.symbolInts),
          FieldOf("symbolReals", s.symbolReals),
          FieldOf("symbolTimes", s.symbolTimes),
          FieldOf("orderInts", s.orderInts),
          FieldOf("orderReals", s.orderReals),
          FieldOf("orderTimes", s.orderTimes)};
}

class Recorder {
 public:
  Recorder(Build& build, std::FILE* out, Summary& summary)
      : m_build(build), m_out(out), m_summary(summary) {}

  // Runs one call and writes its line: the call's number and arguments, the result's bits, the
  // status and a hash of every block. The clock fields differ from run to run: they are checked
  // for a plausible time, then cleared in both builds.
  bool Call(BlockStorage& storage, int mode, const RateInfo* rates, int rateCount,
            const CallSelection& target, double* answer = nullptr) {
    CallerBlocks& b = storage.Blocks();
    double result = 0.0;
    std::string problem;
    if (!m_build.DllMF(b, mode, rates, rateCount, target, result, problem)) {
      m_summary.problem = "call " + std::to_string(m_summary.calls) + ": " + problem;
      return false;
    }
    const int status = b.Status();
    if (status != Status::kNoHistory && !TakeClock(b)) {
      m_summary.problem = "call " + std::to_string(m_summary.calls) + ": implausible UTC clock";
      return false;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &result, sizeof bits);
    std::string line = std::to_string(m_summary.calls) + " mode " + std::to_string(mode) +
                       " type " + std::to_string(target.orderType) + " order " +
                       std::to_string(target.orderIndex) + " bars " +
                       std::to_string(rates ? rateCount : -1) + " result " + Hex(bits, 16) +
                       " status " + std::to_string(status);
    for (const Field& f : Fields(storage)) line += " " + Hex(Hash(f.data, f.size), 16);
    line += "\n";
    std::fputs(line.c_str(), m_out);

    if (mode >= 0 && mode <= 3 && rates != nullptr) {
      ++m_summary.callsByMode[mode];
      if (result != 0.0) ++m_summary.nonzeroByMode[mode];
    }
    ++m_summary.calls;
    if (answer != nullptr) *answer = result;
    return true;
  }

  // Checks that the clock fields hold a plausible time and clears them (they differ from run to
  // run): after calls made inside another export, which stamp the clock too.
  static bool TakeClock(CallerBlocks& b) {
    const auto at = [&b](int row) -> int& { return b.Setting(row, Layout::kPlainSlot); };
    const bool plausible =
        at(Plain::kUtcYear) >= 2024 && at(Plain::kUtcYear) <= 2200 && at(Plain::kUtcMonth) >= 1 &&
        at(Plain::kUtcMonth) <= 12 && at(Plain::kUtcDay) >= 1 && at(Plain::kUtcDay) <= 31 &&
        at(Plain::kUtcHour) >= 0 && at(Plain::kUtcHour) <= 23 && at(Plain::kUtcMinute) >= 0 &&
        at(Plain::kUtcMinute) <= 59 && at(Plain::kUtcSecond) >= 0 && at(Plain::kUtcSecond) <= 60 &&
        static_cast<std::uint32_t>(b.SymbolTime(0, SymbolTimes::kUtcNow)) > 1700000000u;
    for (int row : {Plain::kUtcYear, Plain::kUtcMonth, Plain::kUtcDay, Plain::kUtcHour,
                    Plain::kUtcMinute, Plain::kUtcSecond}) {
      at(row) = 0;
    }
    b.SymbolTime(0, SymbolTimes::kUtcNow) = 0;
    return plausible;
  }

  // A line of the caller protocol's part: what was called and what it left.
  void Note(const std::string& line) { std::fprintf(m_out, "%s\n", line.c_str()); }

  // Every byte of every block, 32 bytes a line.
  void DumpAll(const BlockStorage& storage, const std::string& label) {
    for (const Field& f : Fields(storage)) {
      std::fprintf(m_out, "%s %s\n", label.c_str(), f.name);
      const auto* bytes = static_cast<const unsigned char*>(f.data);
      for (std::size_t i = 0; i < f.size; i += 32) {
        std::string line;
        for (std::size_t j = i; j < i + 32 && j < f.size; ++j) line += Hex(bytes[j], 2);
        std::fprintf(m_out, "%s\n", line.c_str());
      }
    }
  }

 private:
  Build& m_build;
  std::FILE* m_out;
  Summary& m_summary;
};

// The orders: side, own exit points, open price and open time (bars back from the start).
struct Order {
  int side;
  int fixedPoints;
  double openPrice;
  int barsBack;
};
constexpr Order kOrderRows[kOrders] = {{0, 150, 1.10010, 2},
                                       {1, 180, 1.10120, 5},
                                       {0, 90, 1.09950, 12},
                                       {1, 250, 1.10300, 30},
                                       {0, 120, 1.10000, 1}};

// The call contract on blocks of their own: no history, a short one, modes outside 0 to 3.
bool RunContract(Recorder& recorder, const History& history) {
  BlockStorage side(kSymbols, kOrders);
  Configure(side.Blocks());
  const RateInfo* rates = history.Bars().data();
  const struct {
    int mode;
    const RateInfo* rates;
    int rateCount;
    int orderType;
  } calls[] = {{0, nullptr, 100, 0}, {0, rates, 29, 0}, {12, rates, 60, 0},
               {-1, rates, 60, 0},   {5, rates, 60, 0}, {1, rates, 29, 1}};
  for (const auto& c : calls) {
    if (!recorder.Call(side, c.mode, c.rates, c.rateCount, {kSymbol, c.orderType, 0})) {
      return false;
    }
  }
  recorder.DumpAll(side, "contract");
  return true;
}

// One caller of the caller protocol: its blocks, its sync block and its bar buffer. Every sync call
// writes a line to the dump (the answer, the sync block, a hash of the buffer and of every block
// that VrSync writes).
class ProtocolCaller {
 public:
  ProtocolCaller(Build& build, Recorder& recorder, Summary& summary, std::string name)
      : m_build(build),
        m_recorder(recorder),
        m_summary(summary),
        m_name(std::move(name)),
        m_storage(kSymbols, kOrders) {
    Configure(m_storage.Blocks());
  }

  // One tick on a chart of `chartBars` bars (oldest first), followed as a caller does (at most
  // Caller::kAttempts calls), through VrSyncRates with `rateForm`, else VrSync.
  bool Follow(const RateInfo* chart, int chartBars, const char* symbol, bool rateForm) {
    std::vector<MqlRates> chartRates;
    for (int i = 0; i < chartBars; ++i) {
      const RateInfo& r = chart[i];
      chartRates.push_back(MqlRates{r.time, r.open, r.high, r.low, r.close,
                                    static_cast<std::int64_t>(r.volume), 2, 0});
    }
    int wanted = Sync::Caller::kFreshBars;
    int result = Sync::Result::kNeedBars;
    for (int attempt = 0; attempt < Sync::Caller::kAttempts; ++attempt) {
      const int copied = std::clamp(wanted, 1, chartBars);
      const int first = chartBars - copied;
      std::string problem;
      const bool called =
          rateForm ? m_build.VrSyncRates(m_block, Buffer(), Capacity(), chart + first, copied,
                                         chartBars, chart[0].time, symbol, kPeriod,
                                         m_storage.Blocks(), result, problem)
                   : m_build.VrSync(m_block, Buffer(), Capacity(), chartRates.data() + first,
                                    copied, chartBars, chart[0].time, symbol, kPeriod,
                                    m_storage.Blocks(), result, problem);
      if (!called) return Stop(problem);
      Record(rateForm ? "VrSyncRates" : "VrSync", result);
      if (result == Sync::Result::kNeedBars) {
        wanted = m_block[Sync::Block::kWanted];
      } else if (result == Sync::Result::kNeedRoom) {
        m_rates.resize(static_cast<std::size_t>(m_block[Sync::Block::kWanted]));
      } else {
        break;
      }
    }
    if (result != Sync::Result::kInStep) return Stop("no sync after the attempts");
    return true;
  }

  // The tick's engine calls on the bars kept: mode 0, then mode 2 for the buy and the sell side
  // (their answers in `pending`, when given).
  bool EngineCalls(double* pending = nullptr) {
    const int count = m_block[Sync::Block::kCount];
    if (!m_recorder.Call(m_storage, 0, m_rates.data(), count, {kSymbol, 0, 0})) return false;
    for (int side = 0; side < 2; ++side) {
      double answer = 0.0;
      if (!m_recorder.Call(m_storage, 2, m_rates.data(), count, {kSymbol, side, 0}, &answer)) {
        return false;
      }
      if (pending != nullptr) pending[side] = answer;
    }
    return true;
  }

  void Record(const std::string& what, int result) {
    ++m_summary.syncCalls;
    if (result == Sync::Result::kInStep && m_block[Sync::Block::kRestarted] == 1) {
      ++m_summary.restarts;
    }
    std::string line = m_name + " " + what + " result " + std::to_string(result) + " block";
    for (int v : m_block) line += " " + std::to_string(v);
    const int count = std::clamp(m_block[Sync::Block::kCount], 0, Capacity());
    line += " rates " + Hex(Hash(m_rates.data(), sizeof(RateInfo) * count), 16);
    const BlockStorage& s = m_storage;
    for (const Field& f :
         {FieldOf("limitLevels", s.limitLevels), FieldOf("breakoutLevels", s.breakoutLevels),
          FieldOf("bandLevels", s.bandLevels), FieldOf("rsiLevels", s.rsiLevels),
          FieldOf("rsiBuffers", s.rsiBuffers), FieldOf("rsiLossBuffers", s.rsiLossBuffers),
          FieldOf("rsiGainBuffers", s.rsiGainBuffers), FieldOf("lineBuffers", s.lineBuffers),
          FieldOf("engineState", s.engineState)}) {
      line += " " + Hex(Hash(f.data, f.size), 16);
    }
    m_recorder.Note(line);
  }

  bool Stop(const std::string& problem) {
    m_summary.problem = "caller protocol: " + m_name + ": " + problem;
    return false;
  }

  // Forgets the history followed, as VrSyncReset does: the next sync loads the chart from scratch.
  void Reset() { std::fill(std::begin(m_block), std::end(m_block), 0); }

  RateInfo* Buffer() { return m_rates.empty() ? nullptr : m_rates.data(); }
  int Capacity() const { return static_cast<int>(m_rates.size()); }
  BlockStorage& Storage() { return m_storage; }
  int* SyncBlock() { return m_block; }
  const RateInfo* Rates() const { return m_rates.data(); }
  int At(int position) const { return m_block[position]; }

 private:
  static constexpr int kPeriod = 60;
  Build& m_build;
  Recorder& m_recorder;
  Summary& m_summary;
  std::string m_name;
  BlockStorage m_storage;
  int m_block[Sync::Block::kSize] = {};
  std::vector<RateInfo> m_rates;
};

// The caller protocol. A chart that the terminal caps at kChartCap bars grows tick by tick from
// kProtocolFirstBar bars on; every tick brings the caller's buffer and the engine's markers in step
// through VrSync (then VrSyncRates), and runs the tick's mode-0 and mode-2 calls on the bars kept.
// On the way the chart is capped and slides, older bars are loaded under the caller (a new cap),
// the symbol changes; at the end VrReplay writes the level table, from scratch and from where the
// last sync left the lines, and VrSmallestChart tells the bars these settings need.
constexpr int kProtocolBars = 150;
constexpr int kProtocolFirstBar = 96;
constexpr int kChartCap = 100;
constexpr int kRaisedCap = 130;  // older bars appear from kBackfillBar on
constexpr int kBackfillBar = 118;
constexpr int kSymbolChangeBar = 132;  // another symbol from here on
constexpr int kRatesFormBar = 140;     // VrSyncRates from here on

class ProtocolRun {
 public:
  ProtocolRun(Build& build, Recorder& recorder, Summary& summary)
      : m_build(build),
        m_recorder(recorder),
        m_summary(summary),
        m_caller(build, recorder, summary, "followed") {}

  bool Run() {
    if (!CheckRefusals()) return false;
    History history;
    Walk walk;
    for (int bar = 0; bar < kProtocolBars; ++bar) {
      history.OpenBar(kFirstBarTime + bar * kBarSeconds);
      for (int t = 0; t < kTicksPerBar; ++t) {
        history.Tick(walk.Step(40));
        if (bar < kProtocolFirstBar) continue;
        const int cap = bar >= kBackfillBar ? kRaisedCap : kChartCap;
        const char* symbol = bar >= kSymbolChangeBar ? "GBPUSD" : "EURUSD";
        const std::vector<RateInfo>& bars = history.Bars();
        const int chartBars = std::min(cap, static_cast<int>(bars.size()));
        const RateInfo* chart = bars.data() + (bars.size() - static_cast<std::size_t>(chartBars));
        if (!m_caller.Follow(chart, chartBars, symbol, bar >= kRatesFormBar) ||
            !m_caller.EngineCalls()) {
          return false;
        }
      }
    }
    return Replay() && SmallestChart();
  }

 private:
  // Answers that change nothing: no sync block, fresh bars out of time order.
  bool CheckRefusals() {
    const MqlRates backwards[2] = {{kFirstBarTime + kBarSeconds, 1.1, 1.1, 1.1, 1.1, 1, 0, 0},
                                   {kFirstBarTime, 1.1, 1.1, 1.1, 1.1, 1, 0, 0}};
    RateInfo room[4] = {};
    int result = 0;
    std::string problem;
    BlockStorage& storage = m_caller.Storage();
    if (!m_build.VrSync(nullptr, room, 4, backwards, 2, 2, kFirstBarTime, "EURUSD", 60,
                        storage.Blocks(), result, problem)) {
      return m_caller.Stop(problem);
    }
    m_caller.Record("VrSync without a block", result);
    if (!m_build.VrSync(m_caller.SyncBlock(), room, 4, backwards, 2, 2, kFirstBarTime, "EURUSD", 60,
                        storage.Blocks(), result, problem)) {
      return m_caller.Stop(problem);
    }
    m_caller.Record("VrSync bars out of order", result);
    return true;
  }

  // The level table of the bars kept: from scratch on blocks of its own, and from the bar that
  // the last sync reported, on the blocks that followed the chart.
  bool Replay() {
    const int count = m_caller.At(Sync::Block::kCount);
    BlockStorage fresh(kSymbols, kOrders);
    Configure(fresh.Blocks());
    std::vector<double> table(static_cast<std::size_t>(count) * Engine::Column::kCount);
    int rows = 0;
    std::string problem;
    if (!m_build.VrReplay(fresh.Blocks(), m_caller.Rates(), count, kSymbol, 0, table.data(), count,
                          rows, problem)) {
      return m_caller.Stop(problem);
    }
    NoteTable("VrReplay from scratch", rows, table);
    const int from = m_caller.At(Sync::Block::kReplayFrom);
    std::fill(table.begin(), table.end(), 0.0);
    if (!m_build.VrReplay(m_caller.Storage().Blocks(), m_caller.Rates(), count, kSymbol, from,
                          table.data(), count, rows, problem)) {
      return m_caller.Stop(problem);
    }
    NoteTable("VrReplay from bar " + std::to_string(from), rows, table);
    if (!Recorder::TakeClock(m_caller.Storage().Blocks()) || !Recorder::TakeClock(fresh.Blocks())) {
      return m_caller.Stop("implausible UTC clock after VrReplay");
    }
    m_recorder.DumpAll(fresh, "level table from scratch");
    m_recorder.DumpAll(m_caller.Storage(), "caller protocol");
    return true;
  }

  // The bars a capped chart needs for these settings, a tick bringing one bar, several and a
  // reconnect's worth, and the refusal of a tick that brings none.
  bool SmallestChart() {
    const CallerBlocks& b = m_caller.Storage().Blocks();
    for (int barsPerTick : {1, 7, Sync::Caller::kReconnectBars, 0}) {
      int bars = 0;
      std::string problem;
      if (!m_build.VrSmallestChart(b, kSymbol, barsPerTick, bars, problem)) {
        return m_caller.Stop(problem);
      }
      m_recorder.Note("VrSmallestChart " + std::to_string(barsPerTick) +
                      " bars per tick: " + std::to_string(bars));
    }
    return true;
  }

  void NoteTable(const std::string& what, int rows, const std::vector<double>& table) {
    if (rows > 0) m_summary.replayRows += rows;
    m_recorder.Note(what + ": " + std::to_string(rows) + " rows, table " +
                    Hex(Hash(table.data(), table.size() * sizeof(double)), 16));
  }

  Build& m_build;
  Recorder& m_recorder;
  Summary& m_summary;
  ProtocolCaller m_caller;
};

// A history loaded from scratch keeps no level of the one before. A caller follows a 120-bar
// chart, then the chart shows another symbol with only 10 bars (RSI line 0 of period 14 is not
// computed there); later it takes settings that switch line 0 off and forgets its history (its
// sync block zeroed, as VrSyncReset does). After each restart every level array and both pending
// prices must be, bit for bit, those of a caller that starts on that chart with those settings.
class RestartRun {
 public:
  RestartRun(Build& build, Recorder& recorder, Summary& summary)
      : m_build(build), m_recorder(recorder), m_summary(summary) {}

  bool Run() {
    const std::vector<RateInfo> first = Chart(120, 1.10000, 0);
    const std::vector<RateInfo> other = Chart(10, 1.30000, 500);
    ProtocolCaller caller(m_build, m_recorder, m_summary, "restarted");
    if (!caller.Follow(first.data(), 120, "EURUSD", false) || !caller.EngineCalls() ||
        !caller.Follow(other.data(), 10, "GBPUSD", false) ||
        !SameAsFresh(caller, other, "GBPUSD", "another symbol's shorter chart", nullptr)) {
      return false;
    }
    // New settings: line 0 off. A second tick, then the reset that new settings call for.
    const auto lineOff = [](CallerBlocks& b) {
      for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
        b.Setting(Replicated::kLine0Period, slot) = 0;
      }
    };
    if (!caller.Follow(first.data(), 120, "EURUSD", true) || !caller.EngineCalls()) return false;
    lineOff(caller.Storage().Blocks());
    caller.Reset();
    return caller.Follow(first.data(), 120, "EURUSD", true) &&
           SameAsFresh(caller, first, "EURUSD", "settings with line 0 off, after a reset", lineOff);
  }

 private:
  // `count` bars of a walk from `start`, `offset` bars after the scenario's first time.
  static std::vector<RateInfo> Chart(int count, double start, int offset) {
    History history(start);
    Walk walk;
    for (int bar = 0; bar < count; ++bar) {
      history.OpenBar(kFirstBarTime + (offset + bar) * kBarSeconds);
      for (int t = 0; t < kTicksPerBar; ++t) history.Tick(walk.Step(40));
    }
    return history.Bars();
  }

  template <typename T>
  static bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
  }

  // The caller's tick after its restart against a new caller's first tick on the same chart.
  bool SameAsFresh(ProtocolCaller& caller, const std::vector<RateInfo>& chart, const char* symbol,
                   const std::string& what, void (*settings)(CallerBlocks&)) {
    if (caller.At(Sync::Block::kRestarted) != 1) return caller.Stop(what + ": no restart");
    ProtocolCaller fresh(m_build, m_recorder, m_summary, "fresh");
    if (settings != nullptr) settings(fresh.Storage().Blocks());
    double pending[2] = {}, freshPending[2] = {};
    const int count = static_cast<int>(chart.size());
    if (!caller.EngineCalls(pending) || !fresh.Follow(chart.data(), count, symbol, false) ||
        !fresh.EngineCalls(freshPending)) {
      return false;
    }
    const BlockStorage& a = caller.Storage();
    const BlockStorage& b = fresh.Storage();
    const bool same =
        SameBytes(a.limitLevels, b.limitLevels) && SameBytes(a.breakoutLevels, b.breakoutLevels) &&
        SameBytes(a.bandLevels, b.bandLevels) && SameBytes(a.rsiLevels, b.rsiLevels) &&
        std::memcmp(pending, freshPending, sizeof pending) == 0;
    if (!same) return caller.Stop(what + ": a level differs from a fresh caller's");
    m_recorder.Note("restart after " + what + ": every level and both pending prices equal a " +
                    "fresh caller's");
    return true;
  }

  Build& m_build;
  Recorder& m_recorder;
  Summary& m_summary;
};

// The trade planner on a fixed market: orders placed as it asks, one request failing with a busy
// trade context, a bad argument; every answer, request and state block goes to the dump.
class PlannerRun {
 public:
  PlannerRun(Build& build, Recorder& recorder, Summary& summary)
      : m_build(build), m_recorder(recorder), m_summary(summary) {}

  bool Run() {
    using namespace Trading;
    double market[MarketField::kSize] = {};
    market[MarketField::kBid] = 1.10000;
    market[MarketField::kAsk] = 1.10012;
    market[MarketField::kTime] = kFirstBarTime;
    market[MarketField::kDigits] = 5;
    market[MarketField::kPoint] = 0.00001;
    market[MarketField::kTickSize] = 0.00001;
    market[MarketField::kStopLevel] = 10;
    market[MarketField::kFreezeLevel] = 5;
    market[MarketField::kMinLot] = 0.01;
    market[MarketField::kMaxLot] = 100;
    market[MarketField::kLotStep] = 0.01;
    market[MarketField::kHedging] = 1;
    market[MarketField::kTradeAllowed] = 1;
    market[MarketField::kBuyPrice] = 1.098004;
    market[MarketField::kSellPrice] = 1.102996;
    const double policy[PolicyField::kSize] = {0.013, 1, 1, 300, 10, 0, 3, 3, 2, 64};
    std::vector<double> orders;
    int state[StateField::kSize] = {};
    double request[RequestField::kSize] = {};
    for (int call = 0; call < 6; ++call) {
      // The fourth request fails with a busy trade context (146); the others are placed.
      int answer = 0;
      if (!Call(orders, market, policy, state, request, answer)) return false;
      if (answer == RequestKind::kSend) {
        const double row[OrderField::kSize] = {1000.0 + call,
                                               request[RequestField::kType],
                                               request[RequestField::kLots],
                                               request[RequestField::kPrice],
                                               request[RequestField::kStopLoss],
                                               request[RequestField::kTakeProfit],
                                               market[MarketField::kTime],
                                               0.0};
        orders.insert(orders.end(), row, row + OrderField::kSize);
      }
      request[RequestField::kResult] = call == 3 ? 146 : 0;
      market[MarketField::kTime] += 1;
      market[MarketField::kBuyPrice] -= 0.0002;  // the buy side moves by 20 points a call
    }
    int answer = 0;
    std::string problem;
    if (!m_build.VrPlanTrades(orders.data(), -1, market, policy, state, request, answer, problem)) {
      return Stop(problem);
    }
    m_recorder.Note("VrPlanTrades with a negative count: " + std::to_string(answer));
    ++m_summary.plannerCalls;
    return answer == RequestKind::kBadArgument || Stop("a negative count was accepted");
  }

 private:
  bool Call(const std::vector<double>& orders, const double* market, const double* policy,
            int* state, double* request, int& answer) {
    std::string problem;
    const int count = static_cast<int>(orders.size() / Trading::OrderField::kSize);
    if (!m_build.VrPlanTrades(orders.data(), count, market, policy, state, request, answer,
                              problem)) {
      return Stop(problem);
    }
    ++m_summary.plannerCalls;
    if (answer != Trading::RequestKind::kNone) ++m_summary.plannerRequests;
    std::string line = "VrPlanTrades " + std::to_string(count) +
                       " orders: " + std::to_string(answer) + ", request";
    char number[40];
    for (int i = 0; i < Trading::RequestField::kSize; ++i) {
      std::snprintf(number, sizeof number, " %.17g", request[i]);
      line += number;
    }
    line += ", state";
    for (int i = 0; i < Trading::StateField::kSize; ++i) line += " " + std::to_string(state[i]);
    m_recorder.Note(line);
    return true;
  }

  bool Stop(const std::string& problem) {
    m_summary.problem = "trade planner: " + problem;
    return false;
  }

  Build& m_build;
  Recorder& m_recorder;
  Summary& m_summary;
};

}  // namespace

Summary RunScenario(Build& build, std::FILE* out) {
  Summary summary;
  Recorder recorder(build, out, summary);
  Walk walk;

  // The history: kStartBars complete bars and the forming one.
  History history;
  for (int i = 0; i <= kStartBars; ++i) {
    history.OpenBar(kFirstBarTime + i * kBarSeconds);
    for (int t = 0; t < 4; ++t) history.Tick(walk.Step(40));
  }
  if (!RunContract(recorder, history)) return summary;

  BlockStorage storage(kSymbols, kOrders);
  CallerBlocks& b = storage.Blocks();
  Configure(b);
  for (int o = 0; o < kOrders; ++o) {
    b.OrderInt(o, OrderInts::kOrderSide) = kOrderRows[o].side;
    b.OrderInt(o, OrderInts::kFixedExitPoints) = kOrderRows[o].fixedPoints;
    b.OrderReal(o, OrderReals::kOpenPrice) = kOrderRows[o].openPrice;
    b.OrderTime(o, OrderTimes::kOpenTime) =
        kFirstBarTime + (kStartBars - kOrderRows[o].barsBack) * kBarSeconds;
  }

  int bar = 0;
  int tick = 0;
  for (const Phase& phase : kPhases) {
    // Each phase computes its lines again from the oldest bar.
    ConfigureReplicated(b, phase);
    b.ResetLines();
    for (int phaseBar = 0; phaseBar < kBarsPerPhase; ++phaseBar, ++bar) {
      if (bar > 0) history.OpenBar(kFirstBarTime + (kStartBars + bar) * kBarSeconds);
      // A regime begins in the second phase; the extra points alternate.
      if (bar == kBarsPerPhase) {
        b.SymbolInt(kSymbol, SymbolInts::kRegimeFlag) = 1;
        b.SymbolTime(kSymbol, SymbolTimes::kRegimeStart) =
            kFirstBarTime + (kStartBars + bar) * kBarSeconds;
      }
      b.SetPlain(Plain::kExitExtraSelect, bar % 2);
      for (int barTick = 0; barTick < kTicksPerBar; ++barTick, ++tick) {
        // Breakouts: the second bar of every phase jumps out of the channel, upward and downward
        // in turn, each time further than the last jump went the other way.
        const int phaseIndex = static_cast<int>(&phase - kPhases);
        const int jump = phaseBar == 1 && barTick == 1
                             ? (phaseIndex % 2 == 0 ? 1 : -1) * 800 * (phaseIndex + 1)
                             : 0;
        history.Tick(walk.Step(40) + jump);
        // The exit method cycles through every code, one above the method table included.
        b.SetPlain(Plain::kExitMethod, tick % kExitMethods);
        // Held for one tick of the last bar: mode 0 then leaves the lines and levels alone.
        const bool held = phaseBar == kBarsPerPhase - 1 && barTick == 1 && phase.differingCopies;
        b.SetPlain(Plain::kHoldA, held ? 1 : 0);

        const std::vector<RateInfo>& bars = history.Bars();
        const int count = history.Count();
        const std::int32_t now = bars.back().time + barTick * (kBarSeconds / kTicksPerBar);
        b.SymbolReal(kSymbol, SymbolReals::kCurrentPrice) = bars.back().close;
        b.SymbolTime(kSymbol, SymbolTimes::kRegimeClock) = now;
        b.SymbolTime(kSymbol, SymbolTimes::kSymbolClock) = now;

        if (!recorder.Call(storage, 0, bars.data(), count, {kSymbol, 0, 0})) return summary;
        for (int type : {OrderType::kBuy, OrderType::kSell}) {
          if (!recorder.Call(storage, 1, bars.data(), count, {kSymbol, type, 0})) return summary;
        }
        for (int type :
             {OrderType::kBuy, OrderType::kSell, OrderType::kBuyPending, OrderType::kSellPending}) {
          if (!recorder.Call(storage, 2, bars.data(), count, {kSymbol, type, 0})) return summary;
        }
        for (int o = 0; o < kOrders; ++o) {
          // The last order is asked with a type that has no exit level.
          const int type = o == kOrders - 1 ? 2 : kOrderRows[o].side;
          if (!recorder.Call(storage, 3, bars.data(), count, {kSymbol, type, o})) return summary;
        }
      }
    }
    recorder.DumpAll(storage, phase.name);
  }
  if (!ProtocolRun(build, recorder, summary).Run()) return summary;
  RestartRun(build, recorder, summary).Run();
  PlannerRun(build, recorder, summary).Run();
  return summary;
}

std::string Describe(const Summary& s) {
  std::string text = std::to_string(s.calls) + " engine calls";
  const char* const names[] = {"update", "entry signal", "pending price", "exit level"};
  for (int m = 0; m < 4; ++m) {
    text += "; mode " + std::to_string(m) + " (" + names[m] +
            "): " + std::to_string(s.callsByMode[m]) + " calls, " +
            std::to_string(s.nonzeroByMode[m]) + " nonzero results";
  }
  text += "; caller protocol: " + std::to_string(s.syncCalls) + " sync calls, " +
          std::to_string(s.restarts) + " histories loaded, " + std::to_string(s.replayRows) +
          " level-table rows; trade planner: " + std::to_string(s.plannerCalls) + " calls, " +
          std::to_string(s.plannerRequests) + " requests";
  return text;
}

}  // namespace E2E
