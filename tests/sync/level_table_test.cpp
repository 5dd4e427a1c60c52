// VrReplay: a row of the level table per bar, as the engine had its levels when that bar was the
// newest one; in chunks or tick by tick after VrSync the same table as in one call; clear answers
// for bad arguments and never a row beyond the table. The rule that tells a mode-2 answer that is
// a price.

#include "engine/level_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "api.h"
#include "caller/caller_blocks.h"
#include "engine/layout.h"
#include "support.h"
#include "sync/follower.h"

namespace SyncTest {
namespace {

using namespace Engine;
using Column::kCount;

constexpr int kBars = 500;

const std::vector<RateInfo>& History() {
  static const std::vector<RateInfo> h = MakeHistory(kBars, 31);
  return h;
}

// Replays bars [first, last) of `rates` into `table` (rows from `first`); returns the answer.
int Replay(CallerBlocks& b, const RateInfo* rates, int rateCount, int first, double* table,
           int rows) {
  return Exports().replay(b.settings, b.limitLevels, b.breakoutLevels, b.bandLevels, b.rsiLevels,
                          b.rsiBuffers, b.rsiLossBuffers, b.rsiGainBuffers, b.lineBuffers,
                          b.engineState, b.symbolInts, b.symbolReals, b.symbolTimes, rates,
                          rateCount, 0, first, table, rows);
}

std::vector<double> WholeTable(int method, const std::vector<RateInfo>& rates) {
  BlockStorage storage(1, 2);
  ApplySettings(storage.Blocks(), method);
  const int count = static_cast<int>(rates.size());
  std::vector<double> table(static_cast<std::size_t>(count) * kCount, -1.0);
  EXPECT_EQ(Replay(storage.Blocks(), rates.data(), count, 0, table.data(), count), count);
  return table;
}

TEST(Replay, EachRowHoldsTheLevelsOfTheEngineWhenItsBarWasTheNewest) {
  const std::vector<double> table = WholeTable(Method::kExponential, History());
  // Row 0 has no completed bar to take levels from.
  EXPECT_EQ(table[Column::kStatus], Status::kShortHistory);
  EXPECT_TRUE(
      std::all_of(table.begin() + 1, table.begin() + kCount, [](double v) { return v == 0.0; }));

  // The engine driven by hand, mode 0 on the first bar + 1 bars.
  BlockStorage storage(1, 2);
  CallerBlocks& b = storage.Blocks();
  ApplySettings(b, Method::kExponential);
  const auto engine = Exports().engine;
  int pendingBuys = 0;
  for (int bar = 1; bar < kBars; ++bar) {
    SCOPED_TRACE(bar);
    Invoke(b, Mode::kUpdate, History().data(), bar + 1, {}, engine);
    const double* row = &table[static_cast<std::size_t>(bar) * kCount];
    EXPECT_EQ(row[Column::kStatus], bar + 1 < 30 ? Status::kShortHistory : Status::kOk);
    EXPECT_EQ(row[Column::kLine0], b.lineBuffers[0]);
    EXPECT_EQ(row[Column::kLine1], b.lineBuffers[Layout::kLineLength]);
    EXPECT_EQ(row[Column::kRsi0], b.rsiBuffers[0]);
    EXPECT_EQ(row[Column::kRsi1], b.rsiBuffers[Layout::kLineLength]);
    EXPECT_TRUE(SameBytes(row + Column::kBand0Lower, b.bandLevels, 4 * sizeof(double)));
    EXPECT_TRUE(SameBytes(row + Column::kRsi0Lower, b.rsiLevels, 4 * sizeof(double)));
    EXPECT_TRUE(SameBytes(row + Column::kLimitLower, b.limitLevels, 2 * sizeof(double)));
    EXPECT_TRUE(SameBytes(row + Column::kBreakoutUpper, b.breakoutLevels, 2 * sizeof(double)));
    // The mode-2 answers where they are prices against the bar's close, else 0.0.
    const double close = History()[static_cast<std::size_t>(bar)].close;
    const double buy = Invoke(b, Mode::kPendingPrice, History().data(), bar + 1, {0, 0, 0}, engine);
    const double sell =
        Invoke(b, Mode::kPendingPrice, History().data(), bar + 1, {0, OrderType::kSell, 0}, engine);
    EXPECT_EQ(row[Column::kPendingBuy], IsPrice(buy, close) ? buy : 0.0);
    EXPECT_EQ(row[Column::kPendingSell], IsPrice(sell, close) ? sell : 0.0);
    pendingBuys += row[Column::kPendingBuy] != 0.0 ? 1 : 0;
  }
  EXPECT_GT(pendingBuys, kBars / 2);
}

TEST(PriceRule, AMode2AnswerIsAPriceWithinTheRatioOfTheMarket) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value, market;
    bool price;
  } cases[] = {
      {1.0712, 1.0700, true},      {1.0650, 1.0700, true},
      {-0.00012, 1.07, false},  // a buy side without levels: the spread less the offset
      {0.0002, 1.07, false},    // a sell side without levels: the offset alone
      {0.0, 1.07, false},          {inf, 1.07, false},
      {std::nan(""), 1.07, false}, {0.535, 1.07, false},  // half the market: not above it
      {0.54, 1.07, true},          {2.13, 1.07, true},
      {2.14, 1.07, false},     // twice the market: not below it
      {4000.5, 4000.0, true},  // an index: large prices are prices all the same
      {1.07, 0.0, false},          {-1.0, -1.07, false},  // no market price
      {1.07, std::nan(""), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPrice(c.value, c.market), c.price) << c.value << " at " << c.market;
  }
}

