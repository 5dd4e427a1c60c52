// Inputs outside the everyday range: histories of fewer than two bars, exit method codes without a
// slot, settings and times at the ends of the int range, a zero point size, NaN prices, negative
// row indices. Every table lies flush against an inaccessible page, after it or before it, so an
// access just past that end of it faults (under the sanitizers any access outside the history
// traps too); tables may be followed by sentinel elements that must come back unchanged.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "engine/channel.h"
#include "engine/exit.h"
#include "levels_fixture.h"

namespace EngineTest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kSymbol = 2;  // symbol tables of exactly 3 rows
constexpr int kOrder = 3;   // order tables of exactly 4 rows

// Which end of a table lies against its inaccessible page.
enum class Guarded { kAfter, kBefore };

// `bytes` of memory between two inaccessible pages, flush against the one on the `guarded` side.
class PageGuarded {
 public:
  PageGuarded(std::size_t bytes, Guarded guarded) {
    const std::size_t page = PageSize();
    const std::size_t inner = (bytes + page - 1) / page * page;
    m_size = inner + 2 * page;
#if defined(_WIN32)
    m_base = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, m_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(m_base, page, PAGE_NOACCESS, &old);
    VirtualProtect(m_base + page + inner, page, PAGE_NOACCESS, &old);
#else
    m_base = static_cast<unsigned char*>(
        mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(m_base, page, PROT_NONE);
    mprotect(m_base + page + inner, page, PROT_NONE);
#endif
    m_data = guarded == Guarded::kBefore ? m_base + page : m_base + page + inner - bytes;
  }
  ~PageGuarded() {
#if defined(_WIN32)
    VirtualFree(m_base, 0, MEM_RELEASE);
#else
    munmap(m_base, m_size);
#endif
  }
  PageGuarded(const PageGuarded&) = delete;
  PageGuarded& operator=(const PageGuarded&) = delete;

  void* data() const { return m_data; }

 private:
  static std::size_t PageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
  }

  unsigned char* m_base = nullptr;
  std::size_t m_size = 0;
  unsigned char* m_data = nullptr;
};

// One block: `size` elements, then `pad` sentinel elements, against an inaccessible page.
template <typename T>
class Block {
 public:
  Block(int size, int pad, T sentinel, Guarded guarded)
      : m_size(size),
        m_total(size + pad),
        m_sentinel(sentinel),
        m_memory(sizeof(T) * m_total, guarded) {
    for (int i = 0; i < m_total; ++i) data()[i] = i < size ? T{} : sentinel;
  }
  T* data() { return static_cast<T*>(m_memory.data()); }
  const T* data() const { return static_cast<const T*>(m_memory.data()); }
  T& operator[](int i) { return data()[i]; }
  // True while every sentinel element holds its value (bitwise, so that NaN patterns compare).
  bool Intact() const {
    for (int i = m_size; i < m_total; ++i) {
      if (std::memcmp(&data()[i], &m_sentinel, sizeof(T)) != 0) return false;
    }
    return true;
  }
  // The elements and sentinels as bytes.
  std::string Bytes() const {
    return std::string(reinterpret_cast<const char*>(data()), sizeof(T) * m_total);
  }

 private:
  int m_size;
  int m_total;
  T m_sentinel;
  PageGuarded m_memory;
};

constexpr int kIntSentinel = 0x5EA5EA5E;
constexpr double kRealSentinel = -123456.789;

// A history of exactly max(rateCount, 0) bars between `pad` guard bars on each side. The guard
// bars hold extreme prices, so that a level, signal or distance built from one of them shows.
class History {
 public:
  History(int rateCount, int pad) : m_pad(pad) {
    const int count = rateCount > 0 ? rateCount : 0;
    m_bars.reset(new RateInfo[count + 2 * pad]);
    for (int i = 0; i < count + 2 * pad; ++i) {
      m_bars[i] = RateInfo{0, 1.0, -1e9, 1e9, 1.0, 0.0};
    }
    for (int i = 0; i < count; ++i) {
      const double base = 1.1 + 0.001 * (i % 7);
      m_bars[pad + i] =
          RateInfo{1700000000 + 60 * i, base, base - 0.0005, base + 0.0005, base, 1.0};
    }
  }
  RateInfo* data() { return m_bars.get() + m_pad; }
  RateInfo& bar(int index) { return m_bars[m_pad + index]; }

