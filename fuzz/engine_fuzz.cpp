// Fuzz target: dllMF over call sequences built from the input.
//
// One input is one caller: it fills every argument block (settings in and out of their useful
// ranges, a per-symbol and a per-order row at the chosen index, a bar history of 0 to 2,000 bars
// with NaN, infinities, zeros and huge values) and then makes a sequence of calls in every mode,
// over a history that grows bar by bar, ticks, jumps or shrinks, with markers reset or overwritten
// between calls. Every block is allocated at its exact size, and every position of a block that
// the engine has no business with is poisoned, so AddressSanitizer reports any read or write
// outside the call's positions. After each call the target checks what the call contract fixes:
// the status code, the result of the modes that return constants, and that each mode changed only
// the positions it may write.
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

void RunInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::uint64_t seed = provider.ConsumeIntegral<std::uint64_t>();
  RandomPicker setup(seed);
  InputPicker in(provider, ~seed);

  const int symbolIndex = in.Range(0, kMaxIndex);
  const int orderIndex = in.Range(0, kMaxIndex);
  const std::size_t symbolSize = std::size_t(symbolIndex + 1) * Layout::kSymbolRowLength;
  const std::size_t orderSize = std::size_t(orderIndex + 1) * Layout::kOrderRowLength;

  Block<int> settings(Layout::kSettingsSize);
  Block<double> limitLevels(Layout::kLimitLevelCount), breakoutLevels(Layout::kBreakoutLevelCount),
      bandLevels(Layout::kBandLevelCount), rsiLevels(Layout::kRsiLevelCount);
  Block<double> rsiBuffers(Layout::kLineBlockSize), rsiLossBuffers(Layout::kLineBlockSize),
      rsiGainBuffers(Layout::kLineBlockSize), lineBuffers(Layout::kLineBlockSize);
  Block<int> engineState(Layout::kEngineStateSize);
  Block<int> symbolInts(symbolSize), symbolTimes(symbolSize);
  Block<double> symbolReals(symbolSize);
  Block<int> orderInts(orderSize), orderTimes(orderSize);
  Block<double> orderReals(orderSize);

  // Settings: unused positions hold a pattern; every used one a value from the input.
  for (int i = 0; i < Layout::kSettingsSize; ++i) settings[i] = 0x5A5A0000 + i;
  settings.used = SettingsInUse();
  for (const SettingRange& s : kSettings) {
    int* row = &settings[std::size_t(s.row) * Layout::kSettingsSlots];
    if (s.kind == Kind::kPlain) {
      row[0] = PickInt(setup, s.lo, s.hi);
    } else if (s.kind == Kind::kMethodTable) {
      for (int m = 0; m < Layout::kMethodTableSlots; ++m) row[m] = PickInt(setup, s.lo, s.hi);
    } else {
      // Mostly nine equal copies as the caller is asked to write; sometimes copies that differ.
      const bool differ = setup.Range(0, 15) == 0;
      const int value = PickInt(setup, s.lo, s.hi);
      for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
        row[slot] = differ ? PickInt(setup, s.lo, s.hi) : value;
      }
    }
  }

  // Per-symbol rows: the call's row and row 0 are filled; the engine reads only the call's row and
  // writes only utcNow of row 0.
  const std::size_t srow = std::size_t(symbolIndex) * Layout::kSymbolRowLength;
  for (std::size_t i = 0; i < symbolSize; ++i) {
    symbolInts[i] = 0x3C3C0000 + int(i);
    symbolReals[i] = -7.25;
    symbolTimes[i] = 0x3C3D0000 + int(i);
    symbolInts.used[i] = symbolReals.used[i] = symbolTimes.used[i] = false;
  }
  for (int e : {SymbolInts::kRegimeFlag, SymbolInts::kDistanceScale, SymbolInts::kExitExtraPoints,
                SymbolInts::kExitExtraPointsAlt, SymbolInts::kSpreadPoints}) {
    symbolInts.used[srow + e] = true;
  }
  symbolInts[srow + SymbolInts::kRegimeFlag] = PickInt(setup, 0, 2);
  symbolInts[srow + SymbolInts::kDistanceScale] = PickInt(setup, -1, 100);
  symbolInts[srow + SymbolInts::kExitExtraPoints] = PickInt(setup, -100, 100);
  symbolInts[srow + SymbolInts::kExitExtraPointsAlt] = PickInt(setup, -100, 100);
  symbolInts[srow + SymbolInts::kSpreadPoints] = PickInt(setup, -10, 100);

  History history;
  history.Make(in, setup);
  const double lastClose = history.bars.empty() ? 1.1 : history.bars.back().close;
  symbolReals.used[srow + SymbolReals::kCurrentPrice] = true;
  symbolReals.used[srow + SymbolReals::kPointSize] = true;
  symbolReals[srow + SymbolReals::kCurrentPrice] = PickReal(setup, lastClose);
  symbolReals[srow + SymbolReals::kPointSize] = PickReal(setup, 1e-5);

  const int now = 1700000000 + 60 * kMaxBars;
  for (int e : {SymbolTimes::kRegimeStart, SymbolTimes::kRegimeClock, SymbolTimes::kSymbolClock}) {
    symbolTimes.used[srow + e] = true;
  }
  symbolTimes.used[SymbolTimes::kUtcNow] = true;
  symbolTimes[srow + SymbolTimes::kRegimeStart] =
      setup.Chance(2) ? 0 : WrapSub(now, PickInt(setup, -1000, 1000000));
  symbolTimes[srow + SymbolTimes::kRegimeClock] = setup.Chance(2) ? now : PickInt(setup, 0, now);
  symbolTimes[srow + SymbolTimes::kSymbolClock] = setup.Chance(2) ? now : PickInt(setup, 0, now);

  // Per-order rows: only the call's row is read; only its exitPoints is written.
  const std::size_t orow = std::size_t(orderIndex) * Layout::kOrderRowLength;
  for (std::size_t i = 0; i < orderSize; ++i) {
    orderInts[i] = 0x1E1E0000 + int(i);
    orderReals[i] = -3.5;
    orderTimes[i] = 0x1E1F0000 + int(i);
    orderInts.used[i] = orderReals.used[i] = orderTimes.used[i] = false;
  }
  for (int e : {OrderInts::kOrderSide, OrderInts::kFixedExitPoints, OrderInts::kExitPoints}) {
    orderInts.used[orow + e] = true;
  }
  orderReals.used[orow + OrderReals::kOpenPrice] = true;
  orderTimes.used[orow + OrderTimes::kOpenTime] = true;
  orderInts[orow + OrderInts::kOrderSide] = PickInt(setup, 0, 2);
  orderInts[orow + OrderInts::kFixedExitPoints] = PickInt(setup, -100, 2000);
  orderReals[orow + OrderReals::kOpenPrice] = PickReal(setup, lastClose);
  orderTimes[orow + OrderTimes::kOpenTime] = WrapSub(now, PickInt(setup, -1000, 1000000));

  // Work arrays: zeroed as the caller is asked to, or left with garbage.
  if (setup.Range(0, 7) == 0) {
    for (auto* block : {&rsiBuffers, &rsiLossBuffers, &rsiGainBuffers, &lineBuffers}) {
      for (std::size_t i = 0; i < block->size; ++i) (*block)[i] = PickReal(setup, 1.0);
    }
  }

  const int total = static_cast<int>(history.bars.size());
  int count = in.Range(0, total);
  const int calls = in.Range(1, kMaxCalls);
  for (int call = 0; call < calls; ++call) {
    // What the caller does between calls.
    switch (in.Range(0, 9)) {
      case 0:
      case 1:  // a new bar
        if (count < total) ++count;
        break;
      case 2:  // several new bars
        count = std::min(total, count + in.Range(1, 400));
        break;
      case 3:  // a tick: the forming bar moves
        if (count > 0) {
          RateInfo& bar = history.bars[count - 1];
          const double close = PickReal(in, bar.close), high = bar.high, low = bar.low;
          bar.close = close;
          bar.high = std::max(high, close);
          bar.low = std::min(low, close);
        }
        break;
      case 4:  // another history length altogether, shorter or longer
        count = in.Range(0, total);
        break;
      case 5:  // markers reset, all or one
        if (in.Chance(2)) {
          for (int i = 0; i < Layout::kEngineStateSize; ++i) engineState[i] = 0;
        } else {
          engineState[in.Range(0, Layout::kEngineStateSize - 1)] = PickInt(in, -1, kMaxBars + 2);
        }
        break;
      case 6:  // the holds change
        settings[Plain::kHoldA * Layout::kSettingsSlots] = in.Range(0, 3) == 0;
        settings[Plain::kHoldB * Layout::kSettingsSlots] =
            in.Range(0, 3) == 0 ? PickInt(in, -1, 1) : 0;
        break;
      case 7: {  // one setting takes another value
        const SettingRange& s = in.From(kSettings);
        const int value = PickInt(in, s.lo, s.hi);
        int* row = &settings[std::size_t(s.row) * Layout::kSettingsSlots];
        if (s.kind == Kind::kPlain) {
          row[0] = value;
        } else if (s.kind == Kind::kMethodTable) {
          row[in.Range(0, Layout::kMethodTableSlots - 1)] = value;
        } else {
          for (int slot = Layout::kFirstCopySlot; slot <= Layout::kLastCopySlot; ++slot) {
            row[slot] = value;
          }
        }
        break;
      }
      default:  // the same history again
        break;
    }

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
    const int mode = in.From(kModes);
    const int orderType = PickInt(in, -1, 4);
    const bool nullRates = in.Range(0, 31) == 0;

    // The history as the terminal passes it: exactly `count` bars.
    std::unique_ptr<RateInfo[]> rates(new RateInfo[count]);
    if (count > 0) std::memcpy(rates.get(), history.bars.data(), sizeof(RateInfo) * count);

    const auto settingsBefore = settings.Copy();
    const auto limitBefore = limitLevels.Copy(), breakoutBefore = breakoutLevels.Copy(),
               bandBefore = bandLevels.Copy(), rsiLevelsBefore = rsiLevels.Copy();
    const auto rsiBefore = rsiBuffers.Copy(), lossBefore = rsiLossBuffers.Copy(),
               gainBefore = rsiGainBuffers.Copy(), lineBefore = lineBuffers.Copy();
    const auto stateBefore = engineState.Copy();
    const auto symbolIntsBefore = symbolInts.Copy(), symbolTimesBefore = symbolTimes.Copy();
    const auto symbolRealsBefore = symbolReals.Copy();
    const auto orderIntsBefore = orderInts.Copy(), orderTimesBefore = orderTimes.Copy();
    const auto orderRealsBefore = orderReals.Copy();

    settings.Poison();
    symbolInts.Poison();
    symbolReals.Poison();
    symbolTimes.Poison();
    orderInts.Poison();
    orderReals.Poison();
    orderTimes.Poison();
    const CallerBlocks blocks{
        settings.data.get(),       limitLevels.data.get(),    breakoutLevels.data.get(),
        bandLevels.data.get(),     rsiLevels.data.get(),      rsiBuffers.data.get(),
        rsiLossBuffers.data.get(), rsiGainBuffers.data.get(), lineBuffers.data.get(),
        engineState.data.get(),    symbolInts.data.get(),     symbolReals.data.get(),
        symbolTimes.data.get(),    orderInts.data.get(),      orderReals.data.get(),
        orderTimes.data.get()};
    const double result = Invoke(blocks, mode, nullRates ? nullptr : rates.get(), count,
                                 CallSelection{symbolIndex, orderType, orderIndex});
    settings.Unpoison();
    symbolInts.Unpoison();
    symbolReals.Unpoison();
    symbolTimes.Unpoison();
    orderInts.Unpoison();
    orderReals.Unpoison();
    orderTimes.Unpoison();

    // Status and result.
    const int status = settings[Plain::kStatus * Layout::kSettingsSlots];
    const int expectedStatus = nullRates                           ? Status::kNoHistory
                               : count < Status::kShortHistoryBars ? Status::kShortHistory
                                                                   : Status::kOk;
    if (status != expectedStatus) Fail("wrong status code", call);
    const int op = nullRates ? -1 : mode > Mode::kLastMode ? Mode::kUpdate : mode;
    const bool holding = settings[Plain::kHoldA * Layout::kSettingsSlots] != 0 ||
                         settings[Plain::kHoldB * Layout::kSettingsSlots] != 0;
    if (op == Mode::kEntrySignal) {
      if (result != 0.0 && result != 1.0) Fail("mode 1 returned neither 0.0 nor 1.0", call);
    } else if (op != Mode::kPendingPrice && op != Mode::kExitLevel) {
      if (result != 0.0 || std::signbit(result)) Fail("result is not 0.0", call);
    }

    // Writes: each mode changes only what it may.
    const auto clockOrStatus = [&](std::size_t i) {
      if (i == std::size_t(Plain::kStatus) * Layout::kSettingsSlots) return true;
      if (nullRates || i % Layout::kSettingsSlots != 0) return false;
      const std::size_t row = i / Layout::kSettingsSlots;
      return row >= std::size_t(Plain::kUtcSecond) && row <= std::size_t(Plain::kUtcDay);
    };
    const auto settingsAllowed = [&](std::size_t i) {
      if (clockOrStatus(i)) return true;
      // Mode 3 fills regimeDistance level 1 at the copy index, and only while it is 0.
      const std::size_t row = i / Layout::kSettingsSlots, slot = i % Layout::kSettingsSlots;
      return op == Mode::kExitLevel && row == std::size_t(Replicated::kRegimeDistance1) &&
             slot >= Layout::kFirstCopySlot && slot <= Layout::kLastCopySlot &&
             settingsBefore[i] == 0;
    };
    if (ChangedOutside(settingsBefore, settings, settingsAllowed)) {
      Fail("settings changed outside the call's outputs", call);
    }
    if (Changed(symbolIntsBefore, symbolInts) || Changed(symbolRealsBefore, symbolReals) ||
        Changed(orderRealsBefore, orderReals) || Changed(orderTimesBefore, orderTimes)) {
      Fail("an input table changed", call);
    }
    if (ChangedOutside(symbolTimesBefore, symbolTimes, [&](std::size_t i) {
          return !nullRates && i == std::size_t(SymbolTimes::kUtcNow);
        })) {
      Fail("symbolTimes changed outside utcNow", call);
    }
    if (ChangedOutside(orderIntsBefore, orderInts, [&](std::size_t i) {
          return op == Mode::kExitLevel && i == orow + OrderInts::kExitPoints;
        })) {
      Fail("orderInts changed outside exitPoints of the call's order", call);
    }
    const bool updates = op == Mode::kUpdate && !holding;
    if (!updates && (Changed(limitBefore, limitLevels) || Changed(breakoutBefore, breakoutLevels) ||
                     Changed(bandBefore, bandLevels) || Changed(rsiLevelsBefore, rsiLevels) ||
                     Changed(rsiBefore, rsiBuffers) || Changed(lossBefore, rsiLossBuffers) ||
                     Changed(gainBefore, rsiGainBuffers) || Changed(lineBefore, lineBuffers) ||
                     Changed(stateBefore, engineState))) {
      Fail("a level, line or marker changed outside an unheld mode-0 call", call);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::thread worker(RunInput, data, size);
  worker.join();
  return 0;
}
