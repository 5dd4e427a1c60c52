// The string helpers: trimming, integer recognition and reading, integer to text, narrow to wide.

#include "utils/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "debug_capture.h"
#include "utils/error.h"

namespace {

using TestSupport::DebugCapture;
using Utils::CUtilsError;

TEST(Trim, SetsAndResults) {
  struct Case {
    std::wstring text;
    const wchar_t* set;
    bool leftRemoved;
    std::wstring afterLeft;
    bool rightRemoved;  // applied to afterLeft
    std::wstring afterBoth;
  };
  const Case cases[] = {
      {L" \tabc ", nullptr, true, L"abc ", true, L"abc"},
      {L"\r\n x \n\r", nullptr, true, L"x \n\r", true, L"x"},
      {L"   ", nullptr, true, L"", false, L""},
      {L"", nullptr, false, L"", false, L""},
      {L"abc", nullptr, false, L"abc", false, L"abc"},
      {L" abc ", L"", false, L" abc ", false, L" abc "},
      {L"\v\fabc\f", nullptr, false, L"\v\fabc\f", false, L"\v\fabc\f"},  // only the four
      {L"00700", L"0", true, L"700", true, L"7"},
      {L"-007", L"0", false, L"-007", false, L"-007"},
      {L"xyXabcYyx", L"xy", true,
       L"Xabc"
       L"Yyx",
       true, L"XabcY"},  // exact code units, no case
      {std::wstring(L"\0a\0", 3), nullptr, false, std::wstring(L"\0a\0", 3), false,
       std::wstring(L"\0a\0", 3)},  // the set's terminator is not one of its characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "text [" << std::string(c.text.begin(), c.text.end()) << "]");
    std::wstring text = c.text;
    EXPECT_EQ(Utils::TrimLeft(text, c.set), c.leftRemoved);
    EXPECT_EQ(text, c.afterLeft);
    EXPECT_EQ(Utils::TrimRight(text, c.set), c.rightRemoved);
    EXPECT_EQ(text, c.afterBoth);
  }
}

TEST(Trim, RightAloneStopsAtTheFirstCharacterOutsideTheSet) {
  std::wstring text = L" a b \t";
  EXPECT_TRUE(Utils::TrimRight(text));
  EXPECT_EQ(text, L" a b");
  text = L"   ";
  EXPECT_TRUE(Utils::TrimRight(text));
  EXPECT_EQ(text, L"");
}

TEST(Integer, Recognition) {
  struct Case {
    std::wstring text;
    bool integer;
  };
  const Case cases[] = {
      {L"", false},    {L"12", true},   {L"-12", true},  {L"+12", true}, {L"1 2", false},
      {L" 12", false}, {L"12 ", false}, {L"12a", false}, {L"-", true},   {L"+", true},
      {L"--1", false}, {L"+-1", false}, {L"1-", false},  {L"0", true},   {L"\x0661", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utils::IsIntegerNumber(c.text), c.integer)
        << std::string(c.text.begin(), c.text.end());
  }
}

TEST(Integer, Values) {
  struct Case {
    std::wstring text;
    int value;
  };
  const Case cases[] = {
      {L"007", 7},
      {L"-05", -5},
      {L"+9", 9},
      {L"0", 0},
      {L"000", 0},
      {L"-", 0},
      {L"+", 0},
      {L"-0", 0},
      {L"+000", 0},
      {L"1440", 1440},
      {L"43200", 43200},
      {L"2147483647", INT_MAX},
      {L"-2147483648", INT_MIN},
      {L"-00002147483648", INT_MIN},
      // Outside the 32-bit range: saturated.
      {L"2147483648", INT_MAX},
      {L"+0002147483648", INT_MAX},
      {L"-2147483649", INT_MIN},
      {L"99999999999999999999999999", INT_MAX},
      {L"-99999999999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utils::ToInteger(c.text), c.value) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(Integer, TextsThatAreNotIntegersRaiseTheirErrors) {
  const std::wstring texts[] = {L"abc", L"", L" 12", L"1 2", L"12a", L"--1"};
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    DebugCapture capture;
    const std::wstring expected = L"String [" + text + L"] is not integer number.";
    try {
      Utils::ToInteger(text);
      ADD_FAILURE() << "no error";
    } catch (const CUtilsError& error) {
      EXPECT_EQ(error.GetHResult(), HRESULT(0x80004005));
      EXPECT_EQ(error.GetUserText(), expected);
    }
    EXPECT_EQ(capture.Writes(), std::vector<std::wstring>{expected + L"."});
  }
}

TEST(Integer, ToText) {
  struct Case {
    int value;
    std::wstring text;
  };
  const Case cases[] = {
      {0, L"0"},
      {7, L"7"},
      {-1, L"-1"},
      {43200, L"43200"},
      {INT_MAX, L"2147483647"},
      {INT_MIN, L"-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utils::IntToWString(c.value), c.text) << c.value;
  EXPECT_EQ(Utils::IntToWString(INT_MIN).size(), 11u);
}

TEST(NarrowToWide, Conversions) {
  ASSERT_EQ(GetACP(), 1252u) << "the test prefix runs with the Western European ANSI code page";
  struct Case {
    std::string text;
    UINT codePage;
    std::wstring wide;
  };
  const Case cases[] = {
      {"abc", CP_ACP, L"abc"},
      {"EURUSD", CP_ACP, L"EURUSD"},
      {"\xE9\x80", CP_ACP, L"\u00E9\u20AC"},  // e acute and the euro sign in 1252
      {"\xC3\xA9", CP_UTF8, L"\u00E9"},
      {std::string("ab\0cd", 5), CP_ACP, L"ab"},  // up to the first NUL byte
      {std::string("\0cd", 3), CP_ACP, L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utils::MultiByteToWString(c.text, c.codePage), c.wide) << c.text;
  }
}

TEST(NarrowToWide, EmptyTextMakesNoSystemCall) {
  // A code page that the system rejects: any call would fail.
  DebugCapture capture;
  EXPECT_EQ(Utils::MultiByteToWString(std::string(), 12345), L"");
  EXPECT_TRUE(capture.Writes().empty());
}

TEST(NarrowToWide, FailureCarriesTheLastError) {
  DebugCapture capture;
  try {
    Utils::MultiByteToWString("abc", 12345);
    FAIL() << "no error";
  } catch (const CUtilsError& error) {
    // ERROR_INVALID_PARAMETER (87) as an HRESULT.
    EXPECT_EQ(error.GetHResult(), HRESULT(0x80070057));
    EXPECT_EQ(error.GetUserText(), L"MultiByteToWideChar failed");
    EXPECT_EQ(capture.Writes(), std::vector<std::wstring>{error.GetDescription()});
  }
}

}  // namespace
