// Item texts of the Open Offline list read as symbol and period, and matched against requests.
#include "offline/matching.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

using Offline::EqualsNoCase;
using Offline::MatchesRequest;
using Offline::PeriodTextToMinutes;
using Offline::Request;
using Offline::SplitItemText;

TEST(SplitItemText, CutsAtTheFirstCommaAndTrimsBothHalves) {
  struct Case {
    std::wstring item, symbol, period;
  } cases[] = {
      {L"EURUSD , m15", L"EURUSD", L"m15"},
      {L"EURUSD,H4", L"EURUSD", L"H4"},
      {L" \tGBPUSD\r\n,\n Daily \t", L"GBPUSD", L"Daily"},
      {L"EURUSD", L"EURUSD", L""},
      {L"A,B,C", L"A", L"B,C"},
      {L"A , B , C", L"A", L"B , C"},
      {L",H1", L"", L"H1"},
      {L"EUR USD,H 1", L"EUR USD", L"H 1"},
      {L"", L"", L""},
      {L" , ", L"", L""},
      // Only space, tab, CR and LF are trimmed.
      {L"\vX\v,\vM1", L"\vX\v", L"\vM1"},
  };
  for (const Case& c : cases) {
    const Offline::ItemParts parts = SplitItemText(c.item);
    EXPECT_EQ(parts.symbol, c.symbol) << "item [" << c.item << "]";
    EXPECT_EQ(parts.period, c.period) << "item [" << c.item << "]";
  }
}

TEST(PeriodTextToMinutes, WordsAndLetterForms) {
  struct Case {
    std::wstring text;
    int minutes;
  } cases[] = {
      {L"Monthly", 43200}, {L"monthly", 43200}, {L"MONTHLY", 43200}, {L"Weekly", 10080},
      {L"wEEKLY", 10080},  {L"Daily", 1440},    {L"daily", 1440},    {L"M1", 1},
      {L"m15", 15},        {L"M30", 30},        {L"M0", 0},          {L"M-", 0},
      {L"M+", 0},          {L"M-5", -5},        {L"M+7", 7},         {L"M007", 7},
      {L"H4", 240},        {L"h1", 60},         {L"H-2", -120},      {L"H000", 0},
      {L"D1", 0},          {L"W1", 0},          {L"x99", 0},         {L"55", 0},
      {L"#-3", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PeriodTextToMinutes(c.text), std::optional<int>(c.minutes)) << "[" << c.text << "]";
  }
  // The product is a 32-bit one that wraps: 60 * 35791395 = 2147483700 = 2^31 + 52.
  EXPECT_EQ(PeriodTextToMinutes(L"H35791395"), std::optional<int>(INT_MIN + 52));
  EXPECT_EQ(PeriodTextToMinutes(L"H-35791395"), std::optional<int>(INT_MAX - 51));
}

TEST(PeriodTextToMinutes, TextsWithoutAPeriodAreSkipped) {
  const std::wstring skipped[] = {
      L"",          // empty
      L"M",         // nothing after the letter
      L"H",         //
      L"5",         // a digit alone: its rest is empty
      L"MN1",       // rest "N1"
      L"M 5",       // rest " 5"
      L"M5a",       //
      L"M1.5",      //
      L"H4,M1",     // a second comma stays in the period text
      L"Daily1",    // not the whole word: letter D, rest "aily1"
      L"DailyX",    //
      L"Day",       //
      L"Monthly ",  // untrimmed here: not the whole word
      L" M5",       // first character a space, rest "M5"
      L"M--1",      //
      L"M+-1",      //
  };
  for (const std::wstring& text : skipped) {
    EXPECT_EQ(PeriodTextToMinutes(text), std::nullopt) << "[" << text << "]";
  }
}

TEST(MatchesRequest, SymbolIgnoresCaseButNotLengthAndMinutesMustBeEqual) {
  struct Case {
    std::wstring item;
    Request request;
    bool matches;
  } cases[] = {
      {L"EURUSD,H1", {L"EURUSD", 60}, true},
      {L"eurusd,H1", {L"EURUSD", 60}, true},
      {L"EURUSD,H1", {L"eurusd", 60}, true},
      {L" EURUSD , m15 ", {L"EURUSD", 15}, true},
      {L"GBPUSD,Monthly", {L"GBPUSD", 43200}, true},
      {L"GBPUSD,weekly", {L"gbpusd", 10080}, true},
      {L"GBPUSD,DAILY", {L"GBPUSD", 1440}, true},
      {L"EURUSD,H1", {L"EURUSD", 240}, false},
      {L"EURUSD,H4", {L"EURUSD", 240}, true},
      {L"EURUSDm,H1", {L"EURUSD", 60}, false},  // a suffixed item symbol
      {L"EURUSD,H1", {L"EURUSDm", 60}, false},  // a suffixed request symbol
      {L"EURUSD.,H1", {L"EURUSD", 60}, false},
      {L"EURUSD,H1", {L" EURUSD", 60}, false},  // the request is not trimmed
      {L"EURUSD", {L"EURUSD", 0}, false},       // no comma: no period
      {L"EURUSD,", {L"EURUSD", 0}, false},
      {L"EURUSD,M", {L"EURUSD", 0}, false},
      {L"EURUSD,M0", {L"EURUSD", 0}, true},
      {L"EURUSD,X5", {L"EURUSD", 0}, true},  // any other letter: 0 minutes
      {L"EURUSD,X5", {L"EURUSD", 5}, false},
      {L"EURUSD,H1,M1", {L"EURUSD", 60}, false},  // two commas: skipped
      {L"EURUSD,H1,M1", {L"EURUSD", 0}, false},
      {L"EURUSD,Daily1", {L"EURUSD", 0}, false},
      {L"EURUSD,M-5", {L"EURUSD", -5}, true},
      {L",H1", {L"", 60}, true},  // an empty request symbol
      {L" ,H1", {L"", 60}, true},
      {L",H1", {L"EURUSD", 60}, false},
      {L"EURUSD,H1", {L"", 60}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesRequest(c.item, c.request), c.matches)
        << "item [" << c.item << "] request [" << c.request.symbol << "] " << c.request.minutes;
  }
}

TEST(EqualsNoCase, WholeTextsIgnoringCase) {
  EXPECT_TRUE(EqualsNoCase(L"Daily", L"DAILY"));
  EXPECT_TRUE(EqualsNoCase(L"sysListView32", L"SysListView32"));
  EXPECT_TRUE(EqualsNoCase(L"", L""));
  EXPECT_FALSE(EqualsNoCase(L"a", L""));
  EXPECT_FALSE(EqualsNoCase(L"", L"a"));
  EXPECT_FALSE(EqualsNoCase(L"Daily", L"Daily "));
  EXPECT_FALSE(EqualsNoCase(L"Button", L"Buttons"));
}

}  // namespace