 private:
  int m_pad;
  std::unique_ptr<RateInfo[]> m_bars;
};

struct ExactBlocks {
  ExactBlocks(int count, int pad, Guarded guarded = Guarded::kAfter)
      : settings(Layout::kSettingsSize, pad, kIntSentinel, guarded),
        limitLevels(Layout::kLimitLevelCount, pad, kRealSentinel, guarded),
        breakoutLevels(Layout::kBreakoutLevelCount, pad, kRealSentinel, guarded),
        bandLevels(Layout::kBandLevelCount, pad, kRealSentinel, guarded),
        rsiLevels(Layout::kRsiLevelCount, pad, kRealSentinel, guarded),
        rsiBuffers(Layout::kLineBlockSize, pad, kRealSentinel, guarded),
        rsiLossBuffers(Layout::kLineBlockSize, pad, kRealSentinel, guarded),
        rsiGainBuffers(Layout::kLineBlockSize, pad, kRealSentinel, guarded),
        lineBuffers(Layout::kLineBlockSize, pad, kRealSentinel, guarded),
        engineState(Layout::kEngineStateSize, pad, kIntSentinel, guarded),
        symbolInts((kSymbol + 1) * Layout::kSymbolRowLength, pad, kIntSentinel, guarded),
        symbolReals((kSymbol + 1) * Layout::kSymbolRowLength, pad, kRealSentinel, guarded),
        symbolTimes((kSymbol + 1) * Layout::kSymbolRowLength, pad, kIntSentinel, guarded),
        orderInts((kOrder + 1) * Layout::kOrderRowLength, pad, kIntSentinel, guarded),
        orderReals((kOrder + 1) * Layout::kOrderRowLength, pad, kRealSentinel, guarded),
        orderTimes((kOrder + 1) * Layout::kOrderRowLength, pad, kIntSentinel, guarded),
        history(count, pad),
        rateCount(count) {}

  Block<int> settings;
  Block<double> limitLevels, breakoutLevels, bandLevels, rsiLevels;
  Block<double> rsiBuffers, rsiLossBuffers, rsiGainBuffers, lineBuffers;
  Block<int> engineState, symbolInts;
  Block<double> symbolReals;
  Block<int> symbolTimes, orderInts;
  Block<double> orderReals;
  Block<int> orderTimes;
  History history;
  int rateCount;
  int orderType = 0;
  int symbolIndex = kSymbol;
  int orderIndex = kOrder;

  int& At(int row, int slot) { return View().Setting(row, slot); }
  void SetReplicated(int row, int value) { View().SetReplicated(row, value); }
  int& SymbolInt(int e) { return View().SymbolInt(kSymbol, e); }
  double& SymbolReal(int e) { return View().SymbolReal(kSymbol, e); }
  int& SymbolTime(int e) { return View().SymbolTime(kSymbol, e); }
  int& OrderInt(int e) { return View().OrderInt(kOrder, e); }
  double& OrderReal(int e) { return View().OrderReal(kOrder, e); }
  int& OrderTime(int e) { return View().OrderTime(kOrder, e); }

