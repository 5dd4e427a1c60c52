// The replay tool's parts: reading histories and settings, the ticks of a bar, and the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bar_history.h"
#include "caller/caller_blocks.h"
#include "caller_settings.h"
#include "engine/layout.h"
#include "engine/level_table.h"
#include "history.h"
#include "line_reader.h"
#include "report.h"
#include "sample_trading.h"
#include "settings.h"
#include "settings_text.h"
#include "simulate.h"
#include "table.h"
#include "trades.h"

namespace {

using namespace Engine;
using Replay::InputError;

// RateInfo is packed: the checks, which bind references, read its fields by value (unary +).

std::vector<RateInfo> History(const std::string& text) {
  // The stream is named "bars.csv", and that name prefixes every error the reader throws, so each
  // expected message below starts with "bars.csv" followed by the line number.
  std::istringstream in(text);
  return Replay::ReadHistory(in, "bars.csv");
}

// The name "my.settings" given here is the prefix of every error and warning that the settings
// tests below expect.
Replay::Settings SettingsFrom(const std::string& text) {
  std::istringstream in(text);
  return Replay::ReadSettings(in, "my.settings");
}

// ASCII text as UTF-16 with its byte-order mark, as Notepad saves "Unicode" text.
std::string Utf16(const std::string& text, bool bigEndian) {
  // The byte-order mark comes first and gives the byte order: FE FF for big-endian, FF FE for
  // little-endian.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : text) {
    // Each character becomes two bytes with a zero high byte. For example 'A' gives "\0A"
    // big-endian and "A\0" little-endian. This is why the text must be ASCII.
    bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

// The message of the InputError that `f` throws, or "" when it throws none.
template <typename F>
std::string ErrorOf(F f) {
  // Only InputError is caught. Any other exception leaves this helper and fails the test, and
  // whatever `f` returns is discarded.
  try {
    f();
  } catch (const InputError& e) {
    return e.what();
  }
  // An empty message stands for "no error". The pointSize checks further down compare with "" to
  // assert that a run is allowed.
  return "";
}

// Both row forms are read: a History Center row with a date and a time, and a Unix-time row with
// seconds in the first column.
TEST(ReplayHistory, ReadsBothFormatsOldestFirst) {
  // This input mixes the '.' and '-' date separators and an optional seconds field, with CRLF
  // endings, a header, a '#' comment and a blank line between bars.
  const auto bars = History(
      "Date,Time,Open,High,Low,Close,Volume\r\n"
      "2023.01.02,00:00,1.07000,1.07100,1.06900,1.07050,1234\r\n"
      "# a comment\r\n"
      "\r\n"
      "2023-01-02,01:00:30,1.07050,1.07200,1.07000,1.07150,99\r\n");
  // The header, the comment and the blank line give no bar, so two data rows give two bars.
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(+bars[0].time, 1672617600);
  // "01:00:30" adds 3600 + 30 seconds to the first bar's time, so a seconds field is kept rather
  // than dropped.
  EXPECT_EQ(+bars[1].time, 1672617600 + 3600 + 30);
  EXPECT_DOUBLE_EQ(+bars[0].open, 1.07);
  EXPECT_DOUBLE_EQ(+bars[0].high, 1.071);
  EXPECT_DOUBLE_EQ(+bars[0].low, 1.069);
  EXPECT_DOUBLE_EQ(+bars[0].close, 1.0705);
  EXPECT_DOUBLE_EQ(+bars[0].volume, 1234);

  // A Unix-time row has six columns: the seconds, then open, high, low, close and volume, with no
  // separate time column.
  const auto unix = History(
      "1672617600,1.07,1.071,1.069,1.0705,1234\n"
      "1672621200,1.0705,1.072,1.07,1.0715,5\n");
  ASSERT_EQ(unix.size(), 2u);
  EXPECT_EQ(+unix[1].time, 1672621200);
  EXPECT_DOUBLE_EQ(+unix[1].low, 1.07);
  // FormatTime writes the time in the History Center form, to the minute.
  EXPECT_EQ(Replay::FormatTime(+unix[1].time), "2023.01.02 01:00");
}

TEST(ReplayHistory, NamesLineAndColumnOfBadInput) {
  const std::string good = "2023.01.02,00:00,1.07000,1.07100,1.06900,1.07050,1234\n";
  // Each case pairs the rows with the start of the message they must raise. A case may list only
  // the beginning, as the leap-day case does with "column 1:".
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
      // The form a row was read as, and what its columns are.
      {"1672617600,00:00,1.07,1.08,1.06,1.07,1\n",
       "bars.csv:1: read as a Unix-time row (no date in the first column): expected 6 columns "
       "(unix time, open, high, low, close, volume), found 7"},
      {"1672617600,1.07,1.08\n", "bars.csv:1: read as a Unix-time row"},
      // Other separators: a hint.
      {"2023.01.02\t00:00\t1.07\t1.08\t1.06\t1.07\t1\n",
       "bars.csv:1: read as a History Center row (a date in the first column): expected 7 columns "
       "(date, time, open, high, low, close, volume), found 1 (the line holds tabs: the columns "
       "must be separated by commas)"},
      {"2023.01.02;00:00;1,07;1,08;1,06;1,07;1\n",
       "bars.csv:1: read as a History Center row (a date in the first column): expected 7 columns "
       "(date, time, open, high, low, close, volume), found 5 (the line holds semicolons: the "
       "columns must be separated by commas, with a point as the decimal mark)"},
      {"2023.01.02,00:00,1.07,1.08,1.06,1.07;,1\n",
       "bars.csv:1: column 6: the close '1.07;' is not a number (the line holds semicolons"},
      // UTF-16 without a byte-order mark, and with one but cut short.
      {std::string("1\0006\0007\0002\000\n", 9),
       "bars.csv:1: the line holds NUL bytes: the file "
       "looks like UTF-16 text without a byte-order mark"},
      {Utf16(good + "2023.01.02,01:00,1.07,x,1.06,1.07,1\n", true),
       "bars.csv:2: column 4: the high 'x' is not a number"},
      {Utf16("1672617600,1.07,1.08,1.06,1.07,1\n", false) + "1",
       "bars.csv: the file starts with a UTF-16 byte-order mark but ends in the middle of a "
       "character"},
  };
  // Columns are counted from 1 in the order of the row form. In the History Center form the high
  // is column 4 and the volume column 7.
  for (const auto& c : cases) {
    // The reader's result is thrown away; only the message of the InputError counts.
    const std::string message = ErrorOf([&] { History(c.rows); });
    // `rfind(expected, 0) == 0` holds only when the message begins with the expected text. The
    // rest of the message is free, so a case can check just its prefix.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << "rows:\n" << c.rows << "message: " << message;
  }
}

// The same history and settings are read from UTF-16 in both byte orders. The reader must take the
// byte-order mark and convert before any line is parsed.
TEST(ReplayReaders, ReadUtf16FilesWithTheirByteOrderMark) {
  const std::string history =
      "Date,Time,Open,High,Low,Close,Volume\r\n"
      "2023.01.02,00:00,1.07000,1.07100,1.06900,1.07050,1234\r\n"
      "# a comment\r\n"
      "2023.01.02,01:00,1.07050,1.07200,1.07000,1.07150,99\r\n";
  for (const bool bigEndian : {false, true}) {
    // The trace names the byte order, so a failure shows which of the two loop passes broke.
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const std::string bytes = Utf16(history, bigEndian);
    std::istringstream in(bytes);
    const auto bars = Replay::ReadHistory(in, "bars.csv");
    ASSERT_EQ(bars.size(), 2u);
    // The second row is one hour after the first, so 3600 seconds apart, just as in the plain-text
    // test.
    EXPECT_EQ(+bars[1].time, 1672617600 + 3600);
    EXPECT_DOUBLE_EQ(+bars[1].close, 1.0715);

    // The settings reader takes the same UTF-16 input as the history reader, CRLF endings
    // included.
    std::istringstream settings(Utf16("pointSize = 0.0001\r\nline0Period = 20\r\n", bigEndian));
    const auto s = Replay::ReadSettings(settings, "my.settings");
    EXPECT_EQ(s.Replicated(Replicated::kLine0Period), 20);
    EXPECT_DOUBLE_EQ(s.PointSize(), 0.0001);
  }
  std::string text;
  // Utf16ToUtf8 is called on bare code units without a byte-order mark. It must report success
  // even though the last unit has no partner.
  ASSERT_TRUE(Replay::Utf16ToUtf8(std::string("\x3D\xD8\x00\xDE\x00\xD8", 6), false, text));
  // The unpaired code unit is not a failure; it becomes the three-byte sequence at the end of the
  // expected text.
  EXPECT_EQ(text, "\xF0\x9F\x98\x80\xEF\xBF\xBD");  // a surrogate pair; an unpaired one
}

// One setting of each target kind is set, and the test checks that each lands in its own block,
// row and slot, with nothing written anywhere else.
TEST(ReplaySettings, EachKindLandsWhereTheEngineReadsIt) {
  const auto s = SettingsFrom(
      "pointSize = 0.0001   # four-digit quotes\n"
      "line0Period = 20\n"
      "line0LowerDistance = -7\n"
      "methodBars[3] = 24\n"
      "spreadPoints = 12\n");
  // `block` is laid out row by row with kSettingsSlots ints per row, so (row, slot) is at row ×
  // kSettingsSlots + slot.
  const auto at = [&](int row, int slot) { return s.block[row * Layout::kSettingsSlots + slot]; };
  // Replicated: all nine copies, nothing in slot 0 or the unused slots.
  for (int slot = 0; slot < Layout::kSettingsSlots; ++slot) {
    // A replicated value fills every slot from kFirstCopySlot to kLastCopySlot. Slot 0 and any
    // slot outside that range stay 0.
    const bool copy = slot >= Layout::kFirstCopySlot && slot <= Layout::kLastCopySlot;
    EXPECT_EQ(at(Replicated::kLine0Period, slot), copy ? 20 : 0) << "slot " << slot;
    // A plain setting takes a single slot, kPlainSlot, in its row.
    EXPECT_EQ(at(Plain::kLine0LowerDistance, slot), slot == Layout::kPlainSlot ? -7 : 0);
    // For a method-indexed setting the bracketed number is the slot, so methodBars[3] puts 24 into
    // slot 3 of the kMethodBars row only.
    EXPECT_EQ(at(MethodTable::kMethodBars, slot), slot == 3 ? 24 : 0);
  }
  // Symbol settings do not go into `block`. Integers go into symbolInts and reals into
  // symbolReals.
  EXPECT_EQ(s.symbolInts[SymbolInts::kSpreadPoints], 12);
  // distanceScale is not in the text, yet it reads 1, so the reader fills this default itself.
  EXPECT_EQ(s.symbolInts[SymbolInts::kDistanceScale], 1);  // the default
  EXPECT_DOUBLE_EQ(s.symbolReals[SymbolReals::kPointSize], 0.0001);
  // Nothing else is written.
  int written = 0;
  // Only nonzero ints are counted. A setting written as 0 would not show up here, so the count
  // checks placement, not presence.
  for (int v : s.block) written += v != 0;
  // 9 replicated copies, 1 plain value and 1 method-table value make 11. The symbol values live
  // outside `block`.
  EXPECT_EQ(written, 9 + 1 + 1);
  // `lines` keeps each setting line with its '#' comment and the spaces before it removed. For
  // example "pointSize = 0.0001   # four-digit quotes" becomes "pointSize = 0.0001".
  EXPECT_EQ(s.lines, (std::vector<std::string>{"pointSize = 0.0001", "line0Period = 20",
                                               "line0LowerDistance = -7", "methodBars[3] = 24",
                                               "spreadPoints = 12"}));
}

// Each setting name is mapped to a (block, position, part) triple. The set rejects the second name
// that maps to the same triple.
TEST(ReplaySettings, EveryNameMapsToADistinctPlace) {
  // Two names on one place would make one of them overwrite the other. A row holds a plain
  // setting in slot 0 and a replicated or method-indexed one in the slots after it.
  std::set<std::tuple<int, int, int>> places;  // (block, row or element, part of the row)
  // SettingNames() gives each setting's name, its target kind and its position: a row for `block`,
  // or an element index for the symbol arrays.
  for (const auto& s : Replay::SettingNames()) {
    // Block 0 is `block`, 1 is symbolInts and 2 is symbolReals. Part 0 is slot 0 of a row and part
    // 1 is the slots after it.
    int block = 0, part = 0;
    switch (s.target) {
      case Replay::Target::kPlain:
        break;
      case Replay::Target::kReplicated:
      case Replay::Target::kMethodTable:
        // A replicated and a method-table setting are both put in part 1, because both use the
        // slots after slot 0. Two such names on one row count as a clash.
        part = 1;
        break;
      case Replay::Target::kSymbolInt:
        block = 1;
        break;
      case Replay::Target::kSymbolReal:
        block = 2;
        break;
    }
    // `insert(...).second` is false when the triple is already in the set, so the failure names
    // the second of the two clashing settings.
    EXPECT_TRUE(places.insert({block, s.position, part}).second) << s.name;
  }
}

// Columns are 1-based positions in the line. For "line0Period = 2.5" the value starts at column
// 15, after 11 letters and " = ". For "  colour" the name starts at column 3.
TEST(ReplaySettings, NamesLineAndColumnOfBadInput) {
  // A valid pointSize leads most cases. With it, the reader does not stop with "pointSize is not
  // set", and the line under test is the one that fails.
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
      // A symbol setting that makes a run meaningless.
      {"pointSize = 0\n", "my.settings:1: column 13: pointSize must be above 0"},
      {"pointSize = inf\n", "my.settings:1: column 13: 'inf' is not a number"},
      {"pointSize = 1e-300\n",
       "my.settings:1: column 13: pointSize = 1e-300 is no price step of a quoted symbol: it must "
       "lie between 1e-10 and 10000"},
      {"pointSize = 1e5\n", "my.settings:1: column 13: pointSize = 1e5 is no price step"},
      {point + "distanceScale = 0\n",
       "my.settings:2: column 17: distanceScale must be 1 or more: it is the number of points in "
       "one distance unit, and 0 would turn every distance of the settings into 0 points"},
      {point + "distanceScale = -10\n",
       "my.settings:2: column 17: distanceScale must be 1 or "
       "more"},
      {point + "line0Period = 20;\n",
       "my.settings:2: column 15: '20;' is not a whole number (';' starts no comment here: "
       "comments start with '#')"},
  };
  // The cases are read one at a time; each must fail with an InputError whose message starts with
  // the expected text.
  for (const auto& c : cases) {
    const std::string message = ErrorOf([&] { SettingsFrom(c.text); });
    // A newline is added to the message before comparing. An expected text ending in "\n" then
    // matches only a whole message. The "colour" case uses this to show that no "did you mean"
    // suggestion follows.
    EXPECT_EQ((message + "\n").rfind(c.message, 0), 0u) << c.text << "message: " << message;
  }
}

