// Fuzz target: the caller protocol (VrSync, VrSyncRates, VrReplay, VrSmallestChart) following a
// model chart.
//
// One input is one chart and one caller. The chart shows a window of a bar history that changes
// between ticks as a terminal's does: the forming bar ticks, new bars come (one or many), a capped
// chart slides, older bars are loaded in, a bar is inserted or removed between the oldest and the
// newest, the newest two are replaced by later ones, the cap changes, the symbol or the period
// changes; the caller sometimes resets its sync block or finds garbage in it. On every tick the
// caller does what the include does: copies the newest bars, calls VrSync (MqlRates) or VrSyncRates
// (RateInfo), answers NEED_BARS and NEED_ROOM (growing its buffer to exactly the room asked), at
// most Caller::kAttempts calls, then replays the stale bars with VrReplay into a level table of
// exactly the rows it passes. Between ticks come garbage calls, one argument broken at a time, and
// VrSmallestChart calls.
//
// Every block is allocated at its exact size, so AddressSanitizer reports a read or write past
// any. Checked: each tick ends in step within the attempts; the buffer then holds exactly the
// chart's bars; the sync block's count, appended, dropped, restarted and replay-from and the
// engine's markers are what the change makes them (a restart zeroes the work blocks and the four
// level arrays, a slide lowers the markers by the bars dropped); the caller's error slot is never
// written; VrReplay writes the rows it says, each with the status of its bar count; a garbage call
// answers its error and changes nothing.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "caller/caller_blocks.h"
#include "engine/arith.h"
#include "engine/engine.h"
#include "engine/layout.h"
#include "engine/level_table.h"
#include "sync/sync.h"

namespace {

using Engine::CallerBlocks;

constexpr int kMaxShown = 400;   // bars the chart shows at first
constexpr int kMaxHidden = 100;  // older bars that backfill can load
constexpr int kMaxNewBars = 60;  // bars one change may add
constexpr int kMaxTicks = 40;
constexpr std::int64_t kFirstTime = 1600000000;
constexpr std::int64_t kBarSeconds = 3600;

[[noreturn]] void Fail(const char* what, int tick) {
  std::fprintf(stderr, "sync_fuzz: tick %d: %s\n", tick, what);
  std::abort();
}

// A bar of the model history, as MQL4's CopyRates would give it.
struct ModelBar {
  std::int64_t time;
  double open, high, low, close;
  std::int64_t volume;

  MqlRates ToMql() const { return MqlRates{time, open, high, low, close, volume, 3, 0}; }
  RateInfo ToRateInfo() const {
    return RateInfo{static_cast<std::int32_t>(time), open, low, high, close,
                    static_cast<double>(volume)};
  }
};

// The settings, prices and volumes come from a generator seeded from the input, so that the
// input's bytes go to the chart's changes and the calls.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : m_state(seed | 1) {}
  int Range(int lo, int hi) {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return lo + static_cast<int>(m_state % std::uint64_t(std::int64_t{hi} - lo + 1));
  }
  double Price() {
    static constexpr double kOdd[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(), 0.0, -1.0, 1e300};
    if (Range(0, 31) == 0) return kOdd[Range(0, 4)];
    return 1.1 * (1.0 + Range(-500, 500) * 1e-5);
  }
  ModelBar Bar(std::int64_t time) {
    const double open = Price(), close = Price();
    return ModelBar{
        time,  open,          std::max(open, close) + 1e-4, std::min(open, close) - 1e-4,
        close, Range(0, 1000)};
  }

 private:
  std::uint64_t m_state;
};

// The history and the window of it that the chart shows: bars [first, last).
struct Chart {
  std::vector<ModelBar> bars;
  std::size_t first = 0, last = 0;
  std::string symbol = "EURUSD";
  int period = 60;
  int cap = 0;  // the caller's maximum of bars; 0: none

  int Count() const { return static_cast<int>(last - first); }
  const ModelBar* Shown() const { return bars.data() + first; }
  // After a change of `last` or `cap`: a capped chart shows its newest `cap` bars.
  void ApplyCap() {
    if (cap > 0 && last - first > std::size_t(cap)) first = last - cap;
  }
};

