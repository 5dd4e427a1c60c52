// Fuzz target: dllMF over call sequences built from the input.
//
// One input is one caller: it fills every argument block (settings in and out of their useful
// ranges, often with the two RSI lines or the two moving-average lines alike, a per-symbol and a
// per-order row at the chosen index, a bar history of 0 to 2,000 bars with NaN, infinities, zeros
// and huge values) and then makes a sequence of calls in every mode, over a history that grows bar
// by bar, ticks, jumps or shrinks, with markers reset or overwritten and lines made alike between
// calls, now and then with a negative row index. Every block is allocated at its exact size, and
// every position of a block that the engine has no business with is poisoned, so AddressSanitizer
// reports any read or write outside the call's positions. After each call the target checks what
// the call contract fixes: the status code, the result of the modes that return constants, and that
// each mode changed only the positions it may write.
//
// Each input runs on a thread of its own: the copy index comes from a per-thread generator that
// starts afresh with every thread, so an input replays exactly.

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "caller/caller_blocks.h"
#include "engine/arith.h"
#include "engine/engine.h"
#include "engine/layout.h"

namespace {

using namespace Engine;

constexpr int kMaxBars = 2000;
constexpr int kMaxCalls = 24;
constexpr int kMaxIndex = 3;  // symbolIndex and orderIndex: 0 to 3

[[noreturn]] void Fail(const char* what, int call) {
  std::fprintf(stderr, "engine_fuzz: call %d: %s\n", call, what);
  std::abort();
}

// Where the values come from: the input itself, or a generator seeded from the input. The set-up
// of the blocks draws from the generator, so that a short input already describes a whole caller;
// the calls and the changes between them draw from the input, where mutations steer them.
class Picker {
 public:
  virtual ~Picker() = default;
  virtual int Range(int lo, int hi) = 0;  // lo to hi inclusive
  bool Chance(int oneIn) { return Range(0, oneIn - 1) == 0; }
  template <typename T, std::size_t N>
  T From(const T (&values)[N]) {
    return values[Range(0, static_cast<int>(N) - 1)];
  }
};

class RandomPicker : public Picker {
 public:
  explicit RandomPicker(std::uint64_t seed) : m_state(seed) {}
  int Range(int lo, int hi) override {
    // splitmix64
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const std::uint64_t span = std::uint64_t(std::int64_t{hi} - lo) + 1;
    return static_cast<int>(std::int64_t{lo} + static_cast<std::int64_t>(z % span));
  }

 private:
  std::uint64_t m_state;
};

// Draws from the input while it lasts, then from a generator seeded from the input, so that a
// short input still makes a varied call sequence.
class InputPicker : public Picker {
 public:
  InputPicker(FuzzedDataProvider& in, std::uint64_t seed) : m_in(in), m_rest(seed) {}
  int Range(int lo, int hi) override {
    return m_in.remaining_bytes() > 0 ? m_in.ConsumeIntegralInRange(lo, hi) : m_rest.Range(lo, hi);
  }