// Values the engine takes but that select nothing or cannot be meant: each is reported at its
// line and value with what the engine does with it.
TEST(ReplaySettings, WarnsAboutValuesThatSelectNothing) {
  // 0.00001 is a power of ten, so this line gives no warning of its own, unlike the 0.00002 case.
  const std::string point = "pointSize = 0.00001\n";
  const struct {
    std::string text;
    int line;
    int column;
    // `what` is the start of the warning text; `line` and `column` point at the offending value.
    std::string what;
  } cases[] = {
      {point + "line0Method = 7\n", 2, 15,
       "line0Method = 7: no averaging method has code 7: line 0 stays as it is (no values, no "
       "band levels)"},
      {point + "line1Method = -1\n", 2, 15, "line1Method = -1: no averaging method has code -1"},
      {point + "line0Price = 9\n", 2, 14,
       "line0Price = 9: no applied price has code 9: every price that line 0 reads is 0.0, so it "
       "has no values and no band levels"},
      {point + "rsi1Price = 7\n", 2, 13,
       "rsi1Price = 7: no applied price has code 7: every price that RSI line 1 reads is 0.0, so "
       "its RSI stays 0 and it gives no price levels"},
      {point + "rsi0Threshold = 150\n", 2, 17,
       "rsi0Threshold = 150: the threshold must lie below 100: the price levels of RSI line 0 "
       "solve for an RSI of 150 and -50, at or beyond the ends of the scale"},
      {point + "rsi1Threshold = 100\n", 2, 17, "rsi1Threshold = 100: the threshold must lie"},
      {point + "rsi1Threshold = -30\n", 2, 17,
       "rsi1Threshold = -30: a negative threshold gives RSI line 1 no price levels, as 0 does"},
      {point + "exitMethod = 20\n", 2, 14,
       "exitMethod = 20: no exit method has code 20: the exit distance starts from the lower "
       "bound, as with method 0"},
      {point + "exitMethod = 12\n", 2, 14, "exitMethod = 12: no exit method has code 12"},
      {point + "exitMethod = -1\n", 2, 14, "exitMethod = -1: no exit method has code -1"},
      {point + "line0Period = -5\n", 2, 15,
       "line0Period = -5: a negative period switches line 0 off, as 0 does"},
      {point + "line1Period = -5\n", 2, 15,
       "line1Period = -5: a negative period switches line 1 off (0 would give it the period 8)"},
      {point + "rsi0Period = -14\n", 2, 14, "rsi0Period = -14: a negative period switches RSI"},
      {point + "limitLowBars = -3\n", 2, 16,
       "limitLowBars = -3: a negative bar count switches the lower limit level off, as 0 does"},
      {point + "line0LowerDistance = -5\n", 2, 22,
       "line0LowerDistance = -5: a negative distance switches the lower band of line 0 off, as 0 "
       "does"},
      {point + "exitMaxPoints = -10\n", 2, 17,
       "exitMaxPoints = -10: a negative bound lets the exit distance fall below 0"},
      {point + "holdA = 1\n", 2, 9,
       "holdA = 1: mode 0 does none of its work: no line, band, channel or RSI level is ever "
       "computed"},
      {point + "exitAddExtra = 2\n", 2, 16, "exitAddExtra = 2: only 1 switches it on: 2 acts as 0"},
      {point + "methodFixed[4] = 3\n", 2, 18, "methodFixed[4] = 3: only 1 switches it on"},
      {point + "regimeFlag = 2\n", 2, 14, "regimeFlag = 2: only 1 switches it on: 2 acts as 0"},
      {point + "ageLevels = 8\n", 2, 13, "ageLevels = 8: the age ladder has 5 levels: 8 acts as 5"},
      {point + "regimeLevels = -1\n", 2, 16,
       "regimeLevels = -1: a negative count switches the regime ladder off, as 0 does"},
      {point + "ageMinutes2 = -5\n", 2, 15,
       "ageMinutes2 = -5: a negative age is reached at once: age-ladder level 2 applies from the "
       "start"},
      {point + "regimeMinutes1 = 40000000\n", 2, 18,
       "regimeMinutes1 = 40000000: 40000000 minutes are 2400000000 seconds, beyond a 32-bit "
       "int: the engine's product wraps to -1894967296 seconds"},
      {point + "ageDistance3 = -20\n", 2, 16,
       "ageDistance3 = -20: a negative cap makes the exit distance negative once age-ladder "
       "level 3 applies"},
      {point + "methodPercent[3] = -50\n", 2, 20,
       "methodPercent[3] = -50: a negative percent gives exit method 3 a negative base distance"},
      {point + "methodBars[3] = -2\n", 2, 17,
       "methodBars[3] = -2: a negative bar count: exit method 3 measures the last completed bar "
       "alone"},
      {point + "exitMinAdjust = -150\n", 2, 17,
       "exitMinAdjust = -150: an adjustment below -100 percent turns the lower bound negative"},
      {point + "spreadPoints = -3\n", 2, 16, "spreadPoints = -3: a negative spread"},
      {point + "distanceScale = 10\nline0UpperDistance = 300000000\n", 3, 22,
       "line0UpperDistance = 300000000: line0UpperDistance × distanceScale is 3000000000 points, "
       "beyond a 32-bit int: the engine's product wraps to -1294967296 points"},
      {"pointSize = 0.00002\n", 1, 13,
       "pointSize = 0.00002: the terminal's points are powers of ten"},
      // Settings that contradict each other.
      {point + "exitMethod = 3\nmethodBars[3] = 24\n", 2, 14,
       "exitMethod = 3: methodPercent[3] is 0 or not set: the method's base distance is 0, so "
       "every exit distance is the lower bound"},
      {point + "exitMethod = 8\nmethodPercent[8] = 50\n", 2, 14,
       "exitMethod = 8: methodBars[8] is 0 or not set: the method measures the last completed "
       "bar alone"},
      {point + "exitMinPoints = 15\n", 2, 17,
       "exitMinPoints = 15: the lower bound (15) is above the upper bound (0, exitMaxPoints not "
       "set): the upper bound wins, so every exit distance is 0 points"},
      {point + "distanceScale = 10\nexitMinPoints = 50\nexitMaxPoints = 40\nexitMaxAdjust = 10\n",
       3, 17,
       "exitMinPoints = 50: the lower bound (50) is above the upper bound (44): the upper bound "
       "wins, so every exit distance is 440 points"},
      {point + "breakoutBarsAlt = 20\n", 2, 19,
       "breakoutBarsAlt = 20: never used: the alternate channel needs regimeFlag = 1"},
  };
  // The overflow cases work out as follows. 40000000 minutes × 60 is 2400000000 seconds, and
  // subtracting 4294967296 leaves -1894967296. 300000000 × distanceScale 10 is 3000000000 points,
  // which wraps to -1294967296. In the bound case, 40 raised by exitMaxAdjust 10 percent is 44
  // units, and 44 × 10 gives 440 points.
  for (const auto& c : cases) {
    // Without a history, CheckSettings runs only the checks on the settings themselves. It returns
    // warnings and does not throw for these values.
    const auto warnings = Replay::CheckSettings(SettingsFrom(c.text));
    // Each case must give exactly one warning. A warning set off by the shared pointSize line or
    // by a neighbour would break the count.
    ASSERT_EQ(warnings.size(), 1u) << c.text;
    EXPECT_EQ(warnings[0].line, c.line) << c.text;
    EXPECT_EQ(warnings[0].column, c.column) << c.text;
    // As with the errors, only the start of the warning text is fixed.
    EXPECT_EQ(warnings[0].what.rfind(c.what, 0), 0u) << c.text << "what: " << warnings[0].what;
  }
  // A formatted warning has the shape "file:line: column N: warning: text" and ends with "; the
  // run goes on", so it reads like an error yet says that the run continues.
  EXPECT_EQ(Replay::FormatWarning("my.settings", {4, 15, "line0Method = 7: what it does"}),
            "my.settings:4: column 15: warning: line0Method = 7: what it does; the run goes on");
}

