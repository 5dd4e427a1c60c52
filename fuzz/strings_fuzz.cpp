// Fuzz target: the string helpers and the Open Offline list-item matching, built natively against
// the stand-in Win32 functions of fuzz/winshim.
//
// From the input come an item text of up to 1023 UTF-16 code units (mostly from the characters
// that item texts and period texts are made of, sometimes any non-NUL unit), a trim set, a request
// and a narrow text. Besides the sanitizers' checks, the target checks what holds for every text:
// trimming removes only set characters from one end, an accepted integer text is read without an
// error and to its value, a rejected one raises the documented error, integers survive the trip
// to text and back, nothing but ToInteger on a non-integer raises, and an item always matches the
// request that its own symbol and period make.

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "offline/matching.h"
#include "utils/error.h"
#include "utils/strings.h"

namespace {

constexpr std::size_t kMaxItemText = 1023;  // the dialog reads items through 1024 characters

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "strings_fuzz: %s\n", what);
  std::abort();
}

// A wide text of up to `maxLength` code units, none of them NUL (the texts come from
// NUL-terminated buffers).
std::wstring MakeText(FuzzedDataProvider& in, std::size_t maxLength) {
  static constexpr wchar_t kAlphabet[] = L" \t\r\n,,+-0123456789MmHhDdWwaily0EURSDJPYXAG.#_";
  static const wchar_t* const kWords[] = {L"Monthly", L"WEEKLY", L"daily", L"Daily", L"H4",
                                          L"M15",     L"EURUSD", L"m0",    L"H-"};
  std::wstring text;
  const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, maxLength);
  while (text.size() < length && in.remaining_bytes() > 0) {
    const int choice = in.ConsumeIntegralInRange(0, 15);
    if (choice == 0) {
      text += kWords[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kWords) - 1)];
    } else if (choice == 1) {
      text += static_cast<wchar_t>(in.ConsumeIntegralInRange(1, 0xFFFF));
    } else {
      text += kAlphabet[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kAlphabet) - 2)];
    }
  }
  if (text.size() > maxLength) text.resize(maxLength);
  return text;
}

bool InSet(wchar_t c, const std::wstring& set) { return set.find(c) != std::wstring::npos; }

void CheckTrim(const std::wstring& text, const std::wstring* set) {
  const std::wstring effective = set ? *set : std::wstring(L" \t\r\n");
  const wchar_t* const setText = set ? set->c_str() : nullptr;

  std::wstring left = text;
  const bool removedLeft = Utils::TrimLeft(left, setText);
  if (removedLeft != (left.size() != text.size())) Fail("TrimLeft's result disagrees");
  if (text.compare(text.size() - left.size(), left.size(), left) != 0) {
    Fail("TrimLeft left something that is not a tail of the text");
  }
  for (std::size_t i = 0; i < text.size() - left.size(); ++i) {
    if (!InSet(text[i], effective)) Fail("TrimLeft removed a character outside the set");
  }
  if (!left.empty() && InSet(left.front(), effective)) Fail("TrimLeft stopped too early");

  std::wstring right = text;
  const bool removedRight = Utils::TrimRight(right, setText);
  if (removedRight != (right.size() != text.size())) Fail("TrimRight's result disagrees");
  if (text.compare(0, right.size(), right) != 0) Fail("TrimRight changed the kept head");
  for (std::size_t i = right.size(); i < text.size(); ++i) {
    if (!InSet(text[i], effective)) Fail("TrimRight removed a character outside the set");
  }
  if (!right.empty() && InSet(right.back(), effective)) Fail("TrimRight stopped too early");
}

// The value of a decimal text by long arithmetic, while it has at most 18 significant digits.
std::optional<long long> DecimalValue(const std::wstring& text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) {
    negative = text[0] == L'-';
    i = 1;
  }
  while (i < text.size() && text[i] == L'0') ++i;
  if (text.size() - i > 18) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) value = value * 10 + (text[i] - L'0');
  return negative ? -value : value;
}

