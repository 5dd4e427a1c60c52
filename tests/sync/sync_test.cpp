// VrSync and VrSyncRates: what the caller's buffer, its sync block, the engine's work blocks and
// its level arrays hold after each kind of chart change, and clear answers for bad arguments. Every
// block is of exact size with guard bytes on both sides, checked after every test.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "api.h"
#include "caller/caller_blocks.h"
#include "engine/layout.h"
#include "support.h"

namespace SyncTest {
namespace {

using namespace Sync;
using Engine::Layout::kBandLevelCount;
using Engine::Layout::kBreakoutLevelCount;
using Engine::Layout::kEngineStateSize;
using Engine::Layout::kLimitLevelCount;
using Engine::Layout::kLineBlockSize;
using Engine::Layout::kRsiLevelCount;

constexpr double kLineValue = 7.25;  // what the work blocks and the levels hold before a call
using Markers = std::array<int, kEngineStateSize>;
constexpr Markers kMarkers = {150, 197, 0, 3};

// One caller of the protocol: its buffer, sync block and work blocks, exactly sized and guarded.
class TestCaller {
 public:
  explicit TestCaller(bool mql) : m_mql(mql) { SetWork({0, 0, 0, 0}); }

  // One call on a chart that shows `chart` (every bar, oldest first), of which the caller copied
  // the newest `fresh`.
  int Tick(const std::vector<RateInfo>& chart, int fresh, const char* symbol = "EURUSD",
           int period = 60) {
    return Call(chart.data() + chart.size() - fresh, fresh, static_cast<int>(chart.size()),
                chart.front().time, symbol, period);
  }

  int Call(const RateInfo* fresh, int freshCount, int chartBars, int oldestTime,
           const char* symbol = "EURUSD", int period = 60) {
    const Api& api = Exports();
    if (m_mql) {
      const std::vector<MqlRates> bars = ChartOf<MqlRates>(fresh, freshCount);
      return api.sync(m_block.data(), m_rates->data(), Capacity(), bars.data(), freshCount,
                      chartBars, oldestTime, symbol, period, m_limit.data(), m_breakout.data(),
                      m_band.data(), m_rsiLevels.data(), m_rsi.data(), m_rsiLoss.data(),
                      m_rsiGain.data(), m_line.data(), m_state.data());
    }
    return api.syncRates(m_block.data(), m_rates->data(), Capacity(), fresh, freshCount, chartBars,
                         oldestTime, symbol, period, m_limit.data(), m_breakout.data(),
                         m_band.data(), m_rsiLevels.data(), m_rsi.data(), m_rsiLoss.data(),
                         m_rsiGain.data(), m_line.data(), m_state.data());
  }

  // A tick as the include runs it: two fresh bars, then whatever the answers ask for. Returns the
  // answers in order.
  std::vector<int> Follow(const std::vector<RateInfo>& chart, const char* symbol = "EURUSD",
                          int period = 60) {
    std::vector<int> answers;
    m_firstWanted = -1;
    int fresh = Sync::Caller::kFreshBars;
    for (int attempt = 0; attempt < Sync::Caller::kAttempts; ++attempt) {
      fresh = std::min(fresh, static_cast<int>(chart.size()));
      const int answer = Tick(chart, fresh, symbol, period);
      answers.push_back(answer);
      if (m_firstWanted < 0) m_firstWanted = m_block[Block::kWanted];
      if (answer == Result::kNeedBars) {
        fresh = m_block[Block::kWanted];
      } else if (answer == Result::kNeedRoom) {
        Grow(m_block[Block::kWanted]);
      } else {
        break;
      }
    }
    return answers;
  }

  // A new buffer of exactly `capacity` records holding what the old one held, as ArrayResize does.
  void Grow(int capacity) {
    auto grown = std::make_unique<Guarded<RateInfo>>(static_cast<std::size_t>(capacity));
    const int keep = std::min(capacity, Capacity());
    if (keep > 0) std::copy_n(m_rates->data(), keep, grown->data());
    EXPECT_TRUE(m_rates->GuardsIntact());
    m_rates = std::move(grown);
  }

