// The replay tool's parts: reading histories and settings, the ticks of a bar, and the run.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/layout.h"
#include "history.h"
#include "settings.h"
#include "simulate.h"

namespace {

using namespace Engine;
using Replay::InputError;

// RateInfo is packed: the checks, which bind references, read its fields by value (unary +).

std::vector<RateInfo> History(const std::string& text) {
  std::istringstream in(text);
  return Replay::ReadHistory(in, "bars.csv");
}

Replay::Settings SettingsFrom(const std::string& text) {
  std::istringstream in(text);
  return Replay::ReadSettings(in, "my.settings");
}

// The message of the InputError that `f` throws, or "" when it throws none.
template <typename F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const InputError& e) {
    return e.what();
  }
  return "";
}

TEST(ReplayHistory, ReadsBothFormatsOldestFirst) {
  const auto bars = History(
      "Date,Time,Open,High,Low,Close,Volume\r\n"
      "2023.01.02,00:00,1.07000,1.07100,1.06900,1.07050,1234\r\n"
      "# a comment\r\n"
      "\r\n"
      "2023-01-02,01:00:30,1.07050,1.07200,1.07000,1.07150,99\r\n");
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(+bars[0].time, 1672617600);
  EXPECT_EQ(+bars[1].time, 1672617600 + 3600 + 30);
  EXPECT_DOUBLE_EQ(+bars[0].open, 1.07);
  EXPECT_DOUBLE_EQ(+bars[0].high, 1.071);
  EXPECT_DOUBLE_EQ(+bars[0].low, 1.069);
  EXPECT_DOUBLE_EQ(+bars[0].close, 1.0705);
  EXPECT_DOUBLE_EQ(+bars[0].volume, 1234);

  const auto unix = History(
      "1672617600,1.07,1.071,1.069,1.0705,1234\n"
      "1672621200,1.0705,1.072,1.07,1.0715,5\n");
  ASSERT_EQ(unix.size(), 2u);
  EXPECT_EQ(+unix[1].time, 1672621200);
  EXPECT_DOUBLE_EQ(+unix[1].low, 1.07);
  EXPECT_EQ(Replay::FormatTime(+unix[1].time), "2023.01.02 01:00");
}

TEST(ReplayHistory, NamesLineAndColumnOfBadInput) {
  const std::string good = "2023.01.02,00:00,1.07000,1.07100,1.06900,1.07050,1234\n";
  const struct {
    std::string rows;
    std::string message;
  } cases[] = {
      {good + "2023.01.02,01:00,1.07,abc,1.06,1.07,1\n",
       "bars.csv:2: column 4: the high 'abc' is not a number"},
      {good + "2023.01.02,01:00,1.07,1.08,1.06,1.07\n",
       "bars.csv:2: read as a History Center row (a date in the first column): expected 7 columns "
       "(date, time, open, high, low, close, volume), found 6"},
      {"2023.13.02,00:00,1.07,1.08,1.06,1.07,1\n",
       "bars.csv:1: column 1: '2023.13.02' is not a date"},
      {"2023.02.29,00:00,1.07,1.08,1.06,1.07,1\n", "bars.csv:1: column 1:"},
      {"2023.01.02,24:00,1.07,1.08,1.06,1.07,1\n", "bars.csv:1: column 2: '24:00' is not a time"},
      {"2023.01.02,0x:00,1.07,1.08,1.06,1.07,1\n", "bars.csv:1: column 2: '0x:00' is not a time"},
      {"2023.01.02,00:00,1.07,1.06,1.08,1.07,1\n",
       "bars.csv:1: column 4: the high is below the low"},
      {"2023.01.02,00:00,1.07,1.08,1.06,1.09,1\n", "bars.csv:1: column 6: the close is outside"},
      {"2023.01.02,00:00,1.05,1.08,1.06,1.07,1\n", "bars.csv:1: column 3: the open is outside"},
      {"2023.01.02,00:00,0,1.08,0,0,1\n", "bars.csv:1: column 3: the open must be above 0"},
      {"2023.01.02,00:00,1.07,1.08,1.06,1.07,-1\n", "bars.csv:1: column 7: the volume is negative"},
      {"2023.01.02,00:00,1.07,1.08,1.06,1.07,\n", "bars.csv:1: column 7: the volume is missing"},
      {"16726x7600,1.07,1.08,1.06,1.07,1\n", "bars.csv:1: column 1: '16726x7600' is not a time"},
      {good + "\n# gap\n2023.01.01,23:00,1.07,1.08,1.06,1.07,1\n",
       "bars.csv:4: column 1: the history is out of order: 2023.01.01 23:00 is not after "
       "2023.01.02 00:00 (line 1)"},
      {good + good, "bars.csv:2: column 1: the history is out of order"},
      {"# nothing\n", "bars.csv: no bars"},
  };
  for (const auto& c : cases) {
    const std::string message = ErrorOf([&] { History(c.rows); });
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << "rows:\n" << c.rows << "message: " << message;
  }
}