void CheckInteger(const std::wstring& text) {
  bool digitsOnly = !text.empty();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool sign = i == 0 && (text[i] == L'-' || text[i] == L'+');
    if (!sign && (text[i] < L'0' || text[i] > L'9')) digitsOnly = false;
  }
  if (Utils::IsIntegerNumber(text) != digitsOnly) Fail("IsIntegerNumber misjudged a text");

  if (!digitsOnly) {
    try {
      Utils::ToInteger(text);
    } catch (const Utils::CUtilsError& error) {
      if (error.GetHResult() != E_FAIL ||
          error.GetUserText() != L"String [" + text + L"] is not integer number.") {
        Fail("ToInteger raised the wrong error");
      }
      return;
    }
    Fail("ToInteger read a text that is not an integer");
  }
  const int value = Utils::ToInteger(text);  // raises nothing for an integer text
  const std::optional<long long> expected = DecimalValue(text);
  if (expected && *expected >= INT_MIN && *expected <= INT_MAX && value != *expected) {
    Fail("ToInteger read a wrong value");
  }
}

void CheckIntegerText(int value) {
  const std::wstring text = Utils::IntToWString(value);
  if (text != std::to_wstring(value)) Fail("IntToWString wrote a wrong text");
  if (Utils::ToInteger(text) != value) Fail("an integer did not survive the trip through text");
}

void CheckMatching(const std::wstring& item, const Offline::Request& request) {
  const Offline::ItemParts parts = Offline::SplitItemText(item);
  const std::wstring trimSet = L" \t\r\n";
  for (const std::wstring* half : {&parts.symbol, &parts.period}) {
    if (!half->empty() && (InSet(half->front(), trimSet) || InSet(half->back(), trimSet))) {
      Fail("SplitItemText left a space at an end");
    }
  }
  if (parts.symbol.find(L',') != std::wstring::npos) Fail("the symbol holds a comma");
  if (item.find(L',') == std::wstring::npos && !parts.period.empty()) {
    Fail("an item without a comma has a period text");
  }

  const std::optional<int> minutes = Offline::PeriodTextToMinutes(parts.period);
  if (parts.period.empty() && minutes) Fail("an empty period text has minutes");

  // The request that the item's own halves make always matches; one that differs in symbol length
  // or in minutes never does.
  if (minutes) {
    if (!Offline::MatchesRequest(item, {parts.symbol, *minutes})) {
      Fail("an item did not match its own symbol and period");
    }
    if (Offline::MatchesRequest(item, {parts.symbol + L"X", *minutes})) {
      Fail("an item matched a longer symbol");
    }
    const int other = *minutes == INT_MAX ? 0 : *minutes + 1;
    if (Offline::MatchesRequest(item, {parts.symbol, other})) {
      Fail("an item matched other minutes");
    }
  } else if (Offline::MatchesRequest(item, request)) {
    Fail("an item without a period matched");
  }
  if (!Offline::EqualsNoCase(item, item)) Fail("a text differs from itself");

  const bool matches = Offline::MatchesRequest(item, request);
  if (matches &&
      (!minutes || *minutes != request.minutes || parts.symbol.size() != request.symbol.size())) {
    Fail("an item matched a request it differs from");
  }
}

void CheckNarrow(const std::string& narrow) {
  const std::wstring wide = Utils::MultiByteToWString(narrow, CP_ACP);
  const std::size_t untilNul =
      narrow.find('\0') == std::string::npos ? narrow.size() : narrow.find('\0');
  // The stand-in code page maps every byte to one code unit.
  if (wide.size() != untilNul) Fail("MultiByteToWString converted a wrong length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::wstring item = MakeText(in, kMaxItemText);
  const std::wstring set = MakeText(in, 4);
  Offline::Request request{MakeText(in, 12), in.ConsumeIntegral<int>()};
  const int value = in.ConsumeIntegral<int>();
  const std::string narrow = in.ConsumeRandomLengthString(64);

  CheckTrim(item, nullptr);
  CheckTrim(item, &set);
  CheckInteger(item);
  CheckInteger(request.symbol);
  CheckIntegerText(value);
  CheckMatching(item, request);
  // The period texts that matter most, on their own.
  CheckMatching(request.symbol + L"," + set + item.substr(0, 12), request);
  CheckNarrow(narrow);
  return 0;
}