// What the change before a tick makes of the sync block.
struct Expected {
  bool known = true;  // false: only the buffer and the in-step answer are checked
  bool restart = true;
  int appended = 0;
  int dropped = 0;
};

// One caller of the protocol: its sync block, its buffer (exactly the room it gave) and the
// engine's blocks.
struct Caller {
  std::vector<int> block = std::vector<int>(Sync::Block::kSize, 0);
  std::vector<RateInfo> rates;
  Engine::BlockStorage storage;

  CallerBlocks& Work() { return storage.Blocks(); }
};

// The arguments of one call of VrSync or VrSyncRates.
struct SyncArgs {
  int* block;
  RateInfo* rates;
  int capacity;
  bool mql;
  const MqlRates* freshMql;
  const RateInfo* freshRates;
  int freshCount;
  int chartBars;
  int oldestTime;
  const char* symbol;
  int period;
  CallerBlocks work;
};

// The one place that calls the two sync exports.
int CallSync(const SyncArgs& a) {
  const CallerBlocks& w = a.work;
  if (a.mql) {
    return VrSync(a.block, a.rates, a.capacity, a.freshMql, a.freshCount, a.chartBars, a.oldestTime,
                  a.symbol, a.period, w.limitLevels, w.breakoutLevels, w.bandLevels, w.rsiLevels,
                  w.rsiBuffers, w.rsiLossBuffers, w.rsiGainBuffers, w.lineBuffers, w.engineState);
  }
  return VrSyncRates(a.block, a.rates, a.capacity, a.freshRates, a.freshCount, a.chartBars,
                     a.oldestTime, a.symbol, a.period, w.limitLevels, w.breakoutLevels,
                     w.bandLevels, w.rsiLevels, w.rsiBuffers, w.rsiLossBuffers, w.rsiGainBuffers,
                     w.lineBuffers, w.engineState);
}

// The newest `count` bars of the chart in both kinds, each in an array of exactly that size.
struct Fresh {
  std::vector<MqlRates> mql;
  std::vector<RateInfo> rates;

  Fresh(const Chart& chart, int count) {
    const ModelBar* from = chart.Shown() + (chart.Count() - count);
    for (int i = 0; i < count; ++i) {
      mql.push_back(from[i].ToMql());
      rates.push_back(from[i].ToRateInfo());
    }
  }
};

SyncArgs ArgsFor(Caller& caller, const Chart& chart, const Fresh& fresh, bool mql) {
  return SyncArgs{caller.block.data(),
                  caller.rates.data(),
                  static_cast<int>(caller.rates.size()),
                  mql,
                  fresh.mql.data(),
                  fresh.rates.data(),
                  static_cast<int>(fresh.rates.size()),
                  chart.Count(),
                  static_cast<std::int32_t>(chart.Shown()[0].time),
                  chart.symbol.c_str(),
                  chart.period,
                  caller.Work()};
}

// Everything a call may write: the sync block, the buffer and the engine's work blocks.
std::string CallerBytes(Caller& caller) {
  const auto bytes = [](const void* p, std::size_t n) {
    return std::string(static_cast<const char*>(p), n);
  };
  const CallerBlocks& w = caller.Work();
  const std::size_t line = sizeof(double) * Engine::Layout::kLineBlockSize;
  using Engine::Layout::kBandLevelCount, Engine::Layout::kBreakoutLevelCount,
      Engine::Layout::kLimitLevelCount, Engine::Layout::kRsiLevelCount;
  return bytes(caller.block.data(), sizeof(int) * caller.block.size()) +
         bytes(caller.rates.data(), sizeof(RateInfo) * caller.rates.size()) +
         bytes(w.limitLevels, sizeof(double) * kLimitLevelCount) +
         bytes(w.breakoutLevels, sizeof(double) * kBreakoutLevelCount) +
         bytes(w.bandLevels, sizeof(double) * kBandLevelCount) +
         bytes(w.rsiLevels, sizeof(double) * kRsiLevelCount) + bytes(w.rsiBuffers, line) +
         bytes(w.rsiLossBuffers, line) + bytes(w.rsiGainBuffers, line) +
         bytes(w.lineBuffers, line) +
         bytes(w.engineState, sizeof(int) * Engine::Layout::kEngineStateSize);
}