TEST(ReplaySettings, EachKindLandsWhereTheEngineReadsIt) {
  const auto s = SettingsFrom(
      "pointSize = 0.0001   # four-digit quotes\n"
      "line0Period = 20\n"
      "line0LowerDistance = -7\n"
      "methodBars[3] = 24\n"
      "spreadPoints = 12\n");
  const auto at = [&](int row, int slot) { return s.block[row * Layout::kSettingsSlots + slot]; };
  // Replicated: all nine copies, nothing in slot 0 or the unused slots.
  for (int slot = 0; slot < Layout::kSettingsSlots; ++slot) {
    const bool copy = slot >= Layout::kFirstCopySlot && slot <= Layout::kLastCopySlot;
    EXPECT_EQ(at(Replicated::kLine0Period, slot), copy ? 20 : 0) << "slot " << slot;
    EXPECT_EQ(at(Plain::kLine0LowerDistance, slot), slot == Layout::kPlainSlot ? -7 : 0);
    EXPECT_EQ(at(MethodTable::kMethodBars, slot), slot == 3 ? 24 : 0);
  }
  EXPECT_EQ(s.symbolInts[SymbolInts::kSpreadPoints], 12);
  EXPECT_EQ(s.symbolInts[SymbolInts::kDistanceScale], 1);  // the default
  EXPECT_DOUBLE_EQ(s.symbolReals[SymbolReals::kPointSize], 0.0001);
  // Nothing else is written.
  int written = 0;
  for (int v : s.block) written += v != 0;
  EXPECT_EQ(written, 9 + 1 + 1);
  EXPECT_EQ(s.lines, (std::vector<std::string>{"pointSize = 0.0001", "line0Period = 20",
                                               "line0LowerDistance = -7", "methodBars[3] = 24",
                                               "spreadPoints = 12"}));
}

TEST(ReplaySettings, EveryNameMapsToADistinctPlace) {
  // Two names on one place would make one of them overwrite the other. A row holds a plain
  // setting in slot 0 and a replicated or method-indexed one in the slots after it.
  std::set<std::tuple<int, int, int>> places;  // (block, row or element, part of the row)
  for (const auto& s : Replay::SettingNames()) {
    int block = 0, part = 0;
    switch (s.target) {
      case Replay::Target::kPlain:
        break;
      case Replay::Target::kReplicated:
      case Replay::Target::kMethodTable:
        part = 1;
        break;
      case Replay::Target::kSymbolInt:
        block = 1;
        break;
      case Replay::Target::kSymbolReal:
        block = 2;
        break;
    }
    EXPECT_TRUE(places.insert({block, s.position, part}).second) << s.name;
  }
}

TEST(ReplaySettings, NamesLineAndColumnOfBadInput) {
  const std::string point = "pointSize = 0.00001\n";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {point + "line0period = 20\n",
       "my.settings:2: column 1: unknown setting 'line0period' (did you mean line0Period?)"},
      {point + "  colour = 3\n", "my.settings:2: column 3: unknown setting 'colour'\n"},
      {point + "line0Period 20\n", "my.settings:2: column 1: expected `name = value`"},
      {point + "line0Period = 2.5\n", "my.settings:2: column 15: '2.5' is not a whole number"},
      {point + "line0Period = 3000000000\n",
       "my.settings:2: column 15: '3000000000' does not fit in a 32-bit int"},
      {point + "line0Period =\n", "my.settings:2: column 13: the value of line0Period is missing"},
      {point + "line0Period = 20\nline0Period = 21\n",
       "my.settings:3: column 1: line0Period is set twice (first on line 2)"},
      {point + "methodBars = 5\n", "my.settings:2: column 1: methodBars is indexed by the exit"},
      {point + "methodBars[12] = 5\n",
       "my.settings:2: column 12: the method number must be 0 to 11"},
      {point + "methodBars[x] = 5\n", "my.settings:2: column 11: expected a method number"},
      {point + "line0Period[2] = 5\n", "my.settings:2: column 12: line0Period takes no method"},
      {point + "status = 1\n", "my.settings:2: column 1: status is not a setting"},
      {point + "currentPrice = 1.1\n", "my.settings:2: column 1: currentPrice is not a setting"},
      {"pointSize = -1\n", "my.settings:1: column 13: pointSize must be above 0"},
      {"pointSize = abc\n", "my.settings:1: column 13: 'abc' is not a number"},
      {"line0Period = 20\n", "my.settings: pointSize is not set"},
  };
  for (const auto& c : cases) {
    const std::string message = ErrorOf([&] { SettingsFrom(c.text); });
    EXPECT_EQ((message + "\n").rfind(c.message, 0), 0u) << c.text << "message: " << message;
  }
}