// Sound settings, and the values at the edges of what is meant, give no warning.
TEST(ReplaySettings, NoWarningForSoundValues) {
  // Every value here sits at the edge of the accepted range: rsi0Threshold 99, rsi1Threshold 0,
  // exitMinAdjust -100 and ageLevels 5. Exit method 11 has both its percent and its bars set,
  // breakoutBarsAlt comes with regimeFlag = 1, and exitMinPoints 10 lies below exitMaxPoints 50.
  // None of them may warn.
  const std::string edges =
      "pointSize = 0.001\nline0Method = 3\nline1Method = 0\nline0Price = 6\nrsi0Price = 0\n"
      "rsi0Threshold = 99\nrsi1Threshold = 0\nexitMethod = 11\nmethodPercent[11] = 30\n"
      "methodBars[11] = 10\nageLevels = 5\nregimeLevels = 3\nexitMinAdjust = -100\n"
      "limitOffset = -4\nbuyEntryPoints = -2\nregimeFlag = 1\nbreakoutBarsAlt = 20\n"
      "methodFixed[2] = 1\nexitAddExtra = 1\nexitMaxPoints = 50\nexitMinPoints = 10\n";
  EXPECT_TRUE(Replay::CheckSettings(SettingsFrom(edges)).empty());
}

// The settings against the history they are replayed over.
TEST(ReplaySettings, WarnsAboutWhatTheHistoryNeverReaches) {
  std::string rows;
  // The history is 40 hourly Unix-time rows with equal prices, 3600 seconds apart, so the checks
  // depend only on the number of bars and the highest price.
  for (int i = 0; i < 40; ++i) {
    rows += std::to_string(1672617600 + 3600 * i) + ",1.07,1.08,1.06,1.07,1\n";
  }
  const auto history = History(rows);
  const auto check = [&](const std::string& text) {
    // Passing the history turns on the checks that compare settings with its length and prices.
    return Replay::CheckSettings(SettingsFrom("pointSize = 0.00001\n" + text), &history);
  };
  const struct {
    std::string text;
    std::string what;  // "" for none
  } cases[] = {
      {"line0Period = 39\n", ""},
      {"line0Period = 40\n",
       "line0Period = 40: not shorter than the history (40 bars): line 0 is never computed"},
      {"rsi1Period = 400\n",
       "rsi1Period = 400: not shorter than the history (40 bars): RSI line "
       "1 is never computed"},
      {"limitHighBars = 39\n", ""},
      {"limitHighBars = 40\n",
       "limitHighBars = 40: more than the history's 39 completed bars: the engine takes all of "
       "them"},
      {"breakoutBars = 50\n",
       "breakoutBars = 50: more than the history's 39 completed bars: the engine takes all of "
       "them; orders wait for all the bars, so none opens"},
      {"exitMethod = 2\nmethodPercent[2] = 50\nmethodBars[2] = 45\n",
       "methodBars[2] = 45: more than the history's 39 completed bars: the engine takes all of "
       "them; orders wait for all the bars, so none opens"},
  };
  for (const auto& c : cases) {
    // A period must be shorter than the 40 bars, while a bar count may reach 39, the completed
    // bars. So 39 passes both checks, and 40 fails both, for different reasons.
    const auto warnings = check(c.text);
    if (c.what.empty()) {
      EXPECT_TRUE(warnings.empty()) << c.text << warnings.front().what;
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << c.text;
    EXPECT_EQ(warnings[0].what, c.what);
  }
  // Warnings come in the order of the lines, whichever check found them.
  const auto two = check("breakoutBars = 50\nline0Method = 9\n");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_LT(two[0].line, two[1].line);

  // A pointSize that leaves a price of 1.08 a fraction of a point stops the run.
  EXPECT_EQ(ErrorOf([&] { Replay::CheckSettings(SettingsFrom("pointSize = 5\n"), &history); }),
            "my.settings:1: column 13: pointSize = 5 makes the history's highest price 1.08 worth "
            "0.216 points: every distance of the settings dwarfs the prices, and no level means "
            "anything (0.00001 for five-digit quotes)");
  // 1.08 / 0.1 is 10.8 points, enough for the run to go ahead, so no InputError is thrown.
  EXPECT_EQ(ErrorOf([&] { Replay::CheckSettings(SettingsFrom("pointSize = 0.1\n"), &history); }),
            "");  // 10.8 points
}

TEST(ReplayTicks, WalkOpenLowHighCloseOnARisingBar) {
  // The fields after the time are open, low, high and close, so this bar opens at 1.0010, dips to
  // 1.0000, rises to 1.0030 and closes at 1.0020.
  const RateInfo rising{0, 1.0010, 1.0000, 1.0030, 1.0020, 0};  // open, low, high, close
  // With four ticks the prices are exactly open, low, high and close, in that order.
  const auto four = Replay::Ticks(rising, 4);
  ASSERT_EQ(four.size(), 4u);
  const double prices[] = {1.0010, 1.0000, 1.0030, 1.0020};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(four[i].price, prices[i], 1e-12) << i;
  // Each tick carries the bar's low and high so far, not the final ones. At the second tick the
  // high is still the open, 1.0010.
  EXPECT_NEAR(four[1].high, 1.0010, 1e-12);  // the high is not reached before the third tick
  // By the last tick the running low and high have reached the bar's own low and high.
  EXPECT_EQ(four[3].low, +rising.low);
  EXPECT_EQ(four[3].high, +rising.high);

  const RateInfo falling{0, 1.0020, 1.0000, 1.0030, 1.0010, 0};
  // With more ticks than the four corner prices, only the rules below are fixed. The first tick is
  // at the open and the last at the close. Each price lies within its own running range, and that
  // range stays inside the bar and never shrinks.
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
  // A single tick is placed at the close, not the open.
  const auto one = Replay::Ticks(falling, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].price, +falling.close);
  const RateInfo flat{0, 1.0, 1.0, 1.0, 1.0, 0};
  // On a bar with all four prices equal, every tick has that price.
  for (const auto& t : Replay::Ticks(flat, 5)) EXPECT_EQ(t.price, 1.0);
}