 private:
  FuzzedDataProvider& m_in;
  RandomPicker m_rest;
};

// An int setting: mostly from its useful range, sometimes one of the values that break careless
// arithmetic.
int PickInt(Picker& pick, int lo, int hi) {
  static constexpr int kEdges[] = {std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::min() + 1,
                                   -1000000,
                                   -2,
                                   -1,
                                   0,
                                   1,
                                   2,
                                   1000000,
                                   std::numeric_limits<int>::max() - 1,
                                   std::numeric_limits<int>::max()};
  if (pick.Chance(8)) return pick.From(kEdges);
  return pick.Range(lo, hi);
}

// A double: mostly `typical` scaled a little, sometimes a value no price should have.
double PickReal(Picker& pick, double typical) {
  static constexpr double kEdges[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      0.0,
                                      -0.0,
                                      std::numeric_limits<double>::max(),
                                      -std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::min(),
                                      std::numeric_limits<double>::denorm_min(),
                                      1e300,
                                      -1.0};
  if (pick.Chance(6)) return pick.From(kEdges);
  return typical * (1.0 + pick.Range(-1000, 1000) * 1e-4);
}

// Where a setting lives and the range its useful values come from.
enum class Kind { kPlain, kReplicated, kMethodTable };
struct SettingRange {
  int row;
  Kind kind;
  int lo, hi;
};

constexpr SettingRange kSettings[] = {
    {Plain::kExitMinPoints, Kind::kPlain, -50, 500},
    {Plain::kExitMaxPoints, Kind::kPlain, -50, 2000},
    {Plain::kExitMethod, Kind::kPlain, -2, 13},
    {Plain::kHoldA, Kind::kPlain, 0, 0},  // the holds are set per call below
    {Plain::kLimitLowBars, Kind::kPlain, -5, 2100},
    {Plain::kLimitHighBars, Kind::kPlain, -5, 2100},
    {Plain::kHoldB, Kind::kPlain, 0, 0},
    {Plain::kLine1LowerDistance, Kind::kPlain, -100, 1000},
    {Plain::kLine1UpperDistance, Kind::kPlain, -100, 1000},
    {Plain::kRsi1Threshold, Kind::kPlain, -5, 105},
    {Plain::kRsi0Threshold, Kind::kPlain, -5, 105},
    {Plain::kLine0LowerDistance, Kind::kPlain, -100, 1000},
    {Plain::kLine0UpperDistance, Kind::kPlain, -100, 1000},
    {Plain::kBreakoutBars, Kind::kPlain, -5, 2100},
    {Plain::kBreakoutBarsAlt, Kind::kPlain, -5, 2100},
    {Plain::kAgeLevels, Kind::kPlain, -1, 6},
    {Plain::kRegimeLevels, Kind::kPlain, -1, 4},
    {Plain::kBreakoutAltMinutes, Kind::kPlain, -10, 10000},
    {Plain::kBuyLimitOffset, Kind::kPlain, -100, 1000},
    {Plain::kSellLimitOffset, Kind::kPlain, -100, 1000},
    {Plain::kBuyEntryPoints, Kind::kPlain, -100, 1000},
    {Plain::kSellEntryPoints, Kind::kPlain, -100, 1000},
    {Plain::kBuyEntryPointsAlt, Kind::kPlain, -100, 1000},
    {Plain::kSellEntryPointsAlt, Kind::kPlain, -100, 1000},
    {Plain::kExitAddExtra, Kind::kPlain, -1, 2},
    {Plain::kExitExtraSelect, Kind::kPlain, -1, 2},
    {Plain::kExitMinAdjust, Kind::kPlain, -200, 200},
    {Plain::kExitMaxAdjust, Kind::kPlain, -200, 200},
    {Replicated::kRsi0Period, Kind::kReplicated, 0, 300},
    {Replicated::kRsi0Price, Kind::kReplicated, -1, 8},
    {Replicated::kRsi1Period, Kind::kReplicated, 0, 300},
    {Replicated::kRsi1Price, Kind::kReplicated, -1, 8},
    {Replicated::kLine0Period, Kind::kReplicated, 0, 300},
    {Replicated::kLine0Method, Kind::kReplicated, -1, 4},
    {Replicated::kLine0Price, Kind::kReplicated, -1, 8},
    {Replicated::kLine1Period, Kind::kReplicated, 0, 300},
    {Replicated::kLine1Method, Kind::kReplicated, -1, 4},
    {Replicated::kLine1Price, Kind::kReplicated, -1, 8},
    {Replicated::kLimitOffset, Kind::kReplicated, -100, 1000},
    {Replicated::kBreakoutOffset, Kind::kReplicated, -100, 1000},
    {Replicated::kLevelShift, Kind::kReplicated, -100, 1000},
    {Replicated::kRegimeMinutes1, Kind::kReplicated, -10, 10000},
    {Replicated::kRegimeMinutes2, Kind::kReplicated, -10, 10000},
    {Replicated::kRegimeMinutes3, Kind::kReplicated, -10, 10000},
    {Replicated::kAgeMinutes1, Kind::kReplicated, -10, 10000},
    {Replicated::kAgeDistance1, Kind::kReplicated, -100, 1000},
    {Replicated::kAgeMinutes2, Kind::kReplicated, -10, 10000},
    {Replicated::kAgeDistance2, Kind::kReplicated, -100, 1000},
    {Replicated::kAgeMinutes3, Kind::kReplicated, -10, 10000},
    {Replicated::kAgeDistance3, Kind::kReplicated, -100, 1000},
    {Replicated::kAgeMinutes4, Kind::kReplicated, -10, 10000},
    {Replicated::kAgeDistance4, Kind::kReplicated, -100, 1000},
    {Replicated::kAgeMinutes5, Kind::kReplicated, -10, 10000},
    {Replicated::kAgeDistance5, Kind::kReplicated, -100, 1000},
    {Replicated::kRegimeDistance1, Kind::kReplicated, -100, 1000},
    {Replicated::kRegimeDistance2, Kind::kReplicated, -100, 1000},
    {Replicated::kRegimeDistance3, Kind::kReplicated, -100, 1000},
    {MethodTable::kMethodBars, Kind::kMethodTable, -5, 2100},
    {MethodTable::kMethodPercent, Kind::kMethodTable, -200, 300},
    {MethodTable::kMethodFixed, Kind::kMethodTable, -1, 2},
};

// Every position of the settings block that a call may read or write.
std::vector<bool> SettingsInUse() {
  std::vector<bool> used(Layout::kSettingsSize, false);
  const auto mark = [&used](int row, int first, int lastSlot) {
    for (int slot = first; slot <= lastSlot; ++slot)
      used[row * Layout::kSettingsSlots + slot] = true;
  };
  mark(Plain::kStatus, 0, 0);
  for (int row : {Plain::kUtcSecond, Plain::kUtcMinute, Plain::kUtcHour, Plain::kUtcMonth,
                  Plain::kUtcYear, Plain::kUtcDay}) {
    mark(row, 0, 0);
  }
  for (const SettingRange& s : kSettings) {
    if (s.kind == Kind::kPlain) mark(s.row, 0, 0);
    if (s.kind == Kind::kReplicated) mark(s.row, Layout::kFirstCopySlot, Layout::kLastCopySlot);
    if (s.kind == Kind::kMethodTable) mark(s.row, 0, Layout::kMethodTableSlots - 1);
  }
  return used;
}

// A block of the caller's: allocated at its exact size, its unused positions poisoned while the
// engine runs.
template <typename T>
struct Block {
  std::unique_ptr<T[]> data;
  std::size_t size;
  std::vector<bool> used;