TEST(ReplayTicks, WalkOpenLowHighCloseOnARisingBar) {
  const RateInfo rising{0, 1.0010, 1.0000, 1.0030, 1.0020, 0};  // open, low, high, close
  const auto four = Replay::Ticks(rising, 4);
  ASSERT_EQ(four.size(), 4u);
  const double prices[] = {1.0010, 1.0000, 1.0030, 1.0020};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(four[i].price, prices[i], 1e-12) << i;
  EXPECT_NEAR(four[1].high, 1.0010, 1e-12);  // the high is not reached before the third tick
  EXPECT_EQ(four[3].low, +rising.low);
  EXPECT_EQ(four[3].high, +rising.high);

  const RateInfo falling{0, 1.0020, 1.0000, 1.0030, 1.0010, 0};
  const auto many = Replay::Ticks(falling, 9);
  ASSERT_EQ(many.size(), 9u);
  EXPECT_EQ(many.front().price, +falling.open);
  EXPECT_EQ(many.back().price, +falling.close);
  for (std::size_t i = 0; i < many.size(); ++i) {
    EXPECT_LE(many[i].low, many[i].price);
    EXPECT_GE(many[i].high, many[i].price);
    EXPECT_GE(many[i].low, +falling.low);
    EXPECT_LE(many[i].high, +falling.high);
    if (i > 0) {  // the range only grows
      EXPECT_LE(many[i].low, many[i - 1].low);
      EXPECT_GE(many[i].high, many[i - 1].high);
    }
  }
  const auto one = Replay::Ticks(falling, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].price, +falling.close);
  const RateInfo flat{0, 1.0, 1.0, 1.0, 1.0, 0};
  for (const auto& t : Replay::Ticks(flat, 5)) EXPECT_EQ(t.price, 1.0);
}

// A history with swings wide enough for signals and exits.
std::vector<RateInfo> Swings(int count) {
  std::vector<RateInfo> bars;
  double price = 1.1;
  for (int i = 0; i < count; ++i) {
    const double next = 1.1 + 0.004 * std::sin(i / 9.0) + 0.0015 * std::sin(i / 2.3);
    RateInfo b{};
    b.time = 1672617600 + i * 3600;
    b.open = price;
    b.close = next;
    b.high = std::max(price, next) + 0.0003;
    b.low = std::min(price, next) - 0.0003;
    bars.push_back(b);
    price = next;
  }
  return bars;
}

Replay::Settings SampleSettings() {
  return SettingsFrom(
      "pointSize = 0.00001\ndistanceScale = 10\nline0Period = 10\nline0Method = 0\n"
      "line0LowerDistance = 5\nline0UpperDistance = 5\nline1Period = 20\nline1Method = 0\n"
      "line1LowerDistance = 10\nline1UpperDistance = 10\nrsi0Period = 14\nrsi0Threshold = 30\n"
      "rsi1Period = 14\nrsi1Threshold = 30\nlimitLowBars = 12\nlimitHighBars = 12\n"
      "breakoutBars = 12\nbuyEntryPoints = 1\nsellEntryPoints = 1\nexitMethod = 3\n"
      "methodBars[3] = 12\nmethodPercent[3] = 50\nexitMinPoints = 5\nexitMaxPoints = 40\n");
}