// A call with one argument broken: it answers its error and changes nothing.
void GarbageSync(FuzzedDataProvider& in, Caller& caller, const Chart& chart, int tick) {
  const int count = std::min(chart.Count(), in.ConsumeIntegralInRange(1, 3));
  Fresh fresh(chart, count);
  const bool mql = in.ConsumeBool();
  SyncArgs args = ArgsFor(caller, chart, fresh, mql);
  int expected = Sync::Result::kBadArgument;
  switch (in.ConsumeIntegralInRange(0, 12)) {
    case 0:
      args.block = nullptr;
      break;
    case 12:
      args.symbol = nullptr;
      break;
    case 1: {  // one of the engine's blocks missing
      CallerBlocks& w = args.work;
      switch (in.ConsumeIntegralInRange(0, 8)) {
        case 0:
          w.limitLevels = nullptr;
          break;
        case 1:
          w.breakoutLevels = nullptr;
          break;
        case 2:
          w.bandLevels = nullptr;
          break;
        case 3:
          w.rsiLevels = nullptr;
          break;
        case 4:
          w.rsiBuffers = nullptr;
          break;
        case 5:
          w.rsiLossBuffers = nullptr;
          break;
        case 6:
          w.rsiGainBuffers = nullptr;
          break;
        case 7:
          w.lineBuffers = nullptr;
          break;
        default:
          w.engineState = nullptr;
          break;
      }
      break;
    }
    case 2:
      args.capacity = in.ConsumeIntegralInRange(std::numeric_limits<int>::min(), -1);
      break;
    case 3:
      args.rates = nullptr;
      args.capacity = in.ConsumeIntegralInRange(1, 1000);
      break;
    case 4:
      args.freshMql = nullptr;
      args.freshRates = nullptr;
      break;
    case 5:
      args.freshCount = in.ConsumeIntegralInRange(std::numeric_limits<int>::min(), 0);
      break;
    case 6:
      args.chartBars = in.ConsumeIntegralInRange(std::numeric_limits<int>::min(), 0);
      break;
    case 7: {  // two fresh bars out of time order (the records are packed: fields by value)
      if (count < 2) return;
      const std::int64_t first = fresh.mql[0].time;
      fresh.mql[0].time = fresh.mql[1].time;
      fresh.mql[1].time = first;
      const std::int32_t firstRates = fresh.rates[0].time;
      fresh.rates[0].time = fresh.rates[1].time;
      fresh.rates[1].time = firstRates;
      const std::int32_t newFirst = fresh.rates[0].time;
      args.oldestTime = std::min(args.oldestTime, newFirst);
      expected = Sync::Result::kBadBars;
      break;
    }
    case 8:  // a time beyond 32 bits
      if (!mql) return;
      fresh.mql[count - 1].time += std::int64_t{1} << 32;
      expected = Sync::Result::kBadBars;
      break;
    case 9:  // fewer chart bars than fresh ones
      if (count < 2) return;
      args.chartBars = count - 1;
      expected = Sync::Result::kBadChart;
      break;
    case 10:  // an oldest bar after the first fresh one
      args.oldestTime = static_cast<std::int32_t>(fresh.rates[0].time) + 1;
      expected = Sync::Result::kBadChart;
      break;
    default:  // the fresh bars are the whole chart, but the oldest time is not theirs
      args.chartBars = count;
      args.oldestTime = static_cast<std::int32_t>(fresh.rates[0].time) - 1;
      expected = Sync::Result::kBadChart;
      break;
  }
  const std::string before = CallerBytes(caller);
  if (CallSync(args) != expected) Fail("a broken sync call answered another code", tick);
  if (CallerBytes(caller) != before) Fail("a broken sync call changed something", tick);
}