// The tests' bar history (bar_history.h) of `count` hourly bars, wide enough for signals and exits.
std::vector<RateInfo> Walk(int count) {
  // MakeHistory is given the bar count, 3 and WideHourly(). The bars are hourly.
  return TestData::MakeHistory(count, 3, TestData::WideHourly());
}

// Settings that switch everything on. `changes` (`name = value` lines) replace or add settings.
Replay::Settings SampleSettings(const std::string& changes = "") {
  // The settings start from all off. Only the fields set below are switched on.
  TestData::CallerSettings s = TestData::AllOff();
  s.lines[0] = {10, Method::kSimple, Price::kClose, 5, 5};
  s.lines[1] = {20, Method::kSimple, Price::kClose, 10, 10};
  s.rsi[0] = {14, Price::kClose, 30};
  s.rsi[1] = {14, Price::kClose, 30};
  s.limitLowBars = s.limitHighBars = s.breakoutBars = 12;
  s.buyEntryPoints = s.sellEntryPoints = 1;
  // Exit method 3 gets both methodBars and methodPercent. Without either one, CheckSettings would
  // warn about the method, as in its contradiction cases.
  s.exitMethod = 3;
  s.methodBars = 12;
  s.methodPercent = 50;
  // The lower bound 5 stays below the upper bound 40, so the bounds do not clash.
  s.exitMinPoints = 5;
  s.exitMaxPoints = 40;
  // The settings are written out as text and read back, so they pass through the same reader as a
  // file, with `changes` replacing or adding lines.
  return SettingsFrom(ReplayTest::WithChanges(TestData::SettingsText(s), changes));
}