  explicit Block(std::size_t n) : data(new T[n]()), size(n), used(n, true) {}
  T& operator[](std::size_t i) { return data[i]; }
  std::vector<T> Copy() const { return std::vector<T>(data.get(), data.get() + size); }

  // Poisons what the engine may not touch. ASan works in 8-byte granules and poisons only the
  // whole or the tail of one, so an unused int beside a used one may stay unpoisoned.
  void Poison() {
    for (std::size_t i = 0; i < size; ++i) {
      if (!used[i]) ASAN_POISON_MEMORY_REGION(&data[i], sizeof(T));
    }
  }
  void Unpoison() { ASAN_UNPOISON_MEMORY_REGION(data.get(), size * sizeof(T)); }
};

// Positions at which `before` and `after` differ bitwise (NaN equals NaN) and that `allowed`
// does not list.
template <typename T, typename Allowed>
bool ChangedOutside(const std::vector<T>& before, const Block<T>& after, Allowed allowed) {
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (std::memcmp(&before[i], &after.data[i], sizeof(T)) != 0 && !allowed(i)) return true;
  }
  return false;
}
template <typename T>
bool Changed(const std::vector<T>& before, const Block<T>& after) {
  return ChangedOutside(before, after, [](std::size_t) { return false; });
}

struct History {
  std::vector<RateInfo> bars;  // every bar the input may show, oldest first