// The settings VrReplay drives the engine with: every line, channel and level switched on or off
// by the generator, on a five-digit symbol.
void MakeSettings(Generator& drawn, CallerBlocks& b) {
  using namespace Engine;
  b.SetReplicated(Replicated::kLine0Period, drawn.Range(0, 60));
  b.SetReplicated(Replicated::kLine0Method, drawn.Range(-1, 4));
  b.SetReplicated(Replicated::kLine0Price, drawn.Range(0, 6));
  b.SetReplicated(Replicated::kLine1Period, drawn.Range(0, 60));
  b.SetReplicated(Replicated::kLine1Method, drawn.Range(-1, 4));
  b.SetReplicated(Replicated::kLine1Price, drawn.Range(0, 6));
  b.SetReplicated(Replicated::kRsi0Period, drawn.Range(0, 40));
  b.SetReplicated(Replicated::kRsi0Price, drawn.Range(0, 6));
  b.SetReplicated(Replicated::kRsi1Period, drawn.Range(0, 40));
  b.SetReplicated(Replicated::kRsi1Price, drawn.Range(0, 6));
  b.SetReplicated(Replicated::kLimitOffset, drawn.Range(-10, 50));
  b.SetReplicated(Replicated::kBreakoutOffset, drawn.Range(-10, 50));
  for (int row : {Plain::kRsi0Threshold, Plain::kRsi1Threshold}) {
    b.SetPlain(row, drawn.Range(-1, 50));
  }
  for (int row : {Plain::kLimitLowBars, Plain::kLimitHighBars, Plain::kBreakoutBars}) {
    b.SetPlain(row, drawn.Range(-1, 100));
  }
  for (int row :
       {Plain::kLine0LowerDistance, Plain::kLine0UpperDistance, Plain::kLine1LowerDistance,
        Plain::kLine1UpperDistance, Plain::kBuyLimitOffset, Plain::kSellLimitOffset}) {
    b.SetPlain(row, drawn.Range(-10, 100));
  }
  // The exit method and its scan, which only VrSmallestChart reads here.
  b.SetPlain(Plain::kExitMethod, drawn.Range(-1, 12));
  for (int m = 0; m < Layout::kMethodTableSlots; ++m) {
    b.Setting(MethodTable::kMethodBars, m) = drawn.Range(-1, 100);
    b.Setting(MethodTable::kMethodFixed, m) = drawn.Range(0, 1);
  }
  b.SymbolInt(0, SymbolInts::kRegimeFlag) = drawn.Range(0, 1);
  b.SetPlain(Plain::kBreakoutBarsAlt, drawn.Range(-1, 100));
  b.SymbolInt(0, SymbolInts::kDistanceScale) = 10;
  b.SymbolReal(0, SymbolReals::kPointSize) = 1e-5;
  b.SymbolReal(0, SymbolReals::kCurrentPrice) = 1.1;
}

// VrReplay over the bars the last sync made stale, into a table of exactly the rows it passes:
// every row it reports written, with the status of its bar count, and the rows past them as they
// were.
void ReplayStale(FuzzedDataProvider& in, Caller& caller, int tick) {
  const int count = caller.block[Sync::Block::kCount];
  const int firstBar = caller.block[Sync::Block::kReplayFrom];
  const int rows = std::max(0, count - firstBar + in.ConsumeIntegralInRange(-2, 2));
  constexpr double kUnwritten = -12345.0;
  std::vector<double> levels(std::size_t(rows) * Engine::Column::kCount, kUnwritten);
  CallerBlocks& b = caller.Work();
  const int written = VrReplay(
      b.settings, b.limitLevels, b.breakoutLevels, b.bandLevels, b.rsiLevels, b.rsiBuffers,
      b.rsiLossBuffers, b.rsiGainBuffers, b.lineBuffers, b.engineState, b.symbolInts, b.symbolReals,
      b.symbolTimes, caller.rates.data(), count, 0, firstBar, levels.data(), rows);
  if (written != std::min(rows, count - firstBar))
    Fail("VrReplay wrote another number of rows", tick);
  for (int r = 0; r < rows; ++r) {
    const double status = levels[std::size_t(r) * Engine::Column::kCount + Engine::Column::kStatus];
    const int bars = firstBar + r + 1;
    const double expected = r >= written ? kUnwritten
                            : bars < Engine::Status::kShortHistoryBars
                                ? Engine::Status::kShortHistory
                                : Engine::Status::kOk;
    if (status != expected)
      Fail("a level row has the wrong status or was written past the end", tick);
  }
}