  CallerBlocks View() {
    return CallerBlocks{
        settings.data(),    limitLevels.data(), breakoutLevels.data(), bandLevels.data(),
        rsiLevels.data(),   rsiBuffers.data(),  rsiLossBuffers.data(), rsiGainBuffers.data(),
        lineBuffers.data(), engineState.data(), symbolInts.data(),     symbolReals.data(),
        symbolTimes.data(), orderInts.data(),   orderReals.data(),     orderTimes.data()};
  }
  CallSelection Selection() const { return {symbolIndex, orderType, orderIndex}; }
  double Run(int mode) { return Invoke(View(), mode, history.data(), rateCount, Selection()); }
  Call MakeCall(int n = 1) { return CallOf(View(), history.data(), rateCount, Selection(), n); }
  // Every table's bytes, sentinels included; settings first.
  std::string Bytes() const {
    return settings.Bytes() + limitLevels.Bytes() + breakoutLevels.Bytes() + bandLevels.Bytes() +
           rsiLevels.Bytes() + rsiBuffers.Bytes() + rsiLossBuffers.Bytes() +
           rsiGainBuffers.Bytes() + lineBuffers.Bytes() + engineState.Bytes() + symbolInts.Bytes() +
           symbolReals.Bytes() + symbolTimes.Bytes() + orderInts.Bytes() + orderReals.Bytes() +
           orderTimes.Bytes();
  }
  bool Intact() const {
    return settings.Intact() && limitLevels.Intact() && breakoutLevels.Intact() &&
           bandLevels.Intact() && rsiLevels.Intact() && rsiBuffers.Intact() &&
           rsiLossBuffers.Intact() && rsiGainBuffers.Intact() && lineBuffers.Intact() &&
           engineState.Intact() && symbolInts.Intact() && symbolReals.Intact() &&
           symbolTimes.Intact() && orderInts.Intact() && orderReals.Intact() && orderTimes.Intact();
  }
};

// Every setting, symbol field and order field that the level operations read, set to `v`.
void FillWith(ExactBlocks& b, int v) {
  for (int row :
       {Plain::kExitMinPoints, Plain::kExitMaxPoints, Plain::kLimitLowBars, Plain::kLimitHighBars,
        Plain::kRsi1Threshold, Plain::kRsi0Threshold, Plain::kBreakoutBars, Plain::kBreakoutBarsAlt,
        Plain::kAgeLevels, Plain::kRegimeLevels, Plain::kBreakoutAltMinutes, Plain::kBuyLimitOffset,
        Plain::kSellLimitOffset, Plain::kBuyEntryPoints, Plain::kSellEntryPoints,
        Plain::kBuyEntryPointsAlt, Plain::kSellEntryPointsAlt, Plain::kExitMinAdjust,
        Plain::kExitMaxAdjust}) {
    b.At(row, 0) = v;
  }
  for (int row : {Replicated::kLimitOffset, Replicated::kBreakoutOffset, Replicated::kLevelShift}) {
    b.SetReplicated(row, v);
  }
  for (int k = 0; k < Ladder::kAgeLevelCount; ++k) {
    b.SetReplicated(Ladder::kAgeMinutes[k], v);
    b.SetReplicated(Ladder::kAgeDistance[k], v);
  }
  for (int k = 0; k < Ladder::kRegimeLevelCount; ++k) {
    b.SetReplicated(Ladder::kRegimeMinutes[k], v);
    b.SetReplicated(Ladder::kRegimeDistance[k], v);
  }
  for (int m = 0; m < Layout::kMethodTableSlots; ++m) {
    b.At(MethodTable::kMethodBars, m) = v;
    b.At(MethodTable::kMethodPercent, m) = v;
  }
  b.At(Plain::kExitAddExtra, 0) = 1;
  for (int e : {SymbolInts::kDistanceScale, SymbolInts::kExitExtraPoints,
                SymbolInts::kExitExtraPointsAlt, SymbolInts::kSpreadPoints}) {
    b.SymbolInt(e) = v;
  }
  b.SymbolInt(SymbolInts::kRegimeFlag) = 1;
  b.OrderInt(OrderInts::kFixedExitPoints) = v;
  b.SymbolReal(SymbolReals::kPointSize) = kPoint;
  b.SymbolReal(SymbolReals::kCurrentPrice) = 1.1;
  b.OrderReal(OrderReals::kOpenPrice) = 1.1;
}

// Settings profiles for the sweep.
struct Profile {
  const char* name;
  std::function<void(ExactBlocks&)> apply;
};