  void Make(Picker& in, Picker& bulk) {
    const int total = in.Range(0, kMaxBars);
    static constexpr double kBases[] = {1.1, 100.0, 1e-5, 25000.0, 0.0, -1.0};
    const double base = in.From(kBases);
    const int shape = in.Range(0, 3);  // 0 walk, 1 flat, 2 rising, 3 falling
    std::uint32_t random = static_cast<std::uint32_t>(in.Range(std::numeric_limits<int>::min(),
                                                               std::numeric_limits<int>::max())) |
                           1u;
    const auto next = [&random]() {
      random ^= random << 13;
      random ^= random >> 17;
      random ^= random << 5;
      return static_cast<int>(random % 41) - 20;
    };
    bars.resize(total);
    double close = base;
    for (int i = 0; i < total; ++i) {
      const double open = close;
      const double step = shape == 0 ? next() : shape == 1 ? 0 : shape == 2 ? 3 : -3;
      close = open + step * 1e-5 * (base == 0.0 ? 1.0 : base);
      const double wick = std::abs(next()) * 1e-6 * (base == 0.0 ? 1.0 : base);
      bars[i] = RateInfo{1700000000 + 60 * i,          open,  std::min(open, close) - wick,
                         std::max(open, close) + wick, close, 1.0 + i};
    }
    // Some bars carry values that no market gives.
    const int specials = total == 0 ? 0 : bulk.Range(0, 8);
    for (int s = 0; s < specials; ++s) {
      // RateInfo is packed: its doubles are read and written by value, never through a pointer.
      RateInfo& bar = bars[bulk.Range(0, total - 1)];
      const double value = PickReal(bulk, bar.close);
      switch (bulk.Range(0, 4)) {
        case 0:
          bar.open = value;
          break;
        case 1:
          bar.low = value;
          break;
        case 2:
          bar.high = value;
          break;
        case 3:
          bar.close = value;
          break;
        default:
          bar.volume = value;
          break;
      }
    }
  }
};

// One caller: its blocks at their exact sizes, the rows its calls use and the bars it may show.
struct Caller {
  Caller(int symbolIndex, int orderIndex)
      : symbolIndex(symbolIndex),
        orderIndex(orderIndex),
        srow(std::size_t(symbolIndex) * Layout::kSymbolRowLength),
        orow(std::size_t(orderIndex) * Layout::kOrderRowLength),
        symbolInts(srow + Layout::kSymbolRowLength),
        symbolTimes(srow + Layout::kSymbolRowLength),
        symbolReals(srow + Layout::kSymbolRowLength),
        orderInts(orow + Layout::kOrderRowLength),
        orderTimes(orow + Layout::kOrderRowLength),
        orderReals(orow + Layout::kOrderRowLength) {}

  int symbolIndex, orderIndex;
  std::size_t srow, orow;  // where the call's symbol and order rows begin
  Block<int> settings{Layout::kSettingsSize};
  Block<double> limitLevels{Layout::kLimitLevelCount}, breakoutLevels{Layout::kBreakoutLevelCount},
      bandLevels{Layout::kBandLevelCount}, rsiLevels{Layout::kRsiLevelCount};
  Block<double> rsiBuffers{Layout::kLineBlockSize}, rsiLossBuffers{Layout::kLineBlockSize},
      rsiGainBuffers{Layout::kLineBlockSize}, lineBuffers{Layout::kLineBlockSize};
  Block<int> engineState{Layout::kEngineStateSize};
  Block<int> symbolInts, symbolTimes;
  Block<double> symbolReals;
  Block<int> orderInts, orderTimes;
  Block<double> orderReals;
  History history;

  int& Setting(int row, int slot) {
    return settings[std::size_t(row) * Layout::kSettingsSlots + slot];
  }
  void SetCopies(int row, int value) {
    for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
      Setting(row, slot) = value;
    }
  }
  bool Holding() { return Setting(Plain::kHoldA, 0) != 0 || Setting(Plain::kHoldB, 0) != 0; }

  // The tables whose positions outside the call's own are poisoned while the engine runs.
  template <typename Action>
  void ForEachPoisonable(Action action) {
    action(settings);
    action(symbolInts);
    action(symbolReals);
    action(symbolTimes);
    action(orderInts);
    action(orderReals);
    action(orderTimes);
  }
};

// The second RSI line or moving-average line made a copy of the first (period, method, price; the
// RSI lines have no method), so that the engine meets two identical lines. The rows of one kind
// of line, in line order.
struct TwinRows {
  int period[2], method[2], price[2];  // method -1: none
};
constexpr TwinRows kRsiTwins = {{Replicated::kRsi0Period, Replicated::kRsi1Period},
                                {-1, -1},
                                {Replicated::kRsi0Price, Replicated::kRsi1Price}};
constexpr TwinRows kLineTwins = {{Replicated::kLine0Period, Replicated::kLine1Period},
                                 {Replicated::kLine0Method, Replicated::kLine1Method},
                                 {Replicated::kLine0Price, Replicated::kLine1Price}};

void CopyFirstLine(Caller& c, const TwinRows& rows) {
  for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
    c.Setting(rows.period[1], slot) = c.Setting(rows.period[0], slot);
    c.Setting(rows.price[1], slot) = c.Setting(rows.price[0], slot);
    if (rows.method[0] >= 0) c.Setting(rows.method[1], slot) = c.Setting(rows.method[0], slot);
  }
}