// A VrReplay call with one argument broken: it answers kBadArgument and writes nothing.
void GarbageReplay(FuzzedDataProvider& in, Caller& caller, int tick) {
  CallerBlocks b = caller.Work();
  const int count = caller.block[Sync::Block::kCount];
  int rateCount = count, symbolIndex = 0, firstBar = 0, rows = 2;
  std::vector<double> levels(2 * Engine::Column::kCount, -1.0);
  double* table = levels.data();
  switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
      rateCount = in.ConsumeIntegralInRange(std::numeric_limits<int>::min(), -1);
      break;
    case 1:
      symbolIndex = in.ConsumeIntegralInRange(std::numeric_limits<int>::min(), -1);
      break;
    case 2:
      firstBar = in.ConsumeIntegralInRange(std::numeric_limits<int>::min(), -1);
      break;
    case 3:
      firstBar = count + in.ConsumeIntegralInRange(1, 1000);
      break;
    case 4:
      rows = in.ConsumeIntegralInRange(std::numeric_limits<int>::min(), -1);
      break;
    case 5:
      table = nullptr;
      break;
    default:
      b.settings = nullptr;
      break;
  }
  const std::string before = CallerBytes(caller);
  const std::vector<double> levelsBefore = levels;
  const std::vector<int> settingsBefore = caller.storage.settings;
  if (VrReplay(b.settings, b.limitLevels, b.breakoutLevels, b.bandLevels, b.rsiLevels, b.rsiBuffers,
               b.rsiLossBuffers, b.rsiGainBuffers, b.lineBuffers, b.engineState, b.symbolInts,
               b.symbolReals, b.symbolTimes, caller.rates.data(), rateCount, symbolIndex, firstBar,
               table, rows) != Sync::Result::kBadArgument) {
    Fail("a broken VrReplay call did not answer kBadArgument", tick);
  }
  if (CallerBytes(caller) != before || levels != levelsBefore ||
      caller.storage.settings != settingsBefore) {
    Fail("a broken VrReplay call changed something", tick);
  }
}

// VrSmallestChart with the caller's settings, or with one argument broken: the fewest bars are at
// least the 30 of a full history; a broken call answers kBadArgument.
void SmallestChart(FuzzedDataProvider& in, Caller& caller, int tick) {
  const CallerBlocks& b = caller.Work();
  const int* settings = b.settings;
  const int* symbolInts = b.symbolInts;
  int symbolIndex = 0;
  int barsPerTick = in.ConsumeIntegralInRange(1, Sync::Caller::kReconnectBars);
  bool broken = true;
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
      settings = nullptr;
      break;
    case 1:
      symbolInts = nullptr;
      break;
    case 2:
      symbolIndex = in.ConsumeIntegralInRange(std::numeric_limits<int>::min(), -1);
      break;
    case 3:
      barsPerTick = in.ConsumeIntegralInRange(std::numeric_limits<int>::min(), 0);
      break;
    default:
      broken = false;
      break;
  }
  const int bars = VrSmallestChart(settings, symbolInts, symbolIndex, barsPerTick);
  if (broken ? bars != Sync::Result::kBadArgument : bars < Engine::Status::kShortHistoryBars) {
    Fail("VrSmallestChart answered out of its range", tick);
  }
}