const Profile kProfiles[] = {
    {"ordinary",
     [](ExactBlocks& b) {
       FillWith(b, 3);
       b.SymbolInt(SymbolInts::kDistanceScale) = kScale;
       b.SymbolTime(SymbolTimes::kRegimeStart) = 1000;
       b.SymbolTime(SymbolTimes::kRegimeClock) = 5000;
       b.SymbolTime(SymbolTimes::kSymbolClock) = 5000;
       b.OrderTime(OrderTimes::kOpenTime) = 1000;
     }},
    {"int max",
     [](ExactBlocks& b) {
       FillWith(b, INT_MAX);
       b.SymbolTime(SymbolTimes::kRegimeStart) = INT_MIN;
       b.SymbolTime(SymbolTimes::kRegimeClock) = INT_MAX;
       b.SymbolTime(SymbolTimes::kSymbolClock) = INT_MAX;
       b.OrderTime(OrderTimes::kOpenTime) = INT_MIN;
     }},
    {"int min",
     [](ExactBlocks& b) {
       FillWith(b, INT_MIN);
       b.SymbolTime(SymbolTimes::kRegimeStart) = INT_MAX;
       b.SymbolTime(SymbolTimes::kRegimeClock) = INT_MIN;
       b.SymbolTime(SymbolTimes::kSymbolClock) = INT_MIN;
       b.OrderTime(OrderTimes::kOpenTime) = INT_MAX;
     }},
    {"zero point",
     [](ExactBlocks& b) {
       FillWith(b, 40);
       b.SymbolReal(SymbolReals::kPointSize) = 0.0;
     }},
    {"huge point",
     [](ExactBlocks& b) {
       FillWith(b, -40);
       b.SymbolReal(SymbolReals::kPointSize) = 1e300;
     }},
    {"NaN prices",
     [](ExactBlocks& b) {
       FillWith(b, 5);
       b.SymbolReal(SymbolReals::kCurrentPrice) = kNaN;
       b.OrderReal(OrderReals::kOpenPrice) = kNaN;
       for (int i = 0; i < b.rateCount; ++i) b.history.bar(i).low = kNaN;
     }},
};

const int kMethods[] = {0, 1, 3, 7, 8, 11, 12, 100, -1, INT_MIN, INT_MAX};

void RunEveryOperation(ExactBlocks& b) {
  Call call = b.MakeCall();
  UpdateChannel(call);
  for (int type : {0, 1, 2}) {
    b.orderType = type;
    b.Run(Mode::kEntrySignal);
  }
  for (int type : {0, 1, 2, 3, 4}) {
    b.orderType = type;
    b.Run(Mode::kPendingPrice);
  }
  for (int side : {0, 1, 2}) {
    b.OrderInt(OrderInts::kOrderSide) = side;
    for (int type : {0, 1, 2}) {
      b.orderType = type;
      b.Run(Mode::kExitLevel);
    }
  }
}

// The sweep: every profile, history length and method code, at exact sizes and with sentinels.
// Under the sanitizer build an access outside a block or an overflowing conversion ends the run.
TEST(Bounds, SweepStaysInsideTheBlocks) {
  for (int pad : {0, 2}) {
    for (const Profile& profile : kProfiles) {
      for (int count : {-3, 0, 1, 2, 3, 31}) {
        for (int method : kMethods) {
          for (int fixed : {0, 1}) {
            ExactBlocks b(count, pad);
            profile.apply(b);
            b.At(Plain::kExitMethod, 0) = method;
            for (int m = 0; m < Layout::kMethodTableSlots; ++m) {
              b.At(MethodTable::kMethodFixed, m) = fixed;
            }
            RunEveryOperation(b);
            EXPECT_TRUE(b.Intact())
                << profile.name << ", " << count << " bars, method " << method << ", pad " << pad;
          }
        }
      }
    }
  }
}