// Settings: unused positions hold a pattern; every used one a value from the input. Often the two
// RSI lines, and the two moving-average lines, are one line twice.
void MakeSettings(Caller& c, Picker& setup) {
  for (int i = 0; i < Layout::kSettingsSize; ++i) c.settings[i] = 0x5A5A0000 + i;
  c.settings.used = SettingsInUse();
  for (const SettingRange& s : kSettings) {
    if (s.kind == Kind::kPlain) {
      c.Setting(s.row, 0) = PickInt(setup, s.lo, s.hi);
    } else if (s.kind == Kind::kMethodTable) {
      for (int m = 0; m < Layout::kMethodTableSlots; ++m)
        c.Setting(s.row, m) = PickInt(setup, s.lo, s.hi);
    } else {
      // Mostly nine equal copies as the caller is asked to write; sometimes copies that differ.
      const bool differ = setup.Range(0, 15) == 0;
      const int value = PickInt(setup, s.lo, s.hi);
      for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
        c.Setting(s.row, slot) = differ ? PickInt(setup, s.lo, s.hi) : value;
      }
    }
  }
  if (setup.Chance(2)) CopyFirstLine(c, kRsiTwins);
  if (setup.Chance(2)) CopyFirstLine(c, kLineTwins);
}

constexpr int kNow = 1700000000 + 60 * kMaxBars;

// Per-symbol rows: the call's row and row 0 are filled; the engine reads only the call's row and
// writes only utcNow of row 0.
void MakeSymbolRows(Caller& c, Picker& setup, double lastClose) {
  const std::size_t size = c.symbolInts.size;
  for (std::size_t i = 0; i < size; ++i) {
    c.symbolInts[i] = 0x3C3C0000 + int(i);
    c.symbolReals[i] = -7.25;
    c.symbolTimes[i] = 0x3C3D0000 + int(i);
    c.symbolInts.used[i] = c.symbolReals.used[i] = c.symbolTimes.used[i] = false;
  }
  const std::size_t row = c.srow;
  for (int e : {SymbolInts::kRegimeFlag, SymbolInts::kDistanceScale, SymbolInts::kExitExtraPoints,
                SymbolInts::kExitExtraPointsAlt, SymbolInts::kSpreadPoints}) {
    c.symbolInts.used[row + e] = true;
  }
  c.symbolInts[row + SymbolInts::kRegimeFlag] = PickInt(setup, 0, 2);
  c.symbolInts[row + SymbolInts::kDistanceScale] = PickInt(setup, -1, 100);
  c.symbolInts[row + SymbolInts::kExitExtraPoints] = PickInt(setup, -100, 100);
  c.symbolInts[row + SymbolInts::kExitExtraPointsAlt] = PickInt(setup, -100, 100);
  c.symbolInts[row + SymbolInts::kSpreadPoints] = PickInt(setup, -10, 100);

  c.symbolReals.used[row + SymbolReals::kCurrentPrice] = true;
  c.symbolReals.used[row + SymbolReals::kPointSize] = true;
  c.symbolReals[row + SymbolReals::kCurrentPrice] = PickReal(setup, lastClose);
  c.symbolReals[row + SymbolReals::kPointSize] = PickReal(setup, 1e-5);

  for (int e : {SymbolTimes::kRegimeStart, SymbolTimes::kRegimeClock, SymbolTimes::kSymbolClock}) {
    c.symbolTimes.used[row + e] = true;
  }
  c.symbolTimes.used[SymbolTimes::kUtcNow] = true;
  c.symbolTimes[row + SymbolTimes::kRegimeStart] =
      setup.Chance(2) ? 0 : WrapSub(kNow, PickInt(setup, -1000, 1000000));
  c.symbolTimes[row + SymbolTimes::kRegimeClock] = setup.Chance(2) ? kNow : PickInt(setup, 0, kNow);
  c.symbolTimes[row + SymbolTimes::kSymbolClock] = setup.Chance(2) ? kNow : PickInt(setup, 0, kNow);
}