// One tick as the include makes it; then the checks of what it did.
void Tick(FuzzedDataProvider& in, Caller& caller, const Chart& chart, const Expected& expected,
          int tick) {
  const bool mql = in.ConsumeBool();
  const std::vector<int> markersBefore = caller.storage.engineState;
  const int restartsBefore = caller.block[Sync::Block::kRestarts];
  const int errorBefore = caller.block[Sync::Block::kError];
  int wanted = Sync::Caller::kFreshBars;
  int result = Sync::Result::kNeedBars;
  for (int attempt = 0; attempt < Sync::Caller::kAttempts; ++attempt) {
    const Fresh fresh(chart, std::clamp(wanted, 1, chart.Count()));
    result = CallSync(ArgsFor(caller, chart, fresh, mql));
    if (result == Sync::Result::kNeedBars) {
      wanted = caller.block[Sync::Block::kWanted];
    } else if (result == Sync::Result::kNeedRoom) {
      // Exactly the room asked, what the buffer held kept.
      caller.rates.resize(static_cast<std::size_t>(caller.block[Sync::Block::kWanted]));
    } else {
      break;
    }
  }
  if (result != Sync::Result::kInStep) Fail("not in step within the attempts", tick);

  const int* block = caller.block.data();
  if (block[Sync::Block::kCount] != chart.Count()) Fail("the count is not the chart's", tick);
  if (block[Sync::Block::kError] != errorBefore) Fail("the caller's error slot was written", tick);
  for (int i = 0; i < chart.Count(); ++i) {
    const RateInfo bar = chart.Shown()[i].ToRateInfo();
    if (std::memcmp(&caller.rates[i], &bar, sizeof(RateInfo)) != 0) {
      Fail("the buffer does not hold the chart's bars", tick);
    }
  }
  const bool restarted = block[Sync::Block::kRestarted] == 1;
  if (block[Sync::Block::kRestarts] != Engine::WrapAdd(restartsBefore, restarted ? 1 : 0)) {
    Fail("the restarts are not counted", tick);
  }
  const std::vector<int>& markers = caller.storage.engineState;
  if (restarted) {
    const CallerBlocks& w = caller.Work();
    for (int i = 0; i < Engine::Layout::kLineBlockSize; ++i) {
      if (w.rsiBuffers[i] != 0.0 || w.rsiLossBuffers[i] != 0.0 || w.rsiGainBuffers[i] != 0.0 ||
          w.lineBuffers[i] != 0.0) {
        Fail("a restart left the lines", tick);
      }
    }
    for (int marker : markers) {
      if (marker != 0) Fail("a restart left a marker", tick);
    }
    const Engine::BlockStorage& st = caller.storage;
    for (const std::vector<double>* levels :
         {&st.limitLevels, &st.breakoutLevels, &st.bandLevels, &st.rsiLevels}) {
      for (double level : *levels) {
        if (level != 0.0) Fail("a restart left a level", tick);
      }
    }
    if (block[Sync::Block::kReplayFrom] != 0) Fail("a restart does not replay from bar 0", tick);
  }
  if (expected.known) {
    if (restarted != expected.restart) Fail("restarted or not, unlike the change", tick);
    if (!restarted) {
      const int appended = block[Sync::Block::kAppended], dropped = block[Sync::Block::kDropped];
      if (appended != expected.appended || dropped != expected.dropped) {
        Fail("appended or dropped bars unlike the change", tick);
      }
      for (std::size_t i = 0; i < markers.size(); ++i) {
        if (markers[i] != std::max(0, markersBefore[i] - dropped)) {
          Fail("the markers did not fall by the bars dropped", tick);
        }
      }
      if (block[Sync::Block::kReplayFrom] != std::max(0, chart.Count() - appended - 1)) {
        Fail("the replay does not start at the newest bar held before", tick);
      }
    }
  }
  ReplayStale(in, caller, tick);
}

// Appends `n` bars after the newest of the history.
void AppendBars(Generator& drawn, Chart& chart, int n) {
  for (int i = 0; i < n; ++i) chart.bars.push_back(drawn.Bar(chart.bars.back().time + kBarSeconds));
}