TEST(ReplayRun, RecordsEveryBarAndCallsEachModePerTick) {
  const auto history = Walk(120);
  Replay::ReplayOptions options;
  // Five ticks per bar make each engine count below a multiple of 5 × 120.
  options.ticksPerBar = 5;
  std::size_t lastProgress = 0;
  // The callback receives the number of bars replayed so far. The last call must report the whole
  // history.
  const auto result = Replay::Run(history, SampleSettings(), options,
                                  [&](std::size_t done) { lastProgress = done; });
  EXPECT_EQ(lastProgress, history.size());
  ASSERT_EQ(result.bars.size(), history.size());
  // 120 bars × 5 ticks is 600 ticks.
  EXPECT_EQ(result.ticks, 5 * 120);
  // Mode kUpdate is called once per tick. The entry-signal and pending-price modes are each called
  // twice per tick, 1200 times.
  EXPECT_EQ(result.callsByMode[Mode::kUpdate], 5 * 120);
  EXPECT_EQ(result.callsByMode[Mode::kEntrySignal], 2 * 5 * 120);
  EXPECT_EQ(result.callsByMode[Mode::kPendingPrice], 2 * 5 * 120);
  // Bar i (from 0) has the short-history status while i + 1 < kShortHistoryBars. That makes
  // kShortHistoryBars − 1 bars short, and the count must agree with the per-bar statuses checked
  // next.
  EXPECT_EQ(result.shortHistoryBars, Status::kShortHistoryBars - 1);
  for (std::size_t i = 0; i < result.bars.size(); ++i) {
    const auto& r = result.bars[i];
    // Each record keeps its own bar unchanged, so records line up with the history by index.
    EXPECT_EQ(+r.bar.time, +history[i].time);
    EXPECT_EQ(+r.bar.close, +history[i].close);
    EXPECT_EQ(r.Status(), i + 1 < Status::kShortHistoryBars ? Status::kShortHistory : Status::kOk);
  }
}

TEST(ReplayRun, LastBarLevelsAreThoseOfTheWholeHistory) {
  // After the last tick of the last bar the engine has seen exactly the history: one mode-0 call
  // on fresh blocks over the same bars gives the same channel levels and simple-average bands.
  const auto history = Walk(150);
  const auto settings = SampleSettings();
  const auto result = Replay::Run(history, settings, Replay::ReplayOptions{});
  BlockStorage fresh;
  // A fresh BlockStorage gets the same settings, symbol ints and symbol reals as the run. Only the
  // tick-by-tick history differs.
  std::copy(settings.block.begin(), settings.block.end(), fresh.settings.begin());
  std::copy(settings.symbolInts.begin(), settings.symbolInts.end(), fresh.symbolInts.begin());
  std::copy(settings.symbolReals.begin(), settings.symbolReals.end(), fresh.symbolReals.begin());
  // One kUpdate call over the whole history on the fresh blocks. Its levels are the reference for
  // the run's last bar.
  Invoke(fresh.Blocks(), Mode::kUpdate, history.data(), static_cast<int>(history.size()));
  const auto& last = result.bars.back();
  // The limit and breakout levels must match the reference exactly.
  EXPECT_EQ(last.Level(Column::kLimitLower), fresh.limitLevels[0]);
  EXPECT_EQ(last.Level(Column::kLimitUpper), fresh.limitLevels[1]);
  EXPECT_EQ(last.Level(Column::kBreakoutUpper), fresh.breakoutLevels[0]);
  EXPECT_EQ(last.Level(Column::kBreakoutLower), fresh.breakoutLevels[1]);
  for (int k = 0; k < 4; ++k) {
    // The four band levels are compared with a tolerance of 1e-9.
    EXPECT_NEAR(last.Level(Column::kBand0Lower + k), fresh.bandLevels[k], 1e-9) << k;
  }
  // These checks make sure the levels are nonzero and the breakout channel is wider than zero.
  // Without them, equal levels above could just be 0 against 0.
  EXPECT_GT(fresh.limitLevels[0], 0.0);
  EXPECT_GT(fresh.breakoutLevels[0], fresh.breakoutLevels[1]);
}

// The replay's orders are the sample's trading: limit orders of the trade planner, filled after
// the warm-up, one side at a time, each closed at its take profit or its stop loss.
TEST(ReplayRun, OrdersAreTheSampleTradingAtThePendingPrices) {
  const auto history = Walk(400);
  const auto result = Replay::Run(history, SampleSettings(), Replay::ReplayOptions{});
  // 400 bars are enough for the sample settings to fill at least one order.
  ASSERT_FALSE(result.trades.empty());
  // Every filled order came from a send request, so there are at least as many sends as trades.
  EXPECT_GE(result.requests[Trading::RequestKind::kSend],
            static_cast<long long>(result.trades.size()));
  int closed = 0;
  for (const auto& t : result.trades) {
    // `openBar` indexes result.bars, so each trade's opening bar record can be looked up.
    const auto& opened = result.bars[static_cast<std::size_t>(t.openBar)];
    EXPECT_FALSE(opened.warmUp) << t.id;
    EXPECT_EQ(opened.Status(), Status::kOk) << t.id;
    // A negative closeBar marks an order still open at the end of the history. Its reason must
    // then be kOpen.
    if (t.closeBar < 0) {
      EXPECT_EQ(t.closeReason, Replay::CloseReason::kOpen) << t.id;
      continue;
    }
    ++closed;
    EXPECT_GE(t.closeBar, t.openBar) << t.id;
    EXPECT_TRUE(t.closeReason == Replay::CloseReason::kExitLevel ||
                t.closeReason == Replay::CloseReason::kStop)
        << t.id;
    // One position at a time: the next fill comes after this one closed.
    if (static_cast<std::size_t>(t.id) < result.trades.size()) {
      const auto& next = result.trades[static_cast<std::size_t>(t.id)];
      EXPECT_GE(next.openTime, t.closeTime) << t.id;
    }
  }
  EXPECT_GT(closed, 0);
  for (const auto& r : result.bars) {
    // A bar records at most one exit, and each recorded exit distance is above 0 points.
    EXPECT_LE(r.exits.size(), 1u);
    for (const auto& e : r.exits) EXPECT_GT(e.exitPoints, 0);
  }
}

