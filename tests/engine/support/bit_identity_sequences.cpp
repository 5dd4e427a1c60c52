// The bit-identity sequences (bit_identity_sequences.h): the caller's random calls and the digest
// of what every call leaves.

#include "bit_identity_sequences.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/arith.h"

namespace EngineTest {

using namespace Engine;

namespace {

// splitmix64: the same stream on every platform (the standard distributions are not specified
// bit for bit).
class Random {
 public:
  explicit Random(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // lo to hi inclusive.
  int Range(int lo, int hi) {
    const std::uint64_t span = static_cast<std::uint64_t>(std::int64_t{hi} - lo) + 1;
    return static_cast<int>(std::int64_t{lo} + static_cast<std::int64_t>(Next() % span));
  }
  bool Chance(int oneIn) { return Range(0, oneIn - 1) == 0; }
  template <typename T, std::size_t N>
  T From(const T (&values)[N]) {
    return values[Range(0, static_cast<int>(N) - 1)];
  }

 private:
  std::uint64_t m_state;
};

// A 64-bit digest of a byte stream. Each step is a bijection of the running value for a fixed
// word, so that a change of any single word always changes the digest.
class Digest {
 public:
  void Word(std::uint64_t w) {
    const std::uint64_t x = (m_value ^ w) * 0xFF51AFD7ED558CCDull;
    m_value = (x << 29) | (x >> 35);
  }
  void Bytes(const void* data, std::size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      Word(w);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + i, size - i);
    Word(tail ^ (std::uint64_t{size} << 56));
  }
  template <typename T>
  void Block(const std::vector<T>& block) {
    Bytes(block.data(), block.size() * sizeof(T));
  }
  std::uint64_t Value() const { return m_value; }