// A negative row index names a row before the tables. A call that would read such a row (any
// mode for symbolIndex, mode 3 for orderIndex) reports 5000, returns 0.0 and writes nothing else;
// modes 0 to 2 read no order row and run as usual whatever orderIndex holds. Whichever end of
// every table lies against its inaccessible page, no call reaches past it.
TEST(Bounds, NegativeRowIndicesReachNothingOutsideTheTables) {
  struct Case {
    int symbolIndex;
    int orderIndex;
    std::vector<int> modes;
    bool runs;
  } cases[] = {
      {-1, kOrder, {0, 1, 2, 3, 4, 12}, false}, {-2, 0, {0, 1, 2, 3}, false},
      {INT_MIN, kOrder, {0, 1, 2, 3}, false},   {kSymbol, -1, {3}, false},
      {kSymbol, INT_MIN, {3}, false},           {-1, -1, {3}, false},
      {kSymbol, -1, {0, 1, 2, 12}, true},       {kSymbol, INT_MIN, {0, 1, 2}, true},
  };
  const auto prepared = [](ExactBlocks& b) {
    kProfiles[0].apply(b);
    b.At(Plain::kExitMethod, 0) = 3;
    b.OrderInt(OrderInts::kOrderSide) = 1;
  };
  for (Guarded guarded : {Guarded::kAfter, Guarded::kBefore}) {
    for (const Case& c : cases) {
      for (int mode : c.modes) {
        SCOPED_TRACE("symbolIndex " + std::to_string(c.symbolIndex) + ", orderIndex " +
                     std::to_string(c.orderIndex) + ", mode " + std::to_string(mode) +
                     (guarded == Guarded::kAfter ? ", guard pages after" : ", guard pages before"));
        ExactBlocks b(40, 0, guarded);
        prepared(b);
        b.symbolIndex = c.symbolIndex;
        b.orderIndex = c.orderIndex;
        std::string expected = b.Bytes();
        const double result = b.Run(mode);
        if (!c.runs) {
          EXPECT_EQ(result, 0.0);
          EXPECT_EQ(b.settings[0], Status::kNoHistory);
          const int status = Status::kNoHistory;
          std::memcpy(&expected[0], &status, sizeof(status));  // settings[0] leads the bytes
          EXPECT_TRUE(b.Bytes() == expected) << "a table changed beyond the status";
          continue;
        }
        // As the same call with the order row of the tables.
        ExactBlocks twin(40, 0, guarded);
        prepared(twin);
        EXPECT_EQ(b.settings[0], Status::kOk);
        EXPECT_EQ(result, twin.Run(mode));
        for (int i = 0; i < Layout::kBandLevelCount; ++i)
          EXPECT_EQ(b.bandLevels[i], twin.bandLevels[i]);
        EXPECT_EQ(b.limitLevels[0], twin.limitLevels[0]);
        EXPECT_EQ(b.breakoutLevels[1], twin.breakoutLevels[1]);
      }
    }
  }
}

// Without a completed bar the channel, the signal and the bar-scanning methods give nothing; the
// guard bars around the history (lows of -1e9, highs of 1e9) would show in any result built from
// them.
TEST(Bounds, FewerThanTwoBarsReadNoBar) {
  for (int count : {-3, 0, 1}) {
    ExactBlocks b(count, 2);
    FillWith(b, 3);
    b.SymbolInt(SymbolInts::kDistanceScale) = kScale;
    b.SymbolInt(SymbolInts::kRegimeFlag) = 0;
    b.At(Plain::kAgeLevels, 0) = 0;
    b.At(Plain::kExitAddExtra, 0) = 0;
    b.At(Plain::kExitMaxPoints, 0) = 1000;
    b.SymbolReal(SymbolReals::kCurrentPrice) = 1.1;
    b.limitLevels[0] = b.limitLevels[1] = -7.0;
    b.breakoutLevels[0] = b.breakoutLevels[1] = -7.0;
    Call call = b.MakeCall();
    UpdateChannel(call);
    EXPECT_EQ(b.limitLevels[0], 0.0) << count;
    EXPECT_EQ(b.limitLevels[1], 0.0) << count;
    EXPECT_EQ(b.breakoutLevels[0], 0.0) << count;
    EXPECT_EQ(b.breakoutLevels[1], 0.0) << count;
    for (int type : {0, 1}) {
      b.orderType = type;
      EXPECT_EQ(b.Run(Mode::kEntrySignal), 0.0) << count;
      EXPECT_EQ(b.settings[0], Status::kShortHistory);
    }
    // Range and room methods (both sides): base 0, so the lower bound of 3 units decides.
    for (int method : {3, 8}) {
      for (int side : {0, 1}) {
        b.At(Plain::kExitMethod, 0) = method;
        b.OrderInt(OrderInts::kOrderSide) = side;
        b.orderType = 2;
        b.Run(Mode::kExitLevel);
        EXPECT_EQ(b.OrderInt(OrderInts::kExitPoints), 30)
            << count << " method " << method << " side " << side;
      }
    }
    EXPECT_TRUE(b.Intact());
  }
}