// Orders wait for status 0 and for what their exit level reads: the bars that the channel and the
// exit method scan, the breakout levels and the levels of RSI line 0.
TEST(ReplayRun, OrdersWaitUntilTheEngineIsWarm) {
  const auto history = Walk(400);
  const struct {
    std::string settings;  // added to the sample settings, replacing what they set
    // This is the number of leading bars in which no order may open. The last case equals the
    // whole history, so no order opens at all.
    int warmUpBars;
  } cases[] = {
      {"", Status::kShortHistoryBars - 1},  // status 0 from the 30th bar
      {"breakoutBars = 60\n", 60},          // 60 completed bars from the 61st
      {"methodBars[3] = 80\n", 80},
      {"methodBars[3] = 80\nmethodFixed[3] = 1\n", Status::kShortHistoryBars - 1},
      {"rsi0Period = 45\n", 45},  // RSI line 0 has levels once the history is longer than 45
      {"rsi0Period = 45\nrsi0Threshold = 0\n", Status::kShortHistoryBars - 1},
      {"breakoutBars = 500\n", 400},  // never
  };
  // Each case is added to the sample settings and replayed over the same 400 bars.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    const auto result = Replay::Run(history, SampleSettings(c.settings), Replay::ReplayOptions{});
    EXPECT_EQ(result.warmUpBars, c.warmUpBars);
    for (std::size_t i = 0; i < result.bars.size(); ++i) {
      // Exactly the bars before warmUpBars are marked warm-up.
      EXPECT_EQ(result.bars[i].warmUp, static_cast<int>(i) < c.warmUpBars) << i;
    }
    for (const auto& t : result.trades) EXPECT_GE(t.openBar, c.warmUpBars) << t.id;
    // When the warm-up ends inside the history, trades must occur, and a signal must fall inside
    // the warm-up. Otherwise the check that trades open only after it would pass without showing
    // anything.
    if (c.warmUpBars < 400) {
      EXPECT_FALSE(result.trades.empty());
      // Signals before the end of the warm-up open nothing.
      bool early = false;
      for (int i = 0; i < c.warmUpBars; ++i) {
        early |= result.bars[static_cast<std::size_t>(i)].buySignal ||
                 result.bars[static_cast<std::size_t>(i)].sellSignal;
      }
      EXPECT_TRUE(early);
    } else {
      // breakoutBars = 500 is more than the 400 bars, so the warm-up never ends and no trade is
      // made.
      EXPECT_TRUE(result.trades.empty());
    }
  }
}

// What a warning says the engine does with a value is what the replay sees it do.
TEST(ReplaySettings, WarningsSayWhatTheEngineDoes) {
  const auto history = Walk(200);
  using Record = Replay::BarRecord;
  // all() applies a check to every bar record of a run.
  const auto all = [](const Replay::ReplayResult& r, auto holds) {
    return std::all_of(r.bars.begin(), r.bars.end(), holds);
  };
  // A level the engine did not produce is recorded as 0.0, so "none" means that every listed
  // column reads 0.0.
  const auto none = [](const Record& b, std::initializer_list<int> columns) {
    return std::all_of(columns.begin(), columns.end(), [&](int c) { return b.Level(c) == 0.0; });
  };
  const struct {
    std::string setting;
    std::function<bool(const Replay::ReplayResult&)> seen;
  } cases[] = {
      {"line0Method = 7\n",  // line 0 stays as it is: no values, no band levels
       [&](const auto& r) {
         return all(r, [&](const Record& b) {
           return none(b, {Column::kLine0, Column::kBand0Lower, Column::kBand0Upper});
         });
       }},
      {"line1Price = 9\n",  // every price is 0.0: no values, no band levels
       [&](const auto& r) {
         return all(r, [&](const Record& b) {
           return none(b, {Column::kLine1, Column::kBand1Lower, Column::kBand1Upper});
         });
       }},
      {"rsi0Price = 7\n",  // its RSI stays 0 and it gives no price levels
       [&](const auto& r) {
         return all(r, [&](const Record& b) {
           return none(b, {Column::kRsi0, Column::kRsi0Lower, Column::kRsi0Upper});
         });
       }},
      {"rsi1Threshold = -30\n",  // no price levels
       [&](const auto& r) {
         return all(r, [&](const Record& b) {
           return none(b, {Column::kRsi1Lower, Column::kRsi1Upper});
         });
       }},
      {"line0LowerDistance = -5\n",  // the lower band is off, the upper one is not
       [&](const auto& r) {
         return all(r, [&](const Record& b) { return none(b, {Column::kBand0Lower}); }) &&
                r.bars.back().Level(Column::kBand0Upper) > 0.0;
       }},
      {"holdA = 1\n",  // no line, band, channel or RSI level
       [&](const auto& r) {
         // Every column of the level table that mode 0 computes: the lines, RSI values, levels.
         return all(r, [](const Record& b) {
           // Only columns of kind kLevel or kRsi are checked. Bar prices and other columns may
           // still be nonzero.
           for (int c = 0; c < Column::kCount; ++c) {
             const int kind = Column::kColumns[c].kind;
             if ((kind == ColumnKind::kLevel || kind == ColumnKind::kRsi) && b.Level(c) != 0.0) {
               return false;
             }
           }
           return true;
         });
       }},
      {"exitMethod = 20\n",  // the exit distance is the lower bound: 5 units of 10 points
       [&](const auto& r) {
         // `any` makes sure at least one exit was recorded. Otherwise the loop would pass with no
         // exit to check.
         bool any = false;
         for (const Record& b : r.bars) {
           for (const auto& e : b.exits) {
             any = true;
             // The run's exit distance must be 50 points at every exit.
             if (e.exitPoints != 50) return false;
           }
         }
         return any;
       }},
  };
  for (const auto& c : cases) {
    // Each case adds one setting to the sample settings.
    const auto settings = SampleSettings(c.setting);
    // The added setting must give exactly one warning, so the effect the run checks is the one
    // that warning describes.
    ASSERT_EQ(Replay::CheckSettings(settings).size(), 1u) << c.setting;
    EXPECT_TRUE(c.seen(Replay::Run(history, settings, Replay::ReplayOptions{}))) << c.setting;
  }
  // A flag that "acts as 0" gives the run of 0.
  const auto asZero = Replay::Run(history, SampleSettings("regimeFlag = 2\n"), {});
  const auto zero = Replay::Run(history, SampleSettings(), {});
  ASSERT_EQ(asZero.trades.size(), zero.trades.size());
  for (std::size_t i = 0; i < zero.trades.size(); ++i) {
    EXPECT_EQ(asZero.trades[i].closePrice, zero.trades[i].closePrice) << i;
  }
}