// Per-order rows: only the call's row is read; only its exitPoints is written.
void MakeOrderRows(Caller& c, Picker& setup, double lastClose) {
  const std::size_t size = c.orderInts.size;
  for (std::size_t i = 0; i < size; ++i) {
    c.orderInts[i] = 0x1E1E0000 + int(i);
    c.orderReals[i] = -3.5;
    c.orderTimes[i] = 0x1E1F0000 + int(i);
    c.orderInts.used[i] = c.orderReals.used[i] = c.orderTimes.used[i] = false;
  }
  const std::size_t row = c.orow;
  for (int e : {OrderInts::kOrderSide, OrderInts::kFixedExitPoints, OrderInts::kExitPoints}) {
    c.orderInts.used[row + e] = true;
  }
  c.orderReals.used[row + OrderReals::kOpenPrice] = true;
  c.orderTimes.used[row + OrderTimes::kOpenTime] = true;
  c.orderInts[row + OrderInts::kOrderSide] = PickInt(setup, 0, 2);
  c.orderInts[row + OrderInts::kFixedExitPoints] = PickInt(setup, -100, 2000);
  c.orderReals[row + OrderReals::kOpenPrice] = PickReal(setup, lastClose);
  c.orderTimes[row + OrderTimes::kOpenTime] = WrapSub(kNow, PickInt(setup, -1000, 1000000));
}

// Work arrays: zeroed as the caller is asked to, or, one time in eight, left with garbage.
void MaybeSpoilWorkArrays(Caller& c, Picker& setup) {
  if (setup.Range(0, 7) != 0) return;
  for (auto* block : {&c.rsiBuffers, &c.rsiLossBuffers, &c.rsiGainBuffers, &c.lineBuffers}) {
    for (std::size_t i = 0; i < block->size; ++i) (*block)[i] = PickReal(setup, 1.0);
  }
}

// What the caller does between two calls; returns the number of bars the next call shows.
int ChangeBetweenCalls(Caller& c, Picker& in, int count) {
  const int total = static_cast<int>(c.history.bars.size());
  switch (in.Range(0, 10)) {
    case 0:
    case 1:  // a new bar
      return count < total ? count + 1 : count;
    case 2:  // several new bars
      return std::min(total, count + in.Range(1, 400));
    case 3:  // a tick: the forming bar moves
      if (count > 0) {
        RateInfo& bar = c.history.bars[count - 1];
        const double close = PickReal(in, bar.close), high = bar.high, low = bar.low;
        bar.close = close;
        bar.high = std::max(high, close);
        bar.low = std::min(low, close);
      }
      return count;
    case 4:  // another history length altogether, shorter or longer
      return in.Range(0, total);
    case 5:  // markers reset, all or one
      if (in.Chance(2)) {
        for (int i = 0; i < Layout::kEngineStateSize; ++i) c.engineState[i] = 0;
      } else {
        c.engineState[in.Range(0, Layout::kEngineStateSize - 1)] = PickInt(in, -1, kMaxBars + 2);
      }
      return count;
    case 6:  // the holds change
      c.Setting(Plain::kHoldA, 0) = in.Range(0, 3) == 0;
      c.Setting(Plain::kHoldB, 0) = in.Range(0, 3) == 0 ? PickInt(in, -1, 1) : 0;
      return count;
    case 7: {  // one setting takes another value
      const SettingRange& s = in.From(kSettings);
      const int value = PickInt(in, s.lo, s.hi);
      if (s.kind == Kind::kPlain) {
        c.Setting(s.row, 0) = value;
      } else if (s.kind == Kind::kMethodTable) {
        c.Setting(s.row, in.Range(0, Layout::kMethodTableSlots - 1)) = value;
      } else {
        c.SetCopies(s.row, value);
      }
      return count;
    }
    case 8: {  // one kind of line made twins and both restarted, as a change of settings does
      const bool rsi = in.Chance(2);
      CopyFirstLine(c, rsi ? kRsiTwins : kLineTwins);
      c.engineState[rsi ? State::kRsiMarker0 : State::kLineMarker0] = 0;
      c.engineState[rsi ? State::kRsiMarker1 : State::kLineMarker1] = 0;
      return count;
    }
    default:  // the same history again
      return count;
  }
}

// One call's arguments beside the blocks.
struct CallShape {
  int mode;
  int orderType;
  bool nullRates;
  int count;
  int symbolIndex;
  int orderIndex;

  // A call that cannot run: it writes the status alone.
  bool Unusable() const {
    return nullRates || symbolIndex < 0 || (orderIndex < 0 && mode == Mode::kExitLevel);
  }
};