// Changes the chart (or the caller's block) as a terminal and a caller do between two ticks, and
// says what the next tick must make of it.
Expected Change(FuzzedDataProvider& in, Generator& drawn, Chart& chart, Caller& caller) {
  Expected e;
  const int count = chart.Count();
  switch (in.ConsumeIntegralInRange(0, 12)) {
    case 0:
    case 1:
    case 2: {  // a tick of the forming bar
      ModelBar& bar = chart.bars[chart.last - 1];
      bar.close = drawn.Price();
      bar.high = std::max(bar.high, bar.close);
      bar.low = std::min(bar.low, bar.close);
      e.restart = false;
      return e;
    }
    case 3:
    case 4: {  // new bars; a capped chart slides
      const int n = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange(1, kMaxNewBars);
      const std::size_t oldFirst = chart.first, oldLast = chart.last;
      AppendBars(drawn, chart, n);
      chart.last = chart.bars.size();
      chart.ApplyCap();
      e.restart = chart.first >= oldLast;  // nothing held is still shown
      e.appended = n;
      e.dropped = static_cast<int>(chart.first - oldFirst);
      return e;
    }
    case 5: {  // older bars loaded
      if (chart.first == 0) {
        e.known = false;  // nothing older: the same chart again
        return e;
      }
      chart.first -=
          static_cast<std::size_t>(in.ConsumeIntegralInRange<std::size_t>(1, chart.first));
      chart.cap = 0;
      return e;
    }
    case 6: {  // a bar inserted between the oldest and the newest two
      if (count < 4) break;
      const std::size_t at = chart.first + in.ConsumeIntegralInRange<std::size_t>(1, count - 2);
      const std::int64_t time = (chart.bars[at - 1].time + chart.bars[at].time) / 2;
      if (time <= chart.bars[at - 1].time) break;
      chart.bars.insert(chart.bars.begin() + std::ptrdiff_t(at), drawn.Bar(time));
      chart.last += 1;
      chart.cap = 0;
      return e;
    }
    case 7: {  // a bar removed between the oldest and the newest two
      if (count < 5) break;
      const std::size_t at = chart.first + in.ConsumeIntegralInRange<std::size_t>(1, count - 3);
      chart.bars.erase(chart.bars.begin() + std::ptrdiff_t(at));
      chart.last -= 1;
      return e;
    }
    case 8: {  // the cap changes: a smaller one slides the window, a larger one loads older bars
      const std::size_t oldFirst = chart.first;
      chart.cap = in.ConsumeIntegralInRange(0, kMaxShown);
      if (chart.cap == 0 || std::size_t(chart.cap) > chart.last) {
        chart.first = 0;
      } else {
        chart.first = chart.last - chart.cap;
      }
      if (chart.first == oldFirst) {
        e.restart = false;
      } else if (chart.first > oldFirst) {
        e.restart = false;
        e.dropped = static_cast<int>(chart.first - oldFirst);
      }
      return e;
    }
    case 12: {  // the newest two bars replaced by later ones, the count unchanged
      if (count < 3) break;
      const std::int64_t newest = chart.bars.back().time;
      chart.bars.resize(chart.bars.size() - 2);
      chart.bars.push_back(drawn.Bar(newest + kBarSeconds));
      chart.bars.push_back(drawn.Bar(newest + 2 * kBarSeconds));
      return e;
    }
    case 9:  // another symbol or timeframe
      if (in.ConsumeBool()) {
        chart.symbol += static_cast<char>('A' + in.ConsumeIntegralInRange(0, 25));
      } else {
        chart.period += in.ConsumeIntegralInRange(1, 1000);
      }
      return e;
    case 10:  // the caller starts over (VrSyncReset)
      std::fill(caller.block.begin(), caller.block.end(), 0);
      return e;
    default:  // garbage in the sync block
      for (int& value : caller.block) value = in.ConsumeIntegral<int>();
      e.known = false;
      return e;
  }
  e.known = false;  // a change that did not fit this chart: nothing changed
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Generator drawn(in.ConsumeIntegral<std::uint64_t>());
  Chart chart;
  const int hidden = in.ConsumeIntegralInRange(0, kMaxHidden);
  const int shown = in.ConsumeIntegralInRange(1, kMaxShown);
  chart.bars.push_back(drawn.Bar(kFirstTime));
  AppendBars(drawn, chart, hidden + shown - 1);
  chart.first = std::size_t(hidden);
  chart.last = chart.bars.size();

  Caller caller;
  // The caller's own slot, which VrSync neither reads nor writes: the terminal's "history will be
  // updated" error of a tick without bars.
  caller.block[Sync::Block::kError] = 4066;
  MakeSettings(drawn, caller.Work());
  Tick(in, caller, chart, Expected{}, 0);
  const int ticks = in.ConsumeIntegralInRange(1, kMaxTicks);
  for (int tick = 1; tick <= ticks; ++tick) {
    const int garbage = in.ConsumeIntegralInRange(0, 3) == 3 ? in.ConsumeIntegralInRange(1, 3) : 0;
    for (int g = 0; g < garbage; ++g) {
      switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
          GarbageSync(in, caller, chart, tick);
          break;
        case 1:
          GarbageReplay(in, caller, tick);
          break;
        default:
          SmallestChart(in, caller, tick);
          break;
      }
    }
    const Expected expected = Change(in, drawn, chart, caller);
    Tick(in, caller, chart, expected, tick);
  }
  return 0;
}