 private:
  std::uint64_t m_value = 0x6A09E667F3BCC908ull;
};

double FromBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Bar values that no market gives: NaNs with payloads and both signs (one signalling), infinities,
// signed zeros, denormals, the extremes of the double range and negative prices.
const double kSpecialValues[] = {
    FromBits(0x7FF8000000000000ull),  // the quiet NaN
    FromBits(0xFFF8000000000000ull),  // the default NaN of x86 arithmetic
    FromBits(0x7FF80000DEADBEEFull),  // payloads
    FromBits(0xFFFC000000000123ull),
    FromBits(0x7FF4000000000001ull),  // signalling
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    0.0,
    -0.0,
    std::numeric_limits<double>::denorm_min(),
    -4.9406564584124654e-322,
    std::numeric_limits<double>::min(),
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    1e300,
    -1.0,
    -1.1,
};

// NaNs of distinct payloads and signs, so that where two of them meet in one operation the digest
// tells which one the result carries.
const double kNaNs[] = {
    FromBits(0x7FF8000000000000ull), FromBits(0xFFF8000000000000ull),
    FromBits(0x7FF80000DEADBEEFull), FromBits(0xFFFC000000000123ull),
    FromBits(0x7FF4000000000001ull), FromBits(0xFFF0000000000777ull),
    FromBits(0x7FF8000000ABCDEFull), FromBits(0xFFF8000000000042ull),
};

const int kIntEdges[] = {INT_MIN, INT_MIN + 1, -1000000, -2,          -1,     0,
                         1,       2,           1000000,  INT_MAX - 1, INT_MAX};

// An int setting: mostly from its useful range, sometimes one of the edges.
int PickInt(Random& random, int lo, int hi) {
  if (random.Chance(10)) return random.From(kIntEdges);
  return random.Range(lo, hi);
}

// A period for a history of `bars` bars: mostly short, sometimes at or around the history's
// length, around the 300 stored shifts, or negative.
int PickPeriod(Random& random, int bars) {
  switch (random.Range(0, 11)) {
    case 0:
      return bars;
    case 1:
      return bars - 1;
    case 2:
      return bars + 1;
    case 3:
      return random.From({-1, -2, -14, INT_MIN});
    case 4:
      return random.From({0, 1, 2, 3});
    case 5:
      return random.From({298, 299, 300, 301, 350, 1000, INT_MAX});
    default:
      return random.Range(1, 40);
  }
}

enum class Kind { kPlain, kReplicated, kMethodTable, kPeriod };
struct SettingRange {
  int row;
  Kind kind;
  int lo, hi;
};

constexpr SettingRange kSettings[] = {
    {Plain::kExitMinPoints, Kind::kPlain, -20, 200},
    {Plain::kExitMaxPoints, Kind::kPlain, -20, 800},
    {Plain::kExitMethod, Kind::kPlain, -2, 14},
    {Plain::kLimitLowBars, Kind::kPlain, -3, 60},
    {Plain::kLimitHighBars, Kind::kPlain, -3, 60},
    {Plain::kLine1LowerDistance, Kind::kPlain, -20, 100},
    {Plain::kLine1UpperDistance, Kind::kPlain, -20, 100},
    {Plain::kRsi1Threshold, Kind::kPlain, -5, 105},
    {Plain::kRsi0Threshold, Kind::kPlain, -5, 105},
    {Plain::kLine0LowerDistance, Kind::kPlain, -20, 100},
    {Plain::kLine0UpperDistance, Kind::kPlain, -20, 100},
    {Plain::kBreakoutBars, Kind::kPlain, -3, 60},
    {Plain::kBreakoutBarsAlt, Kind::kPlain, -3, 60},
    {Plain::kAgeLevels, Kind::kPlain, -1, 6},
    {Plain::kRegimeLevels, Kind::kPlain, -1, 4},
    {Plain::kBreakoutAltMinutes, Kind::kPlain, -10, 3000},
    {Plain::kBuyLimitOffset, Kind::kPlain, -20, 100},
    {Plain::kSellLimitOffset, Kind::kPlain, -20, 100},
    {Plain::kBuyEntryPoints, Kind::kPlain, -20, 100},
    {Plain::kSellEntryPoints, Kind::kPlain, -20, 100},
    {Plain::kBuyEntryPointsAlt, Kind::kPlain, -20, 100},
    {Plain::kSellEntryPointsAlt, Kind::kPlain, -20, 100},
    {Plain::kExitAddExtra, Kind::kPlain, -1, 2},
    {Plain::kExitExtraSelect, Kind::kPlain, -1, 2},
    {Plain::kExitMinAdjust, Kind::kPlain, -150, 150},
    {Plain::kExitMaxAdjust, Kind::kPlain, -150, 150},
    {Replicated::kRsi0Period, Kind::kPeriod, 0, 0},
    {Replicated::kRsi0Price, Kind::kReplicated, -1, 8},
    {Replicated::kRsi1Period, Kind::kPeriod, 0, 0},
    {Replicated::kRsi1Price, Kind::kReplicated, -1, 8},
    {Replicated::kLine0Period, Kind::kPeriod, 0, 0},
    {Replicated::kLine0Method, Kind::kReplicated, -1, Method::kCount + 1},
    {Replicated::kLine0Price, Kind::kReplicated, -1, 8},
    {Replicated::kLine1Period, Kind::kPeriod, 0, 0},
    {Replicated::kLine1Method, Kind::kReplicated, -1, Method::kCount + 1},
    {Replicated::kLine1Price, Kind::kReplicated, -1, 8},
    {Replicated::kLimitOffset, Kind::kReplicated, -20, 100},
    {Replicated::kBreakoutOffset, Kind::kReplicated, -20, 100},
    {Replicated::kLevelShift, Kind::kReplicated, -20, 100},
    {Replicated::kRegimeMinutes1, Kind::kReplicated, -10, 3000},
    {Replicated::kRegimeMinutes2, Kind::kReplicated, -10, 3000},
    {Replicated::kRegimeMinutes3, Kind::kReplicated, -10, 3000},
    {Replicated::kAgeMinutes1, Kind::kReplicated, -10, 3000},
    {Replicated::kAgeDistance1, Kind::kReplicated, -20, 100},
    {Replicated::kAgeMinutes2, Kind::kReplicated, -10, 3000},
    {Replicated::kAgeDistance2, Kind::kReplicated, -20, 100},
    {Replicated::kAgeMinutes3, Kind::kReplicated, -10, 3000},
    {Replicated::kAgeDistance3, Kind::kReplicated, -20, 100},
    {Replicated::kAgeMinutes4, Kind::kReplicated, -10, 3000},
    {Replicated::kAgeDistance4, Kind::kReplicated, -20, 100},
    {Replicated::kAgeMinutes5, Kind::kReplicated, -10, 3000},
    {Replicated::kAgeDistance5, Kind::kReplicated, -20, 100},
    {Replicated::kRegimeDistance1, Kind::kReplicated, -20, 100},
    {Replicated::kRegimeDistance2, Kind::kReplicated, -20, 100},
    {Replicated::kRegimeDistance3, Kind::kReplicated, -20, 100},
    {MethodTable::kMethodBars, Kind::kMethodTable, -3, 60},
    {MethodTable::kMethodPercent, Kind::kMethodTable, -50, 200},
    {MethodTable::kMethodFixed, Kind::kMethodTable, 0, 1},
};

// One setting takes a new value; replicated settings mostly in all nine copies, sometimes with
// copies that differ.
void SetSetting(CallerBlocks& b, Random& random, const SettingRange& s, int bars) {
  const auto pick = [&]() {
    return s.kind == Kind::kPeriod ? PickPeriod(random, bars) : PickInt(random, s.lo, s.hi);
  };
  switch (s.kind) {
    case Kind::kPlain:
      b.SetPlain(s.row, pick());
      break;
    case Kind::kMethodTable:
      for (int m = 0; m < Layout::kSettingsSlots; ++m) b.Setting(s.row, m) = pick();
      break;
    default:
      if (random.Chance(6)) {
        for (int n = Layout::kFirstCopySlot; n <= Layout::kLastCopySlot; ++n) {
          b.Setting(s.row, n) = pick();
        }
      } else {
        b.SetReplicated(s.row, pick());
      }
      break;
  }
}

// One of the bar's open, low, high and close, drawn from `random`, takes `value`. RateInfo is
// packed: its fields are written by value, never through a reference.
void SetOneField(Random& random, RateInfo& bar, double value) {
  switch (random.Range(0, 3)) {
    case 0:
      bar.open = value;
      break;
    case 1:
      bar.low = value;
      break;
    case 2:
      bar.high = value;
      break;
    default:
      bar.close = value;
      break;
  }
}

// A history of `count` bars, oldest first: a walk, a flat line, a steady rise or fall, on a grid
// around one of several price levels (negative ones included), with some special values.
std::vector<RateInfo> MakeBars(Random& random, int count, bool nanRich) {
  static constexpr double kBases[] = {1.1, 1.1, 1.1, 100.0, 1e-5, 25000.0, 0.0, -1.0};
  const double base = random.From(kBases);
  const double unit = (base == 0.0 ? 1.0 : base) * 1e-5;
  const int shape = random.Range(0, 5);  // 0..2 walk, 3 flat, 4 rising, 5 falling
  std::vector<RateInfo> bars(count);
  double close = base;
  for (int i = 0; i < count; ++i) {
    const double open = close;
    const int step = shape <= 2 ? random.Range(-20, 20) : shape == 3 ? 0 : shape == 4 ? 3 : -3;
    close = open + step * unit;
    const double wick = shape == 3 ? 0.0 : random.Range(0, 12) * unit;
    bars[i] = RateInfo{1700000000 + 60 * i,
                       open,
                       (open < close ? open : close) - wick,
                       (open < close ? close : open) + wick,
                       close,
                       100.0 + i};
  }
  // A few special values anywhere, or (NaN-rich sequences) many, mostly NaNs and mostly among the
  // newest bars, several in one bar.
  int specials = count == 0 || random.Chance(3) ? 0 : random.Range(1, 6);
  if (nanRich && count > 0) specials = random.Range(count / 8 + 1, count / 3 + 8);
  for (int s = 0; s < specials; ++s) {
    const int newest = count - 1 - random.Range(0, count < 40 ? count - 1 : 39);
    const int index = nanRich && random.Chance(2) ? newest : random.Range(0, count - 1);
    RateInfo& bar = bars[index];
    const double value =
        nanRich && !random.Chance(4) ? random.From(kNaNs) : random.From(kSpecialValues);
    SetOneField(random, bar, value);
  }
  return bars;
}

constexpr int kBlockRows = 4;  // symbol and order rows of every sequence's blocks

// Hashes the blocks as a call left them, less the clock fields (cleared first: the engine only
// writes them).
void AddBlocks(Digest& digest, BlockStorage& s) {
  CallerBlocks& b = s.Blocks();
  for (int row : {Plain::kUtcSecond, Plain::kUtcMinute, Plain::kUtcHour, Plain::kUtcMonth,
                  Plain::kUtcYear, Plain::kUtcDay}) {
    b.SetPlain(row, 0);
  }
  b.symbolTimes[SymbolTimes::kUtcNow] = 0;
  digest.Block(s.settings);
  digest.Block(s.limitLevels);
  digest.Block(s.breakoutLevels);
  digest.Block(s.bandLevels);
  digest.Block(s.rsiLevels);
  digest.Block(s.rsiBuffers);
  digest.Block(s.rsiLossBuffers);
  digest.Block(s.rsiGainBuffers);
  digest.Block(s.lineBuffers);
  digest.Block(s.engineState);
  digest.Block(s.symbolInts);
  digest.Block(s.symbolReals);
  digest.Block(s.symbolTimes);
  digest.Block(s.orderInts);
  digest.Block(s.orderReals);
  digest.Block(s.orderTimes);
}

}  // namespace

// Sequence `index`: a caller with its own blocks and history and a run of calls in all modes, with
// the caller's changes between them. Returns the digest of every result and every block after
// every call.
std::uint64_t RunSequence(int index, DllMFFunction entry) {
  Random random(0xB17'1DE7'0000ull + static_cast<std::uint64_t>(index));
  static constexpr int kLengths[] = {0,   1,   2,   3,   5,   29,  30,  31,  50,   120,
                                     200, 299, 300, 301, 302, 340, 450, 700, 1100, 2500};
  const int total = random.From(kLengths);
  // About one sequence in four is NaN-rich: NaNs of distinct payloads in the bars, the symbol's and
  // order's prices and the line blocks.
  const bool nanRich = random.Chance(4);
  std::vector<RateInfo> bars = MakeBars(random, total, nanRich);

  BlockStorage storage(kBlockRows, kBlockRows);
  CallerBlocks& b = storage.Blocks();
  CallSelection target{random.Range(0, kBlockRows - 1), 0, random.Range(0, kBlockRows - 1)};

  for (const SettingRange& s : kSettings) SetSetting(b, random, s, total);
  if (random.Chance(2)) {
    // A typical caller: both lines, both RSI lines and the channel switched on.
    b.SetReplicated(Replicated::kLine0Period, random.Range(1, 30));
    b.SetReplicated(Replicated::kLine0Method, random.Range(0, 3));
    b.SetReplicated(Replicated::kLine0Price, random.Range(0, 6));
    b.SetReplicated(Replicated::kLine1Period, random.Range(1, 60));
    b.SetReplicated(Replicated::kLine1Method, random.Range(0, 3));
    b.SetReplicated(Replicated::kLine1Price, random.Range(0, 6));
    b.SetReplicated(Replicated::kRsi0Period, random.Range(1, 30));
    b.SetReplicated(Replicated::kRsi0Price, random.Range(0, 6));
    b.SetReplicated(Replicated::kRsi1Period, random.Range(1, 30));
    b.SetReplicated(Replicated::kRsi1Price, random.Range(0, 6));
    b.SetPlain(Plain::kRsi0Threshold, random.Range(1, 49));
    b.SetPlain(Plain::kRsi1Threshold, random.Range(1, 49));
  }
  if (nanRich && random.Chance(3)) {
    // No channel or RSI bound on the exit level: its NaNs reach the result.
    b.SetPlain(Plain::kBreakoutBars, 0);
    b.SetPlain(Plain::kRsi0Threshold, 0);
  }
  // Regime level 1 left at 0 for the exit level to fill.
  if (random.Chance(2)) b.SetReplicated(Replicated::kRegimeDistance1, 0);
  // The symbol and order rows of this call: sensible values mostly, special ones sometimes.
  const double lastClose = total > 0 ? bars.back().close : 1.1;
  const auto real = [&](double typical) {
    if (nanRich && random.Chance(3)) return random.From(kNaNs);
    return random.Chance(6) ? random.From(kSpecialValues)
                            : typical * (1.0 + random.Range(-500, 500) * 1e-4);
  };
  const int sym = target.symbolIndex, ord = target.orderIndex;
  b.SymbolInt(sym, SymbolInts::kRegimeFlag) = PickInt(random, 0, 2);
  b.SymbolInt(sym, SymbolInts::kDistanceScale) = PickInt(random, 1, 100);
  b.SymbolInt(sym, SymbolInts::kExitExtraPoints) = PickInt(random, -50, 50);
  b.SymbolInt(sym, SymbolInts::kExitExtraPointsAlt) = PickInt(random, -50, 50);
  b.SymbolInt(sym, SymbolInts::kSpreadPoints) = PickInt(random, -5, 50);
  b.SymbolReal(sym, SymbolReals::kCurrentPrice) = real(lastClose);
  b.SymbolReal(sym, SymbolReals::kPointSize) = random.Chance(nanRich ? 3 : 8) ? real(1e-5) : 1e-5;
  const int now = 1700000000 + 60 * total;
  b.SymbolTime(sym, SymbolTimes::kRegimeStart) =
      random.Chance(3) ? 0 : WrapSub(now, PickInt(random, -1000, 200000));
  b.SymbolTime(sym, SymbolTimes::kRegimeClock) = now;
  b.SymbolTime(sym, SymbolTimes::kSymbolClock) = now;
  b.OrderInt(ord, OrderInts::kOrderSide) = PickInt(random, 0, 2);
  b.OrderInt(ord, OrderInts::kFixedExitPoints) = PickInt(random, -50, 900);
  b.OrderReal(ord, OrderReals::kOpenPrice) = real(lastClose);
  b.OrderTime(ord, OrderTimes::kOpenTime) = WrapSub(now, PickInt(random, -1000, 200000));
  if (random.Chance(nanRich ? 3 : 8)) {
    // Line blocks left with whatever the caller had in them instead of zeroes.
    for (std::vector<double>* block : {&storage.rsiBuffers, &storage.rsiLossBuffers,
                                       &storage.rsiGainBuffers, &storage.lineBuffers}) {
      for (double& v : *block) v = real(1.0);
    }
  }

  Digest digest;
  int count = total == 0 ? 0 : random.Range(total / 2, total);
  const int calls = random.Range(20, 70);
  for (int call = 0; call < calls; ++call) {
    switch (random.Range(0, 14)) {
      case 0:
      case 1:
      case 2:  // a new bar
        if (count < total) ++count;
        break;
      case 3:  // several new bars, now and then more than the 300 stored shifts
        count = std::min(total,
                         count + (random.Chance(3) ? random.Range(290, 700) : random.Range(2, 60)));
        break;
      case 4:
      case 5:  // a tick: the forming bar moves
        if (count > 0) {
          RateInfo& bar = bars[count - 1];
          const double close = nanRich && random.Chance(3) ? random.From(kNaNs)
                               : random.Chance(10)         ? random.From(kSpecialValues)
                                                   : bar.open + random.Range(-30, 30) * 1e-5;
          const double high = bar.high, low = bar.low;
          bar.close = close;
          bar.high = close > high ? close : high;
          bar.low = close < low ? close : low;
        }
        break;
      case 12:  // a value that no market gives in one of the newest bars
        if (count > 0) {
          RateInfo& bar = bars[count - 1 - random.Range(0, std::min(count - 1, 3))];
          const double value = nanRich ? random.From(kNaNs) : random.From(kSpecialValues);
          SetOneField(random, bar, value);
        }
        break;
      case 6:  // a shorter history
        count = total == 0 ? 0 : random.Range(0, count);
        break;
      case 7:  // markers reset, all of them or one to any value
        if (random.Chance(2)) {
          b.ResetLines();
        } else if (random.Chance(2)) {
          std::fill(storage.engineState.begin(), storage.engineState.end(), 0);
        } else {
          storage.engineState[random.Range(0, Layout::kEngineStateSize - 1)] =
              random.Chance(3) ? random.From(kIntEdges) : random.Range(-2, total + 3);
        }
        break;
      case 8:  // the holds
        b.SetPlain(Plain::kHoldA, random.Chance(3) ? PickInt(random, -1, 1) : 0);
        b.SetPlain(Plain::kHoldB, random.Chance(4) ? PickInt(random, -1, 1) : 0);
        break;
      case 9:
      case 10:  // one setting takes another value
        SetSetting(b, random, random.From(kSettings), total);
        break;
      case 11:  // the symbol's price and clocks move
        b.SymbolReal(sym, SymbolReals::kCurrentPrice) = real(lastClose);
        for (int clock : {SymbolTimes::kRegimeClock, SymbolTimes::kSymbolClock}) {
          b.SymbolTime(sym, clock) = WrapAdd(b.SymbolTime(sym, clock), random.Range(0, 40000));
        }
        b.SymbolInt(sym, SymbolInts::kRegimeFlag) = random.Range(0, 1);
        b.OrderInt(ord, OrderInts::kOrderSide) = random.Range(-1, 2);
        break;
      default:  // the same history again
        break;
    }

    static constexpr int kModes[] = {0, 0, 0, 0, 0, 1,  1,  2,  2,       3,      3,
                                     3, 4, 5, 6, 7, 8,  9,  -1, INT_MIN, 10,     12,
                                     0, 1, 2, 3, 0, 99, -4, 0,  2,       INT_MAX};
    const int mode = random.From(kModes);
    target.orderType = random.Chance(8) ? PickInt(random, -2, 5) : random.Range(0, 3);
    const bool nullRates = random.Chance(40);
    const double result = Invoke(b, mode, nullRates ? nullptr : bars.data(), count, target, entry);
    digest.Bytes(&result, sizeof result);
    AddBlocks(digest, storage);
  }
  return digest.Value();
}

}  // namespace EngineTest