CallShape PickCall(const Caller& c, Picker& in, int count) {
  static constexpr int kModes[] = {0,
                                   0,
                                   0,
                                   1,
                                   2,
                                   3,
                                   -1,
                                   4,
                                   9,
                                   10,
                                   12,
                                   std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max()};
  static constexpr int kNegativeRows[] = {-1, -2, std::numeric_limits<int>::min()};
  CallShape shape;
  shape.mode = in.From(kModes);
  shape.orderType = PickInt(in, -1, 4);
  shape.nullRates = in.Range(0, 31) == 0;
  shape.count = count;
  // Sometimes a row index before the tables.
  shape.symbolIndex = in.Range(0, 31) == 0 ? in.From(kNegativeRows) : c.symbolIndex;
  shape.orderIndex = in.Range(0, 15) == 0 ? in.From(kNegativeRows) : c.orderIndex;
  return shape;
}

// Every block's contents before a call.
struct Snapshot {
  explicit Snapshot(const Caller& c)
      : settings(c.settings.Copy()),
        limitLevels(c.limitLevels.Copy()),
        breakoutLevels(c.breakoutLevels.Copy()),
        bandLevels(c.bandLevels.Copy()),
        rsiLevels(c.rsiLevels.Copy()),
        rsiBuffers(c.rsiBuffers.Copy()),
        rsiLossBuffers(c.rsiLossBuffers.Copy()),
        rsiGainBuffers(c.rsiGainBuffers.Copy()),
        lineBuffers(c.lineBuffers.Copy()),
        engineState(c.engineState.Copy()),
        symbolInts(c.symbolInts.Copy()),
        symbolTimes(c.symbolTimes.Copy()),
        symbolReals(c.symbolReals.Copy()),
        orderInts(c.orderInts.Copy()),
        orderTimes(c.orderTimes.Copy()),
        orderReals(c.orderReals.Copy()) {}

  std::vector<int> settings;
  std::vector<double> limitLevels, breakoutLevels, bandLevels, rsiLevels;
  std::vector<double> rsiBuffers, rsiLossBuffers, rsiGainBuffers, lineBuffers;
  std::vector<int> engineState, symbolInts, symbolTimes;
  std::vector<double> symbolReals;
  std::vector<int> orderInts, orderTimes;
  std::vector<double> orderReals;
};

// The call, over the history as the terminal passes it (exactly `count` bars), with every position
// the call has no business with poisoned.
double CallEngine(Caller& c, const CallShape& shape) {
  std::unique_ptr<RateInfo[]> rates(new RateInfo[shape.count]);
  if (shape.count > 0) {
    std::memcpy(rates.get(), c.history.bars.data(), sizeof(RateInfo) * shape.count);
  }
  c.ForEachPoisonable([](auto& block) { block.Poison(); });
  const CallerBlocks blocks{
      c.settings.data.get(),       c.limitLevels.data.get(),    c.breakoutLevels.data.get(),
      c.bandLevels.data.get(),     c.rsiLevels.data.get(),      c.rsiBuffers.data.get(),
      c.rsiLossBuffers.data.get(), c.rsiGainBuffers.data.get(), c.lineBuffers.data.get(),
      c.engineState.data.get(),    c.symbolInts.data.get(),     c.symbolReals.data.get(),
      c.symbolTimes.data.get(),    c.orderInts.data.get(),      c.orderReals.data.get(),
      c.orderTimes.data.get()};
  const double result =
      Invoke(blocks, shape.mode, shape.nullRates ? nullptr : rates.get(), shape.count,
             CallSelection{shape.symbolIndex, shape.orderType, shape.orderIndex});
  c.ForEachPoisonable([](auto& block) { block.Unpoison(); });
  return result;
}