// The sample's trading worked by hand on a 5-digit quote with a 10-point spread: a buy limit at
// the mode-2 price with its protective stop 300 points below, filled where Ask reaches it, given
// its exit level as take profit and closed there; then a sell limit filled where Bid reaches it
// and closed at its protective stop, where Ask reaches it.
TEST(ReplayTrading, LimitOrdersFillAndCloseAtTheirLevels) {
  Replay::TradingPolicy policy;
  // A distance scale of 10, and a spread of 0.00010, which is 10 points at a point of 0.00001.
  policy.distanceScale = 10;
  policy.spread = 0.00010;
  Replay::SampleTrader trader(policy);
  std::vector<Replay::Trade> trades;
  const std::int32_t t0 = 1672617600;
  // The exit level is 1.10500 whatever argument it is called with.
  const auto exit = [](int) { return 1.10500; };
  // Move gives the trader bar 0's time and price before any order exists. No fill can happen yet.
  trader.Move(0, t0, 1.10000, trades);
  // The third and fourth arguments are the buy and sell limit prices, with 0.0 meaning no order on
  // that side. Only the buy at 1.09800 is sent.
  trader.Plan(t0, 1.10000, 1.09800, 0.0, exit, trades);
  EXPECT_EQ(trader.Requests()[Trading::RequestKind::kSend], 1);
  // Ask is Bid plus the spread: 1.09700 + 0.00010 = 1.09710, at or below the limit 1.09800. The
  // buy fills at its limit price, not at the Ask.
  trader.Move(1, t0 + 3600, 1.09700, trades);  // Ask from 1.10010 down to 1.09710
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].side, OrderType::kBuy);
  EXPECT_NEAR(trades[0].openPrice, 1.09800, 1e-12);
  EXPECT_EQ(trades[0].openBar, 1);
  // With the buy open, planning sends no second order. It makes one modify instead, which gives
  // the position its take profit.
  trader.Plan(t0 + 3600, 1.09700, 1.09600, 0.0, exit, trades);  // the take profit, no second buy
  EXPECT_EQ(trader.Requests()[Trading::RequestKind::kSend], 1);
  EXPECT_EQ(trader.Requests()[Trading::RequestKind::kModify], 1);
  // Bid 1.10600 reaches the take profit at 1.10500, and the close is at that level, not at the
  // Bid.
  trader.Move(2, t0 + 7200, 1.10600, trades);
  EXPECT_EQ(trades[0].closeReason, Replay::CloseReason::kExitLevel);
  EXPECT_NEAR(trades[0].closePrice, 1.10500, 1e-12);
  // (1.10500 − 1.09800) / 0.00001 = 700 points.
  EXPECT_NEAR(Replay::TradePoints(trades[0], 0.00001), 700, 1e-6);

  // Now only a sell limit at 1.10800 is planned. Its stop sits 300 points above, at 1.11100.
  trader.Plan(t0 + 7200, 1.10600, 0.0, 1.10800, exit, trades);
  // Bid 1.10900 reaches the sell limit, so it fills at 1.10800.
  trader.Move(3, t0 + 10800, 1.10900, trades);
  ASSERT_EQ(trades.size(), 2u);
  EXPECT_EQ(trades[1].side, OrderType::kSell);
  EXPECT_NEAR(trades[1].openPrice, 1.10800, 1e-12);
  // Ask = 1.11050 + 0.00010 = 1.11060, still short of the stop.
  trader.Move(4, t0 + 14400, 1.11050, trades);  // Ask 1.11060: short of the stop at 1.11100
  EXPECT_EQ(trades[1].closeReason, Replay::CloseReason::kOpen);
  // Ask = 1.11100 + 0.00010 = 1.11110, past the stop. The close is at the stop price.
  trader.Move(5, t0 + 18000, 1.11100, trades);  // Ask 1.11110 passes it
  EXPECT_EQ(trades[1].closeReason, Replay::CloseReason::kStop);
  EXPECT_NEAR(trades[1].closePrice, 1.11100, 1e-12);
  // For a sell, points are (open − close) / point: (1.10800 − 1.11100) / 0.00001 = −300.
  EXPECT_NEAR(Replay::TradePoints(trades[1], 0.00001), -300, 1e-6);
  EXPECT_TRUE(trader.OpenTrades().empty());
}

// The figures of a trade list worked by hand: a win of 25 points, then losses of 8 and 12.
TEST(ReplayTrades, ThreeOrdersWorkedByHand) {
  const auto trade = [](int id, int side, double open, double close, Replay::CloseReason reason,
                        int hour) {
    // Each trade is given a one-hour life starting `hour` hours after the first time used in these
    // tests.
    Replay::Trade t;
    t.id = id;
    t.side = side;
    t.openPrice = open;
    t.openTime = 1672617600 + 3600 * hour;
    t.openBar = hour;
    t.closeBar = hour + 1;
    t.closeTime = t.openTime + 3600;
    t.closePrice = close;
    t.closedAtExit = true;
    t.closeReason = reason;
    return t;
  };
  using R = Replay::CloseReason;
  const std::vector<Replay::Trade> trades = {
      trade(1, OrderType::kBuy, 1.0010, 1.0035, R::kExitLevel, 30),
      trade(2, OrderType::kSell, 1.0020, 1.0028, R::kStop, 33),
      trade(3, OrderType::kBuy, 1.0040, 1.0028, R::kStop, 40),
  };
  // At a point of 0.0001, trade 1 is a buy making (1.0035 − 1.0010) / 0.0001 = +25. Trade 2 is a
  // sell making (1.0020 − 1.0028) / 0.0001 = −8. Trade 3 is a buy making (1.0028 − 1.0040) /
  // 0.0001 = −12.
  const auto stats = Replay::ComputeTradeStats(trades, 0.0001);
  EXPECT_EQ(stats.closed, 3);
  EXPECT_EQ(stats.atExitLevel, 1);
  EXPECT_EQ(stats.atStop, 2);
  EXPECT_EQ(stats.won, 1);
  EXPECT_EQ(stats.lost, 2);
  // One win in three closed trades gives 33.33 percent.
  EXPECT_NEAR(stats.WinRate(), 100.0 / 3, 1e-9);
  EXPECT_NEAR(stats.AverageWin(), 25, 1e-6);
  // The average loss is (−8 − 12) / 2 = −10, kept negative.
  EXPECT_NEAR(stats.AverageLoss(), -10, 1e-6);
  // The profit factor is gross win over gross loss: 25 / 20 = 1.25.
  EXPECT_NEAR(stats.ProfitFactor(), 1.25, 1e-6);
  EXPECT_NEAR(stats.net, 5, 1e-6);
  // The running total goes 25, then 17, then 5. The largest fall from a peak is 25 − 5 = 20.
  EXPECT_NEAR(stats.largestDrawdown, 20, 1e-6);  // from +25 after #1 down to +5 after #3

  std::ostringstream csv;
  // NumberFormat{4, false} writes prices with 4 decimals. The points column gets one decimal
  // either way.
  Replay::WriteTradesCsv(csv, trades, 0.0001, Replay::NumberFormat{4, false});
  // Times use the date-and-minute form of FormatTime. The close reasons are written as "exit" and
  // "stop", and a sell's points keep their sign.
  EXPECT_EQ(csv.str(),
            "id,side,openTime,openPrice,closeTime,closePrice,closeReason,points\n"
            "1,buy,2023.01.03 06:00,1.0010,2023.01.03 07:00,1.0035,exit,25.0\n"
            "2,sell,2023.01.03 09:00,1.0020,2023.01.03 10:00,1.0028,stop,-8.0\n"
            "3,buy,2023.01.03 16:00,1.0040,2023.01.03 17:00,1.0028,stop,-12.0\n");
}