// Method codes without a slot in rows 43, 44 and 46 behave as method 0, whatever the positions
// past slot 11 hold: here they would make method 12 a 100-percent range method or a fixed one.
TEST(Bounds, MethodCodesWithoutASlotBehaveAsMethodZero) {
  auto distance = [](int method) {
    ExactBlocks b(40, 0);
    FillWith(b, 0);
    b.SymbolInt(SymbolInts::kDistanceScale) = kScale;
    b.SymbolInt(SymbolInts::kRegimeFlag) = 0;
    b.At(Plain::kExitAddExtra, 0) = 0;
    b.At(Plain::kExitMinPoints, 0) = 2;
    b.At(Plain::kExitMaxPoints, 0) = 1000;
    b.OrderInt(OrderInts::kFixedExitPoints) = 777;
    // Slot 12 of rows 43, 44, 46 would be slot 0 of rows 44, 45, 47.
    b.At(MethodTable::kMethodBars + 1, 0) = 20;
    b.At(MethodTable::kMethodPercent + 1, 0) = 100;
    b.At(MethodTable::kMethodFixed + 1, 0) = 1;
    // Slot 100 of rows 43, 44, 46 would be slot 4 of rows 51, 52, 54.
    b.At(51, 4) = 20;
    b.At(52, 4) = 100;
    b.At(54, 4) = 1;
    b.OrderInt(OrderInts::kOrderSide) = 0;
    b.At(Plain::kExitMethod, 0) = method;
    Call call = b.MakeCall();
    const int returned = ExitDistance(call);
    EXPECT_TRUE(b.Intact());
    EXPECT_EQ(returned, b.OrderInt(OrderInts::kExitPoints));
    return returned;
  };
  EXPECT_EQ(distance(0), 20);
  for (int method : {12, 13, 100, INT_MAX, -1, INT_MIN}) {
    EXPECT_EQ(distance(method), 20) << method;
  }
}

// The int arithmetic wraps as the host's 32-bit ints do.
int Wrap(std::int64_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); }

struct WrapCase {
  const char* name;
  std::function<void(ExactBlocks&)> setup;
  int exitPoints;
  int returned;
};

class HostIntTest : public testing::TestWithParam<WrapCase> {};