TEST(Replay, ASideWithoutLevelsHasNoPendingPriceInTheTable) {
  BlockStorage storage(1, 2);
  CallerBlocks& b = storage.Blocks();
  ApplySettings(b, Method::kSimple);
  // The sell side reads the high limit level and RSI line 1: both off. Mode 2 then answers the
  // sell offset alone (a few points), which is no price.
  b.SetPlain(Plain::kLimitHighBars, 0);
  b.SetPlain(Plain::kRsi1Threshold, 0);
  std::vector<double> table(static_cast<std::size_t>(kBars) * kCount);
  ASSERT_EQ(Replay(b, History().data(), kBars, 0, table.data(), kBars), kBars);
  const double answer = Invoke(b, Mode::kPendingPrice, History().data(), kBars,
                               {0, OrderType::kSell, 0}, Exports().engine);
  EXPECT_GT(answer, 0.0);
  EXPECT_LT(answer, 0.001);
  int buys = 0;
  for (int bar = 0; bar < kBars; ++bar) {
    EXPECT_EQ(table[static_cast<std::size_t>(bar) * kCount + Column::kPendingSell], 0.0);
    if (table[static_cast<std::size_t>(bar) * kCount + Column::kPendingBuy] > 1.0) ++buys;
  }
  EXPECT_GT(buys, kBars / 2);
}

TEST(Replay, InChunksGivesTheTableAndTheWorkOfOneCall) {
  const std::vector<double> whole = WholeTable(Method::kLinearWeighted, History());
  BlockStorage storage(1, 2);
  ApplySettings(storage.Blocks(), Method::kLinearWeighted);
  std::vector<double> chunked(whole.size(), -1.0);
  int first = 0;
  for (int rows : {1, 136, 263, 1000}) {
    const int written = Replay(storage.Blocks(), History().data(), kBars, first,
                               chunked.data() + static_cast<std::size_t>(first) * kCount, rows);
    EXPECT_EQ(written, std::min(rows, kBars - first));
    first += written;
  }
  EXPECT_EQ(first, kBars);
  EXPECT_TRUE(SameBytes(chunked.data(), whole.data(), whole.size() * sizeof(double)));
}