TEST(ReplayRun, RecordsEveryBarAndCallsEachModePerTick) {
  const auto history = Swings(120);
  Replay::ReplayOptions options;
  options.ticksPerBar = 5;
  std::size_t lastProgress = 0;
  const auto result = Replay::Run(history, SampleSettings(), options,
                                  [&](std::size_t done) { lastProgress = done; });
  EXPECT_EQ(lastProgress, history.size());
  ASSERT_EQ(result.bars.size(), history.size());
  EXPECT_EQ(result.ticks, 5 * 120);
  EXPECT_EQ(result.callsByMode[Mode::kUpdate], 5 * 120);
  EXPECT_EQ(result.callsByMode[Mode::kEntrySignal], 2 * 5 * 120);
  EXPECT_EQ(result.callsByMode[Mode::kPendingPrice], 2 * 5 * 120);
  EXPECT_EQ(result.shortHistoryBars, Status::kShortHistoryBars - 1);
  for (std::size_t i = 0; i < result.bars.size(); ++i) {
    const auto& r = result.bars[i];
    EXPECT_EQ(+r.bar.time, +history[i].time);
    EXPECT_EQ(+r.bar.close, +history[i].close);
    EXPECT_EQ(r.status, i + 1 < Status::kShortHistoryBars ? Status::kShortHistory : Status::kOk);
  }
}

TEST(ReplayRun, LastBarLevelsAreThoseOfTheWholeHistory) {
  // After the last tick of the last bar the engine has seen exactly the history: one mode-0 call
  // on fresh blocks over the same bars gives the same channel levels and simple-average bands.
  const auto history = Swings(150);
  const auto settings = SampleSettings();
  const auto result = Replay::Run(history, settings, Replay::ReplayOptions{});
  auto block = settings.block;
  std::vector<int> symbolInts(settings.symbolInts.begin(), settings.symbolInts.end());
  std::vector<double> symbolReals(settings.symbolReals.begin(), settings.symbolReals.end());
  std::vector<int> symbolTimes(Layout::kSymbolRowLength, 0);
  std::vector<double> limit(2), breakout(2), band(4), rsiLevels(4), buffers(4 * 600);
  std::vector<int> state(4), orderInts(30);
  std::vector<double> orderReals(30);
  dllMF(Mode::kUpdate, block.data(), limit.data(), breakout.data(), band.data(), rsiLevels.data(),
        buffers.data(), buffers.data() + 600, buffers.data() + 1200, buffers.data() + 1800,
        state.data(), symbolInts.data(), symbolReals.data(), symbolTimes.data(), orderInts.data(),
        orderReals.data(), orderInts.data(), history.data(), static_cast<int>(history.size()), 0, 0,
        0, 0, "");
  const auto& last = result.bars.back();
  EXPECT_EQ(last.limitLevels[0], limit[0]);
  EXPECT_EQ(last.limitLevels[1], limit[1]);
  EXPECT_EQ(last.breakoutLevels[0], breakout[0]);
  EXPECT_EQ(last.breakoutLevels[1], breakout[1]);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(last.bandLevels[k], band[k], 1e-9) << k;
  EXPECT_GT(limit[0], 0.0);
  EXPECT_GT(breakout[0], breakout[1]);
}

TEST(ReplayRun, OrdersFollowTheSignalsAndTheirExitLevels) {
  const auto history = Swings(400);
  Replay::ReplayOptions options;
  options.maxOrders = 2;
  options.orderLifeBars = 30;
  const auto result = Replay::Run(history, SampleSettings(), options);
  ASSERT_GT(result.buySignalBars, 0);
  ASSERT_GT(result.sellSignalBars, 0);
  ASSERT_FALSE(result.trades.empty());
  int closedAtExit = 0;
  for (const auto& t : result.trades) {
    const auto& opened = result.bars[static_cast<std::size_t>(t.openBar)];
    EXPECT_TRUE(t.side == OrderType::kBuy ? opened.buySignal : opened.sellSignal) << t.id;
    EXPECT_GE(t.openPrice, +opened.bar.low);
    EXPECT_LE(t.openPrice, +opened.bar.high);
    if (t.closeBar < 0) continue;
    EXPECT_LE(t.closeBar - t.openBar, options.orderLifeBars);
    const auto& closed = result.bars[static_cast<std::size_t>(t.closeBar)];
    EXPECT_GE(t.closePrice, +closed.bar.low) << t.id;
    EXPECT_LE(t.closePrice, +closed.bar.high) << t.id;
    if (t.closedAtExit) {
      ++closedAtExit;
      EXPECT_GT(t.closeBar, t.openBar) << t.id;  // not on the bar that opened it
    } else {
      EXPECT_EQ(t.closeBar - t.openBar, options.orderLifeBars) << t.id;
    }
  }
  EXPECT_GT(closedAtExit, 0);
  for (const auto& r : result.bars) {
    EXPECT_LE(r.exits.size(), 2u);
    for (const auto& e : r.exits) EXPECT_GT(e.exitPoints, 0);
  }
}

}  // namespace