TEST_P(HostIntTest, ExitDistanceWraps) {
  const WrapCase& c = GetParam();
  ExactBlocks b(40, 0);
  FillWith(b, 0);
  b.SymbolInt(SymbolInts::kDistanceScale) = kScale;
  b.SymbolInt(SymbolInts::kRegimeFlag) = 0;
  b.At(Plain::kExitAddExtra, 0) = 0;
  b.At(Plain::kExitMaxPoints, 0) = 1000;
  b.At(Plain::kExitMethod, 0) = 1;
  b.At(MethodTable::kMethodFixed, 1) = 1;
  b.OrderInt(OrderInts::kFixedExitPoints) = 500;
  c.setup(b);
  Call call = b.MakeCall();
  EXPECT_EQ(ExitDistance(call), c.returned);
  EXPECT_EQ(b.OrderInt(OrderInts::kExitPoints), c.exitPoints);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, HostIntTest,
    testing::Values(
        // 100 * INT_MAX wraps to -100: lowerCount -1, a lower bound of -10 points.
        WrapCase{"LowerBoundWraps",
                 [](ExactBlocks& b) {
                   b.At(Plain::kExitMinPoints, 0) = INT_MAX;
                   b.OrderInt(OrderInts::kFixedExitPoints) = -50;
                 },
                 Wrap(Wrap(100LL * INT_MAX) / 100 * 10), Wrap(Wrap(100LL * INT_MAX) / 100 * 10)},
        // INT_MAX + 100 wraps to INT_MIN + 99.
        WrapCase{"AdjustWraps",
                 [](ExactBlocks& b) {
                   b.At(Plain::kExitMaxPoints, 0) = 1;
                   b.At(Plain::kExitMaxAdjust, 0) = INT_MAX;
                 },
                 Wrap(Wrap(INT_MAX + 100LL) / 100 * 10), Wrap(Wrap(INT_MAX + 100LL) / 100 * 10)},
        // Level-1 minutes INT_MAX times 60 wrap to -60: a new order has reached them.
        WrapCase{"AgeMinutesWrap",
                 [](ExactBlocks& b) {
                   b.At(Plain::kAgeLevels, 0) = 1;
                   b.SetReplicated(Replicated::kAgeMinutes1, INT_MAX);
                   b.SetReplicated(Replicated::kAgeDistance1, 3);
                 },
                 30, 30},
        // INT_MAX - (-1) wraps to INT_MIN: the order is not old enough for any level.
        WrapCase{"OrderAgeWraps",
                 [](ExactBlocks& b) {
                   b.At(Plain::kAgeLevels, 0) = 1;
                   b.SetReplicated(Replicated::kAgeMinutes1, 10);
                   b.SetReplicated(Replicated::kAgeDistance1, 3);
                   b.SymbolTime(SymbolTimes::kSymbolClock) = INT_MAX;
                   b.OrderTime(OrderTimes::kOpenTime) = -1;
                 },
                 500, 500},
        // 300000 units of 10000 points wrap to a negative cap.
        WrapCase{"LadderDistanceWraps",
                 [](ExactBlocks& b) {
                   b.SymbolInt(SymbolInts::kDistanceScale) = 10000;
                   b.At(Plain::kAgeLevels, 0) = 1;
                   b.SetReplicated(Replicated::kAgeDistance1, 300000);
                 },
                 Wrap(300000LL * 10000), Wrap(300000LL * 10000)},
        // INT_MIN - 1 wraps to INT_MAX: the regime is old enough for level 1.
        WrapCase{"RegimeAgeWraps",
                 [](ExactBlocks& b) {
                   b.SymbolInt(SymbolInts::kRegimeFlag) = 1;
                   b.At(Plain::kRegimeLevels, 0) = 1;
                   b.SetReplicated(Replicated::kRegimeMinutes1, 10);
                   b.SetReplicated(Replicated::kRegimeDistance1, 5);
                   b.SymbolTime(SymbolTimes::kRegimeStart) = 1;
                   b.SymbolTime(SymbolTimes::kRegimeClock) = INT_MIN;
                 },
                 50, 50},
        // The extra points wrap past INT_MAX; exitPoints keeps the bounded distance.
        WrapCase{"ExtraPointsWrap",
                 [](ExactBlocks& b) {
                   b.SymbolInt(SymbolInts::kDistanceScale) = 100;
                   b.At(Plain::kExitMaxPoints, 0) = 21474836;
                   b.OrderInt(OrderInts::kFixedExitPoints) = 2147483600;
                   b.At(Plain::kExitAddExtra, 0) = 1;
                   b.SymbolInt(SymbolInts::kExitExtraPoints) = 100;
                 },
                 2147483600, Wrap(2147483600LL + 100)}),
    [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

// The regime-age threshold of the alternate channel wraps too: INT_MAX minutes are -60 seconds, so
// a regime that has just begun already takes the alternate bars.
TEST(Bounds, AlternateChannelMinutesWrap) {
  ExactBlocks b(40, 0);
  FillWith(b, 0);
  b.SymbolInt(SymbolInts::kDistanceScale) = kScale;
  b.At(Plain::kBreakoutBars, 0) = 1;
  b.At(Plain::kBreakoutBarsAlt, 0) = 30;
  b.At(Plain::kBreakoutAltMinutes, 0) = INT_MAX;
  b.SymbolTime(SymbolTimes::kRegimeStart) = 1000;
  b.SymbolTime(SymbolTimes::kRegimeClock) = 1000;
  Call call = b.MakeCall();
  UpdateChannel(call);
  // Bars of the history run from 1.1000 to 1.1060 in a cycle of seven; shift 1 alone tops at
  // 1.1045 + 0.0005, thirty bars reach 1.1060 + 0.0005.
  EXPECT_NEAR(b.breakoutLevels[0], 1.1065, 1e-12);
  EXPECT_NEAR(b.breakoutLevels[1], 1.0995, 1e-12);
}

}  // namespace
}  // namespace EngineTest