  // The work blocks and the levels as a caller leaves them between ticks: markers and some values.
  void SetWork(const Markers& markers) {
    std::copy(markers.begin(), markers.end(), m_state.data());
    for (Guarded<double>* b : Doubles()) std::fill_n(b->data(), b->size(), kLineValue);
  }
  Markers MarkersNow() {
    Markers m;
    std::copy_n(m_state.data(), kEngineStateSize, m.begin());
    return m;
  }
  // Every value of the four line blocks and the four level arrays equals `value`.
  bool LinesAre(double value) {
    for (Guarded<double>* b : Doubles()) {
      for (std::size_t i = 0; i < b->size(); ++i) {
        if ((*b)[i] != value) return false;
      }
    }
    return true;
  }

  int At(int position) { return m_block[position]; }
  int FirstWanted() const { return m_firstWanted; }
  int& BlockRef(int position) { return m_block[position]; }
  int Capacity() const { return static_cast<int>(m_rates->size()); }
  const RateInfo* Rates() { return m_rates->data(); }

  // The buffer holds exactly these bars, byte for byte.
  ::testing::AssertionResult Holds(const std::vector<RateInfo>& bars) {
    if (At(Block::kCount) != static_cast<int>(bars.size())) {
      return ::testing::AssertionFailure()
             << "count " << At(Block::kCount) << ", chart " << bars.size();
    }
    for (std::size_t i = 0; i < bars.size(); ++i) {
      if (!SameBytes(&m_rates->data()[i], &bars[i], sizeof(RateInfo))) {
        return ::testing::AssertionFailure() << "bar " << i << " differs";
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Everything the caller owns, as bytes: a call that must change nothing leaves it equal.
  std::vector<unsigned char> Snapshot(bool withBlock = true) {
    std::vector<unsigned char> out;
    const auto add = [&out](const void* p, std::size_t n) {
      const unsigned char* b = static_cast<const unsigned char*>(p);
      out.insert(out.end(), b, b + n);
    };
    if (withBlock) add(m_block.data(), sizeof(int) * Block::kSize);
    if (Capacity() > 0) add(m_rates->data(), sizeof(RateInfo) * Capacity());
    for (Guarded<double>* b : Doubles()) add(b->data(), sizeof(double) * b->size());
    add(m_state.data(), sizeof(int) * kEngineStateSize);
    return out;
  }

  bool GuardsIntact() {
    for (Guarded<double>* b : Doubles()) {
      if (!b->GuardsIntact()) return false;
    }
    return m_block.GuardsIntact() && m_rates->GuardsIntact() && m_state.GuardsIntact();
  }

  // The blocks themselves, for the argument checks.
  int* block() { return m_block.data(); }
  RateInfo* rates() { return m_rates->data(); }
  double* limit() { return m_limit.data(); }
  double* breakout() { return m_breakout.data(); }
  double* band() { return m_band.data(); }
  double* rsiLevels() { return m_rsiLevels.data(); }
  double* rsi() { return m_rsi.data(); }
  double* rsiLoss() { return m_rsiLoss.data(); }
  double* rsiGain() { return m_rsiGain.data(); }
  double* line() { return m_line.data(); }
  int* state() { return m_state.data(); }
  bool Mql() const { return m_mql; }

 private:
  std::vector<Guarded<double>*> Doubles() {
    return {&m_limit, &m_breakout, &m_band, &m_rsiLevels, &m_rsi, &m_rsiLoss, &m_rsiGain, &m_line};
  }

  bool m_mql;
  int m_firstWanted = -1;
  Guarded<int> m_block{Block::kSize};
  std::unique_ptr<Guarded<RateInfo>> m_rates = std::make_unique<Guarded<RateInfo>>(0);
  Guarded<double> m_limit{kLimitLevelCount}, m_breakout{kBreakoutLevelCount},
      m_band{kBandLevelCount}, m_rsiLevels{kRsiLevelCount};
  Guarded<double> m_rsi{kLineBlockSize}, m_rsiLoss{kLineBlockSize}, m_rsiGain{kLineBlockSize},
      m_line{kLineBlockSize};
  Guarded<int> m_state{kEngineStateSize};
};

std::vector<RateInfo> Slice(const std::vector<RateInfo>& h, int first, int last) {
  return {h.begin() + first, h.begin() + last};
}

const std::vector<RateInfo>& History() {
  static const std::vector<RateInfo> h = MakeHistory(500, 7);
  return h;
}

// The caller first follows `before` (its buffer exactly as long as the longer of the two charts,
// its work blocks as the engine left them); then the chart changes to `after`.
struct Change {
  const char* name;
  std::function<std::vector<RateInfo>()> before, after;
  std::vector<int> answers;  // to the calls of the include's loop on the tick after the change
  int wanted;                // what the first answer asks for (0 when it is kInStep)
  int appended, dropped;
  bool restarted;
  Markers markers;  // after the change (zeroed work and levels when restarted)
};

std::vector<RateInfo> First200() { return Slice(History(), 0, 200); }

const std::vector<int> kInStep = {Result::kInStep};
const std::vector<int> kAfterMoreBars = {Result::kNeedBars, Result::kInStep};
const Markers kZeroed = {0, 0, 0, 0};

const Change kChanges[] = {
    {"SameBarNewPrice", First200,
     [] {
       std::vector<RateInfo> c = First200();
       // A tick that lifts the close of the forming bar, and its high with it.
       const double close = c.back().close + 0.0004;
       const double high = c.back().high;
       c.back().close = close;
       c.back().high = std::max(high, close);
       return c;
     },
     kInStep, 0, 0, 0, false, kMarkers},
    {"OneNewBar", First200, [] { return Slice(History(), 0, 201); }, kInStep, 0, 1, 0, false,
     kMarkers},
    {"FiveNewBars", First200, [] { return Slice(History(), 0, 205); }, kAfterMoreBars, 6, 5, 0,
     false, kMarkers},
    {"WindowSlidByOne",
     First200,
     [] { return Slice(History(), 1, 201); },
     kInStep,
     0,
     1,
     1,
     false,
     {149, 196, 0, 2}},
    {"WindowSlidByFive",
     First200,
     [] { return Slice(History(), 5, 205); },
     kAfterMoreBars,
     6,
     5,
     5,
     false,
     {145, 192, 0, 0}},
    {"WindowSlidPastTheMarkers",
     First200,
     [] { return Slice(History(), 160, 360); },
     kAfterMoreBars,
     161,
     160,
     160,
     false,
     {0, 37, 0, 0}},
    {"WindowSlidPastEveryHeldBar", First200, [] { return Slice(History(), 250, 450); },
     kAfterMoreBars, 200, 200, 0, true, kZeroed},
    {"NewestTimesChanged", First200,
     [] {
       std::vector<RateInfo> c = First200();
       c[198].time += 1800;
       c[199].time += 1800;
       return c;
     },
     kAfterMoreBars, 200, 200, 0, true, kZeroed},
    {"ShorterHistory", First200, [] { return Slice(History(), 0, 190); }, kAfterMoreBars, 190, 190,
     0, true, kZeroed},
    {"OlderBarsLoaded", [] { return Slice(History(), 50, 200); }, First200, kAfterMoreBars, 200,
     200, 0, true, kZeroed},
    {"GapFilledBetweenHeldBars",
     [] {
       std::vector<RateInfo> held = Slice(History(), 0, 100);
       const std::vector<RateInfo> rest = Slice(History(), 105, 205);
       held.insert(held.end(), rest.begin(), rest.end());
       return held;
     },
     [] { return Slice(History(), 0, 205); }, kAfterMoreBars, 205, 205, 0, true, kZeroed},
};

class ChartChange : public ::testing::TestWithParam<std::tuple<Change, bool>> {};

TEST_P(ChartChange, BufferBlockAndMarkersFollowTheChart) {
  const Change& change = std::get<0>(GetParam());
  TestCaller caller(std::get<1>(GetParam()));
  const std::vector<RateInfo> before = change.before();
  const std::vector<RateInfo> after = change.after();
  caller.Grow(static_cast<int>(std::max(before.size(), after.size())));
  ASSERT_EQ(caller.Follow(before), kAfterMoreBars);
  ASSERT_TRUE(caller.Holds(before));
  caller.SetWork(kMarkers);
  caller.BlockRef(Block::kError) = 4066;  // the caller's own: VrSync leaves it alone

  EXPECT_EQ(caller.Follow(after), change.answers);
  EXPECT_EQ(caller.At(Block::kError), 4066);
  EXPECT_EQ(caller.FirstWanted(), change.wanted);
  EXPECT_TRUE(caller.Holds(after));
  EXPECT_EQ(caller.At(Block::kAppended), change.appended);
  EXPECT_EQ(caller.At(Block::kDropped), change.dropped);
  EXPECT_EQ(caller.At(Block::kRestarted), change.restarted ? 1 : 0);
  EXPECT_EQ(caller.At(Block::kRestarts), change.restarted ? 2 : 1);
  EXPECT_EQ(caller.MarkersNow(), change.markers);
  // A history loaded again starts from zeroed work and levels; a followed one keeps its values.
  EXPECT_TRUE(caller.LinesAre(change.restarted ? 0.0 : kLineValue));
  // The bars to replay: all after a restart, else the newest bar held before and the new ones.
  const int count = static_cast<int>(after.size());
  EXPECT_EQ(caller.At(Block::kReplayFrom), change.restarted ? 0 : count - change.appended - 1);
  EXPECT_TRUE(caller.GuardsIntact());
}

std::string ChangeName(const ::testing::TestParamInfo<std::tuple<Change, bool>>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) ? "_MqlRates" : "_RateInfo");
}

INSTANTIATE_TEST_SUITE_P(Protocol, ChartChange,
                         ::testing::Combine(::testing::ValuesIn(kChanges), ::testing::Bool()),
                         ChangeName);

class Kinds : public ::testing::TestWithParam<bool> {};

TEST_P(Kinds, AZeroedBlockAndAnEmptyBufferLoadTheChartInThreeCalls) {
  TestCaller caller(GetParam());
  caller.SetWork(kMarkers);
  const std::vector<RateInfo> chart = Slice(History(), 0, 300);
  EXPECT_EQ(caller.Follow(chart),
            (std::vector<int>{Result::kNeedRoom, Result::kNeedBars, Result::kInStep}));
  EXPECT_EQ(caller.Capacity(), 300);
  EXPECT_TRUE(caller.Holds(chart));
  EXPECT_EQ(caller.At(Block::kRestarted), 1);
  EXPECT_EQ(caller.At(Block::kReplayFrom), 0);
  EXPECT_EQ(caller.MarkersNow(), (Markers{0, 0, 0, 0}));
  EXPECT_TRUE(caller.LinesAre(0.0));
  EXPECT_TRUE(caller.GuardsIntact());
}

TEST_P(Kinds, ANewSymbolOrTimeframeStartsAFreshHistory) {
  struct Rename {
    const char* symbol;
    int period;
    bool restarts;
  };
  for (const Rename& r :
       {Rename{"EURUSD", 60, false}, Rename{"GBPUSD", 60, true}, Rename{"EURUSD", 240, true},
        Rename{"EURUSD.x", 60, true}, Rename{"", 60, true}}) {
    SCOPED_TRACE(std::string(r.symbol) + " " + std::to_string(r.period));
    TestCaller caller(GetParam());
    const std::vector<RateInfo> chart = Slice(History(), 0, 200);
    caller.Grow(200);
    caller.Follow(chart);
    caller.SetWork(kMarkers);
    // The same bars under another name (as a chart switched to a symbol with the same times).
    const std::vector<int> answers = caller.Follow(chart, r.symbol, r.period);
    if (r.restarts) {
      EXPECT_EQ(answers, (std::vector<int>{Result::kNeedBars, Result::kInStep}));
      EXPECT_EQ(caller.MarkersNow(), (Markers{0, 0, 0, 0}));
      EXPECT_TRUE(caller.LinesAre(0.0));
    } else {
      EXPECT_EQ(answers, (std::vector<int>{Result::kInStep}));
      EXPECT_EQ(caller.MarkersNow(), kMarkers);
    }
    EXPECT_EQ(caller.At(Block::kRestarted), r.restarts ? 1 : 0);
    EXPECT_TRUE(caller.Holds(chart));
    EXPECT_TRUE(caller.GuardsIntact());
  }
}

TEST_P(Kinds, TheRestartCounterWrapsLikeTheHostsInts) {
  // The block is the caller's: a counter left at the largest int wraps instead of overflowing.
  TestCaller caller(GetParam());
  const std::vector<RateInfo> chart = Slice(History(), 0, 200);
  caller.Grow(200);
  caller.Follow(chart);
  caller.BlockRef(Block::kRestarts) = std::numeric_limits<int>::max();
  caller.Follow(chart, "GBPUSD", 60);
  EXPECT_EQ(caller.At(Block::kRestarted), 1);
  EXPECT_EQ(caller.At(Block::kRestarts), std::numeric_limits<int>::min());
}

TEST_P(Kinds, TooLittleRoomAsksForRoomAndChangesNothingElse) {
  TestCaller caller(GetParam());
  caller.Grow(200);
  caller.Follow(First200());
  caller.SetWork(kMarkers);
  const std::vector<unsigned char> memory = caller.Snapshot(false);
  EXPECT_EQ(caller.Tick(Slice(History(), 0, 201), 2), Result::kNeedRoom);
  EXPECT_EQ(caller.At(Block::kWanted), 201);
  EXPECT_EQ(caller.At(Block::kCount), 200);
  EXPECT_TRUE(caller.Snapshot(false) == memory);
  EXPECT_TRUE(caller.GuardsIntact());
}

// The longest exchange: new bars that do not reach the held ones, then a history that must be
// loaded again (a gap filled) into a buffer too short for it.
TEST_P(Kinds, NewBarsAndAFilledGapTakeFourCalls) {
  TestCaller caller(GetParam());
  std::vector<RateInfo> held = Slice(History(), 0, 100);
  const std::vector<RateInfo> rest = Slice(History(), 105, 205);
  held.insert(held.end(), rest.begin(), rest.end());
  caller.Grow(200);
  ASSERT_EQ(caller.Follow(held).back(), Result::kInStep);
  const std::vector<RateInfo> chart = Slice(History(), 0, 210);
  EXPECT_EQ(caller.Follow(chart), (std::vector<int>{Result::kNeedBars, Result::kNeedRoom,
                                                    Result::kNeedBars, Result::kInStep}));
  EXPECT_TRUE(caller.Holds(chart));
  EXPECT_EQ(caller.At(Block::kRestarted), 1);
  EXPECT_TRUE(caller.GuardsIntact());
}

// CopyRates may give fewer bars than asked while the terminal loads its history: the answer asks
// for the same bars again and changes nothing else.
TEST_P(Kinds, FewerFreshBarsThanAskedAreAskedForAgain) {
  TestCaller caller(GetParam());
  caller.Grow(210);
  caller.Follow(First200());
  caller.SetWork(kMarkers);
  const std::vector<RateInfo> chart = Slice(History(), 0, 205);
  ASSERT_EQ(caller.Tick(chart, 2), Result::kNeedBars);
  ASSERT_EQ(caller.At(Block::kWanted), 6);
  const std::vector<unsigned char> before = caller.Snapshot();
  EXPECT_EQ(caller.Tick(chart, 4), Result::kNeedBars);
  EXPECT_TRUE(caller.Snapshot() == before);
  EXPECT_EQ(caller.Tick(chart, 6), Result::kInStep);
  EXPECT_TRUE(caller.Holds(chart));
  EXPECT_TRUE(caller.GuardsIntact());
}

// A new chart that does not fit: the block already names it (its period and symbol, held, no bars
// and nothing appended, dropped or restarted) while the buffer, the work blocks and the levels are
// left as they were until the call that loads it.
TEST_P(Kinds, ANewChartAsksForRoomBeforeItWritesAnythingButTheBlock) {
  TestCaller caller(GetParam());
  caller.Grow(200);
  caller.Follow(First200());
  caller.SetWork(kMarkers);
  const std::vector<unsigned char> memory = caller.Snapshot(false);
  const std::vector<RateInfo> chart = Slice(History(), 0, 250);
  ASSERT_EQ(caller.Tick(chart, 2, "GBPUSD", 240), Result::kNeedRoom);
  EXPECT_EQ(caller.At(Block::kWanted), 250);
  EXPECT_EQ(caller.At(Block::kCount), 0);
  EXPECT_EQ(caller.At(Block::kPeriod), 240);
  EXPECT_EQ(caller.At(Block::kHeld), 1);
  EXPECT_EQ(caller.At(Block::kAppended), 0);
  EXPECT_EQ(caller.At(Block::kDropped), 0);
  EXPECT_EQ(caller.At(Block::kRestarted), 0);
  EXPECT_EQ(caller.At(Block::kRestarts), 1);
  EXPECT_TRUE(caller.Snapshot(false) == memory);
  TestCaller other(GetParam());
  other.Grow(2);
  other.Tick(chart, 2, "GBPUSD", 240);
  EXPECT_EQ(caller.At(Block::kSymbolHashLow), other.At(Block::kSymbolHashLow));
  EXPECT_EQ(caller.At(Block::kSymbolHashHigh), other.At(Block::kSymbolHashHigh));
  EXPECT_TRUE(caller.GuardsIntact());
}

TEST_P(Kinds, ABlockThatClaimsMoreBarsThanTheBufferHoldsStartsOver) {
  TestCaller caller(GetParam());
  caller.Grow(200);
  const std::vector<RateInfo> chart = Slice(History(), 0, 200);
  caller.Follow(chart);
  caller.BlockRef(Block::kCount) = 100000;  // a buffer the caller shrank, or a stray write
  EXPECT_EQ(caller.Follow(chart), (std::vector<int>{Result::kNeedBars, Result::kInStep}));
  EXPECT_TRUE(caller.Holds(chart));
  EXPECT_EQ(caller.At(Block::kRestarted), 1);
  EXPECT_TRUE(caller.GuardsIntact());
}

TEST_P(Kinds, TheChartsBarsArriveAsTheEngineReadsThem) {
  TestCaller caller(GetParam());
  caller.Grow(3);
  const std::vector<RateInfo> chart = {{kFirstTime, 1.1, 1.0, 1.3, 1.2, 41.0},
                                       {kFirstTime + kHour, 1.2, 1.15, 1.25, 1.22, 7.0},
                                       {kFirstTime + 2 * kHour, 1.22, 1.21, 1.24, 1.23, 3.0}};
  ASSERT_EQ(caller.Tick(chart, 3), Result::kInStep);
  // Open, low, high, close and the tick volume land in RateInfo's own order (low before high),
  // whatever order the chart's record has; spread and real volume are not taken.
  // (Fields are copied out first: the records are packed.)
  const auto fields = [](const RateInfo& r) {
    return std::vector<double>{double(r.time), r.open, r.low, r.high, r.close, r.volume};
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fields(caller.Rates()[i]), fields(chart[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Protocol, Kinds, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "MqlRates" : "RateInfo";
                         });

// The arguments of one call, each of which a bad call spoils.
struct Args {
  std::vector<RateInfo> fresh;
  bool nullFresh = false;
  int freshCount, chartBars, oldestTime, capacity;
  int* block;
  RateInfo* rates;
  double* limit;
  double* rsiLevels;
  double* line;
  int* state;
  const char* symbol = "EURUSD";
};

// Arguments that a call must refuse with a clear answer, changing nothing at all.
struct BadCall {
  const char* name;
  int expected;
  void (*spoil)(Args&);
};

const BadCall kBadCalls[] = {
    {"NullBlock", Result::kBadArgument, [](Args& a) { a.block = nullptr; }},
    {"NullBufferWithRoom", Result::kBadArgument, [](Args& a) { a.rates = nullptr; }},
    {"NegativeCapacity", Result::kBadArgument, [](Args& a) { a.capacity = -1; }},
    {"NullFreshBars", Result::kBadArgument, [](Args& a) { a.nullFresh = true; }},
    {"NoFreshBars", Result::kBadArgument, [](Args& a) { a.freshCount = 0; }},
    {"NegativeFreshCount", Result::kBadArgument, [](Args& a) { a.freshCount = -3; }},
    {"NoChartBars", Result::kBadArgument, [](Args& a) { a.chartBars = 0; }},
    {"NegativeChartBars", Result::kBadArgument, [](Args& a) { a.chartBars = -200; }},
    {"NullLineBlock", Result::kBadArgument, [](Args& a) { a.line = nullptr; }},
    {"NullLimitLevels", Result::kBadArgument, [](Args& a) { a.limit = nullptr; }},
    {"NullRsiLevels", Result::kBadArgument, [](Args& a) { a.rsiLevels = nullptr; }},
    {"NullSymbol", Result::kBadArgument, [](Args& a) { a.symbol = nullptr; }},
    {"NullEngineState", Result::kBadArgument, [](Args& a) { a.state = nullptr; }},
    {"FreshBarsOutOfOrder", Result::kBadBars,
     [](Args& a) { std::swap(a.fresh[0].time, a.fresh[1].time); }},
    {"FreshBarsWithOneTime", Result::kBadBars, [](Args& a) { a.fresh[1].time = a.fresh[0].time; }},
    {"FewerChartBarsThanFresh", Result::kBadChart, [](Args& a) { a.chartBars = 1; }},
    {"OldestBarAfterTheFreshOnes", Result::kBadChart,
     [](Args& a) { a.oldestTime = a.fresh[1].time; }},
    {"WholeChartCopiedButOldestTimeDiffers", Result::kBadChart,
     [](Args& a) {
       a.chartBars = 2;
       a.oldestTime = a.fresh[0].time - kHour;
     }},
};

class BadArguments : public ::testing::TestWithParam<std::tuple<BadCall, bool>> {};

TEST_P(BadArguments, AreRefusedAndNothingIsWritten) {
  const BadCall& bad = std::get<0>(GetParam());
  TestCaller caller(std::get<1>(GetParam()));
  caller.Grow(201);
  caller.Follow(First200());
  caller.SetWork(kMarkers);
  const std::vector<unsigned char> before = caller.Snapshot();

  // A good call (one new bar) made bad in one argument.
  Args a{Slice(History(), 199, 201),
         false,
         2,
         201,
         History()[0].time,
         caller.Capacity(),
         caller.block(),
         caller.rates(),
         caller.limit(),
         caller.rsiLevels(),
         caller.line(),
         caller.state()};
  bad.spoil(a);
  const Api& api = Exports();
  const std::vector<MqlRates> mql = ChartOf<MqlRates>(a.fresh.data(), 2);
  const int answer =
      caller.Mql()
          ? api.sync(a.block, a.rates, a.capacity, a.nullFresh ? nullptr : mql.data(), a.freshCount,
                     a.chartBars, a.oldestTime, a.symbol, 60, a.limit, caller.breakout(),
                     caller.band(), a.rsiLevels, caller.rsi(), caller.rsiLoss(), caller.rsiGain(),
                     a.line, a.state)
          : api.syncRates(a.block, a.rates, a.capacity, a.nullFresh ? nullptr : a.fresh.data(),
                          a.freshCount, a.chartBars, a.oldestTime, a.symbol, 60, a.limit,
                          caller.breakout(), caller.band(), a.rsiLevels, caller.rsi(),
                          caller.rsiLoss(), caller.rsiGain(), a.line, a.state);
  EXPECT_EQ(answer, bad.expected);
  EXPECT_TRUE(caller.Snapshot() == before);
  EXPECT_TRUE(caller.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Protocol, BadArguments,
                         ::testing::Combine(::testing::ValuesIn(kBadCalls), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<BadCall, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_MqlRates" : "_RateInfo");
                         });

TEST(MqlRatesTimes, BeyondThe32BitRecordAreRefused) {
  TestCaller caller(true);
  caller.Grow(2);
  const std::vector<unsigned char> before = caller.Snapshot();
  std::vector<MqlRates> fresh = ChartOf<MqlRates>(History().data(), 2);
  fresh[1].time = std::int64_t{1} << 32;  // 2106: a datetime that RateInfo cannot hold
  const Api& api = Exports();
  EXPECT_EQ(api.sync(caller.block(), caller.rates(), 2, fresh.data(), 2, 2,
                     static_cast<int>(fresh[0].time), "EURUSD", 60, caller.limit(),
                     caller.breakout(), caller.band(), caller.rsiLevels(), caller.rsi(),
                     caller.rsiLoss(), caller.rsiGain(), caller.line(), caller.state()),
            Result::kBadBars);
  EXPECT_TRUE(caller.Snapshot() == before);
  EXPECT_TRUE(caller.GuardsIntact());
}

// VrSmallestChart: the largest of what each line, RSI line and scan that is on asks for (every copy
// of a replicated setting counted), and 30 bars for a full history.
TEST(SmallestChart, TakesWhatTheLinesAndScansThatAreOnNeed) {
  using namespace Engine;
  constexpr int kSymbol = 2;
  const struct {
    const char* name;
    void (*settings)(CallerBlocks&);
    int barsPerTick;
    int bars;
  } cases[] = {
      {"nothing on: line 1's default 8 bars, below a full history", [](CallerBlocks&) {}, 1, 30},
      {"line 1's default period smoothed",
       [](CallerBlocks& b) { b.SetReplicated(Replicated::kLine1Method, Method::kSmoothed); }, 30,
       8 + 30 + 4},
      {"the largest copy of a replicated period",
       [](CallerBlocks& b) { b.Setting(Replicated::kLine0Period, Layout::kLastCopySlot) = 80; }, 1,
       81},
      {"a method code without a meaning",
       [](CallerBlocks& b) {
         b.SetReplicated(Replicated::kLine0Period, 10);
         b.SetReplicated(Replicated::kLine0Method, 7);
       },
       40, 42},
      {"a negative period: line 0 off",
       [](CallerBlocks& b) {
         b.SetReplicated(Replicated::kLine0Period, -90);
         b.SetReplicated(Replicated::kLine0Method, Method::kSmoothed);
       },
       1, 30},
      {"an RSI line without a threshold is off",
       [](CallerBlocks& b) { b.SetReplicated(Replicated::kRsi1Period, 50); }, 1, 30},
      {"an RSI line",
       [](CallerBlocks& b) {
         b.SetReplicated(Replicated::kRsi1Period, 50);
         b.SetPlain(Plain::kRsi1Threshold, 30);
       },
       1, 54},
      {"the alternate breakout channel without a regime",
       [](CallerBlocks& b) { b.SetPlain(Plain::kBreakoutBarsAlt, 90); }, 1, 30},
      {"the alternate breakout channel under a regime",
       [](CallerBlocks& b) {
         b.SetPlain(Plain::kBreakoutBarsAlt, 90);
         b.SymbolInt(kSymbol, SymbolInts::kRegimeFlag) = 1;
       },
       1, 91},
      {"the exit method's scan",
       [](CallerBlocks& b) {
         b.SetPlain(Plain::kExitMethod, 3);
         b.Setting(MethodTable::kMethodBars, 3) = 120;
       },
       1, 121},
      {"an exit method that takes the order's own distance",
       [](CallerBlocks& b) {
         b.SetPlain(Plain::kExitMethod, 3);
         b.Setting(MethodTable::kMethodBars, 3) = 120;
         b.Setting(MethodTable::kMethodFixed, 3) = 1;
       },
       1, 30},
      {"a period near the largest int",
       [](CallerBlocks& b) {
         b.SetReplicated(Replicated::kLine0Period, std::numeric_limits<int>::max() - 2);
         b.SetReplicated(Replicated::kLine0Method, Method::kSmoothed);
       },
       100, std::numeric_limits<int>::max()},
  };
  for (const auto& c : cases) {
    BlockStorage storage(kSymbol + 1, 1);
    c.settings(storage.Blocks());
    EXPECT_EQ(Exports().smallestChart(storage.settings.data(), storage.symbolInts.data(), kSymbol,
                                      c.barsPerTick),
              c.bars)
        << c.name;
  }
  BlockStorage storage(1, 1);
  const int* settings = storage.settings.data();
  const int* symbols = storage.symbolInts.data();
  const auto smallest = Exports().smallestChart;
  EXPECT_EQ(smallest(nullptr, symbols, 0, 1), Result::kBadArgument);
  EXPECT_EQ(smallest(settings, nullptr, 0, 1), Result::kBadArgument);
  EXPECT_EQ(smallest(settings, symbols, -1, 1), Result::kBadArgument);
  EXPECT_EQ(smallest(settings, symbols, 0, 0), Result::kBadArgument);
}

}  // namespace
}  // namespace SyncTest