// What an indicator does: VrSync on every tick, then VrReplay from the first stale bar. The rows,
// last written per bar, are the table of one replay over the final history.
TEST(Replay, AfterEverySyncFromTheFirstStaleBarGivesTheWholeTable) {
  for (int method : {Method::kSimple, Method::kSmoothed}) {
    SCOPED_TRACE(method);
    const std::vector<double> whole = WholeTable(method, History());
    BlockStorage storage(1, 2);
    CallerBlocks& b = storage.Blocks();
    ApplySettings(b, method);
    Sync::Follower<RateInfo> follower("EURUSD", 60, Exports().syncRates);
    std::vector<RateInfo> chart;
    std::vector<double> drawn(whole.size(), -1.0), rows;
    for (int bar = 0; bar < kBars; ++bar) {
      for (int tick = 0; tick < 2; ++tick) {
        chart.assign(History().begin(), History().begin() + bar + 1);
        if (tick == 0)
          chart.back().high = chart.back().low = chart.back().close = chart.back().open;
        ASSERT_EQ(follower.Follow(chart.data(), bar + 1, b), Sync::Result::kInStep);
        const int first = follower.BlockAt(Sync::Block::kReplayFrom);
        const int count = follower.Count();
        rows.assign(static_cast<std::size_t>(count - first) * kCount, 0.0);
        ASSERT_EQ(Replay(b, follower.Rates(), count, first, rows.data(), count - first),
                  count - first);
        std::copy(rows.begin(), rows.end(),
                  drawn.begin() + static_cast<std::ptrdiff_t>(first) * kCount);
      }
    }
    EXPECT_TRUE(SameBytes(drawn.data(), whole.data(), whole.size() * sizeof(double)));
  }
}

TEST(Replay, StopsAtTheEndOfTheTable) {
  BlockStorage storage(1, 2);
  ApplySettings(storage.Blocks(), Method::kSimple);
  Guarded<double> table(static_cast<std::size_t>(7) * kCount, -1.0);
  EXPECT_EQ(Replay(storage.Blocks(), History().data(), kBars, 100, table.data(), 7), 7);
  EXPECT_TRUE(table.GuardsIntact());
  // The engine went as far as the table: its markers say bar 106 was the newest.
  EXPECT_EQ(storage.Blocks().engineState[State::kLineMarker0], 107 - 2);
}

TEST(Replay, RefusesBadArgumentsAndWritesNothing) {
  struct Bad {
    const char* name;
    int rateCount, first, rows;
    bool nullRates, nullTable, nullSettings;
  };
  const Bad kBad[] = {
      {"NegativeCount", -1, 0, 4, false, false, false},
      {"FirstBeyondTheHistory", 50, 51, 4, false, false, false},
      {"NegativeFirst", 50, -1, 4, false, false, false},
      {"NegativeRows", 50, 0, -4, false, false, false},
      {"NullRates", 50, 0, 4, true, false, false},
      {"NullTableWithRows", 50, 0, 4, false, true, false},
      {"NullSettings", 50, 0, 4, false, false, true},
  };
  for (const Bad& bad : kBad) {
    SCOPED_TRACE(bad.name);
    BlockStorage storage(1, 2);
    CallerBlocks& b = storage.Blocks();
    ApplySettings(b, Method::kSimple);
    const std::vector<int> state(b.engineState, b.engineState + Layout::kEngineStateSize);
    Guarded<double> table(static_cast<std::size_t>(4) * kCount, -1.0);
    const int answer = Exports().replay(
        bad.nullSettings ? nullptr : b.settings, b.limitLevels, b.breakoutLevels, b.bandLevels,
        b.rsiLevels, b.rsiBuffers, b.rsiLossBuffers, b.rsiGainBuffers, b.lineBuffers, b.engineState,
        b.symbolInts, b.symbolReals, b.symbolTimes, bad.nullRates ? nullptr : History().data(),
        bad.rateCount, 0, bad.first, bad.nullTable ? nullptr : table.data(), bad.rows);
    EXPECT_EQ(answer, Sync::Result::kBadArgument);
    EXPECT_TRUE(
        std::all_of(table.data(), table.data() + 4 * kCount, [](double v) { return v == -1.0; }));
    EXPECT_TRUE(std::equal(state.begin(), state.end(), b.engineState));
    EXPECT_TRUE(table.GuardsIntact());
  }
  // An empty range is no error: nothing to write.
  BlockStorage storage(1, 2);
  CallerBlocks& b = storage.Blocks();
  EXPECT_EQ(Replay(b, History().data(), 50, 50, nullptr, 0), 0);
}

}  // namespace
}  // namespace SyncTest