// The figures at their edges: no closed order, no loss, a break-even order, an order still open.
TEST(ReplayTrades, FiguresWithoutLossesOrWins) {
  const auto trade = [](int id, int side, double open, double close, Replay::CloseReason reason) {
    Replay::Trade t;
    t.id = id;
    t.side = side;
    t.openBar = id;
    t.openPrice = open;
    // A closeBar of −1 marks the trade as open, as the run records it.
    t.closeBar = reason == Replay::CloseReason::kOpen ? -1 : id + 1;
    t.closePrice = close;
    t.closeReason = reason;
    return t;
  };
  using R = Replay::CloseReason;
  const std::vector<Replay::Trade> openOnly = {trade(1, OrderType::kBuy, 1.0, 0.0, R::kOpen)};
  // No trade is closed, so the win rate is given as 0 and the profit factor is NaN, 0 / 0, not 0.
  const auto none = Replay::ComputeTradeStats(openOnly, 0.01);
  EXPECT_EQ(none.closed, 0);
  EXPECT_EQ(none.stillOpen, 1);
  EXPECT_EQ(none.WinRate(), 0.0);
  EXPECT_TRUE(std::isnan(none.ProfitFactor()));

  const std::vector<Replay::Trade> noLoss = {
      trade(1, OrderType::kSell, 1.10, 1.05, R::kExitLevel),  // +5 points
      trade(2, OrderType::kBuy, 1.10, 1.10, R::kStop),        // break-even: neither
  };
  // At a point of 0.01, the sell from 1.10 to 1.05 makes +5. The buy opened and closed at 1.10
  // makes 0 and counts as neither won nor lost, though it is closed.
  const auto wins = Replay::ComputeTradeStats(noLoss, 0.01);
  EXPECT_EQ(wins.won, 1);
  EXPECT_EQ(wins.lost, 0);
  // The break-even trade is still among the closed trades, so the win rate is 1 of 2, 50 percent.
  EXPECT_NEAR(wins.WinRate(), 50.0, 1e-9);
  // With no losses the average loss is 0, and the profit factor is a win over zero loss, infinite.
  EXPECT_EQ(wins.AverageLoss(), 0.0);
  EXPECT_TRUE(std::isinf(wins.ProfitFactor()));
  // The total never falls, so the largest drawdown is 0.
  EXPECT_EQ(wins.largestDrawdown, 0.0);

  // A loss first: the drawdown is measured from the start at 0.
  const std::vector<Replay::Trade> lossFirst = {
      trade(1, OrderType::kBuy, 1.10, 1.07, R::kStop),       // -3
      trade(2, OrderType::kBuy, 1.10, 1.15, R::kExitLevel),  // +5
  };
  // The drawdown starts from the total of 0 before the first trade. The fall to −3 counts even
  // though no win came first.
  EXPECT_NEAR(Replay::ComputeTradeStats(lossFirst, 0.01).largestDrawdown, 3.0, 1e-9);

  std::ostringstream csv;
  // An open trade gets its opening columns, with a time of 0 formatted like any other. Its close
  // columns and points stay empty, and its reason is "open".
  Replay::WriteTradesCsv(csv, openOnly, 0.01, Replay::NumberFormat{2, false});
  EXPECT_EQ(csv.str(),
            "id,side,openTime,openPrice,closeTime,closePrice,closeReason,points\n"
            "1,buy,1970.01.01 00:00,1.00,,,open,\n");
}

// --precision full: every number of the table reads back as the double the replay recorded.
TEST(ReplayTable, FullPrecisionReadsBackTheSameDoubles) {
  const auto result = Replay::Run(Walk(120), SampleSettings(), Replay::ReplayOptions{});
  std::ostringstream full, rounded;
  // The same run is written twice: once with full precision and once rounded to 5 decimals.
  Replay::WriteBarsCsv(full, result, Replay::NumberFormat{5, true});
  Replay::WriteBarsCsv(rounded, result, Replay::NumberFormat{5, false});
  std::istringstream in(full.str()), inRounded(rounded.str());
  std::string line, lineRounded;
  std::getline(in, line);
  std::getline(inRounded, lineRounded);
  // Both tables must share the header, so column k means the same thing in both.
  EXPECT_EQ(line, lineRounded);  // the same columns
  // getline drops an empty last cell. That is why a line may have one cell fewer than there are
  // columns.
  const auto cells = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string cell;
    while (std::getline(ss, cell, ',')) out.push_back(cell);
    return out;
  };
  const std::vector<Replay::TableColumn>& columns = Replay::TableColumns();
  using Kind = Replay::CellKind;
  int numbers = 0;
  for (const auto& r : result.bars) {
    ASSERT_TRUE(std::getline(in, line));
    ASSERT_TRUE(std::getline(inRounded, lineRounded));
    const auto c = cells(line);
    const auto cr = cells(lineRounded);
    ASSERT_GE(c.size(), columns.size() - 1);  // the exits may be an empty last cell
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const Kind kind = columns[k].kind;
      // Only the number columns are compared: prices, levels, RSI values and pending prices.
      if (kind != Kind::kPrice && kind != Kind::kLevel && kind != Kind::kRsi &&
          kind != Kind::kPending) {
        continue;
      }
      const double value = Replay::CellValue(r, columns[k]);
      // A zero that is not a bar price stands for "no level" and is written as an empty cell. Bar
      // prices are written even when 0.
      if (value == 0.0 && kind != Kind::kPrice) {  // no level: an empty cell
        EXPECT_EQ(c[k], "") << columns[k].name;
        continue;
      }
      ++numbers;
      // In the full table, strtod must give back exactly the recorded double, not just a close
      // value.
      EXPECT_EQ(std::strtod(c[k].c_str(), nullptr), value) << columns[k].name << " " << c[k];
      // The default table is the same value rounded: to 2 decimals for RSI values, else 5.
      char text[64];
      // The rounded table must match printf's "%.*f" at 2 decimals for RSI values and 5 for the
      // rest.
      std::snprintf(text, sizeof text, "%.*f", kind == Kind::kRsi ? 2 : 5, value);
      EXPECT_EQ(cr[k], text) << columns[k].name;
    }
  }
  // More than 20 numbers per bar on average across the 120 bars must have been compared, so an
  // almost empty table cannot pass.
  EXPECT_GT(numbers, 120 * 20);
}

}  // namespace