// What the call contract fixes: the status code, the result of the modes that return constants,
// and that the call changed only what its mode may write.
void CheckCall(Caller& c, const Snapshot& before, const CallShape& shape, double result, int call) {
  const int status = c.Setting(Plain::kStatus, 0);
  const bool unusable = shape.Unusable();
  const int expectedStatus = unusable                                  ? Status::kNoHistory
                             : shape.count < Status::kShortHistoryBars ? Status::kShortHistory
                                                                       : Status::kOk;
  if (status != expectedStatus) Fail("wrong status code", call);
  const int op = unusable ? -1 : shape.mode > Mode::kLastMode ? Mode::kUpdate : shape.mode;
  if (op == Mode::kEntrySignal) {
    if (result != 0.0 && result != 1.0) Fail("mode 1 returned neither 0.0 nor 1.0", call);
  } else if (op != Mode::kPendingPrice && op != Mode::kExitLevel) {
    if (result != 0.0 || std::signbit(result)) Fail("result is not 0.0", call);
  }

  const auto clockOrStatus = [&](std::size_t i) {
    if (i == std::size_t(Plain::kStatus) * Layout::kSettingsSlots) return true;
    if (unusable || i % Layout::kSettingsSlots != 0) return false;
    const std::size_t row = i / Layout::kSettingsSlots;
    return row >= std::size_t(Plain::kUtcSecond) && row <= std::size_t(Plain::kUtcDay);
  };
  const auto settingsAllowed = [&](std::size_t i) {
    if (clockOrStatus(i)) return true;
    // Mode 3 fills regimeDistance level 1 at the copy index, and only while it is 0.
    const std::size_t row = i / Layout::kSettingsSlots, slot = i % Layout::kSettingsSlots;
    return op == Mode::kExitLevel && row == std::size_t(Replicated::kRegimeDistance1) &&
           slot >= Layout::kFirstCopySlot && slot <= Layout::kLastCopySlot &&
           before.settings[i] == 0;
  };
  if (ChangedOutside(before.settings, c.settings, settingsAllowed)) {
    Fail("settings changed outside the call's outputs", call);
  }
  if (Changed(before.symbolInts, c.symbolInts) || Changed(before.symbolReals, c.symbolReals) ||
      Changed(before.orderReals, c.orderReals) || Changed(before.orderTimes, c.orderTimes)) {
    Fail("an input table changed", call);
  }
  if (ChangedOutside(before.symbolTimes, c.symbolTimes, [&](std::size_t i) {
        return !unusable && i == std::size_t(SymbolTimes::kUtcNow);
      })) {
    Fail("symbolTimes changed outside utcNow", call);
  }
  if (ChangedOutside(before.orderInts, c.orderInts, [&](std::size_t i) {
        return op == Mode::kExitLevel && i == c.orow + OrderInts::kExitPoints;
      })) {
    Fail("orderInts changed outside exitPoints of the call's order", call);
  }
  const bool updates = op == Mode::kUpdate && !c.Holding();
  if (!updates &&
      (Changed(before.limitLevels, c.limitLevels) ||
       Changed(before.breakoutLevels, c.breakoutLevels) ||
       Changed(before.bandLevels, c.bandLevels) || Changed(before.rsiLevels, c.rsiLevels) ||
       Changed(before.rsiBuffers, c.rsiBuffers) ||
       Changed(before.rsiLossBuffers, c.rsiLossBuffers) ||
       Changed(before.rsiGainBuffers, c.rsiGainBuffers) ||
       Changed(before.lineBuffers, c.lineBuffers) || Changed(before.engineState, c.engineState))) {
    Fail("a level, line or marker changed outside an unheld mode-0 call", call);
  }
}

void RunInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::uint64_t seed = provider.ConsumeIntegral<std::uint64_t>();
  RandomPicker setup(seed);
  InputPicker in(provider, ~seed);

  const int symbolIndex = in.Range(0, kMaxIndex);
  const int orderIndex = in.Range(0, kMaxIndex);
  Caller c(symbolIndex, orderIndex);
  MakeSettings(c, setup);
  c.history.Make(in, setup);
  const double lastClose = c.history.bars.empty() ? 1.1 : c.history.bars.back().close;
  MakeSymbolRows(c, setup, lastClose);
  MakeOrderRows(c, setup, lastClose);
  MaybeSpoilWorkArrays(c, setup);

  int count = in.Range(0, static_cast<int>(c.history.bars.size()));
  const int calls = in.Range(1, kMaxCalls);
  for (int call = 0; call < calls; ++call) {
    count = ChangeBetweenCalls(c, in, count);
    const CallShape shape = PickCall(c, in, count);
    const Snapshot before(c);
    const double result = CallEngine(c, shape);
    CheckCall(c, before, shape, result, call);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::thread worker(RunInput, data, size);
  worker.join();
  return 0;
}
