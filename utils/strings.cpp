#include "utils/strings.h"

#include <climits>
#include <cstdlib>

#include "utils/error.h"

namespace Utils {

namespace {

const wchar_t kDefaultTrimSet[] = L" \t\r\n";

// Whether the character is one of the set's characters (its terminator is not one of them).
bool InSet(wchar_t c, const wchar_t* set) {
  for (const wchar_t* s = set; *s != L'\0'; ++s) {
    if (*s == c) return true;
  }
  return false;
}

}  // namespace

bool TrimLeft(std::wstring& text, const wchar_t* trimSet) {
  if (trimSet == nullptr) trimSet = kDefaultTrimSet;
  std::size_t count = 0;
  while (count < text.size() && InSet(text[count], trimSet)) ++count;
  if (count == 0) return false;
  text.erase(0, count);
  return true;
}

bool TrimRight(std::wstring& text, const wchar_t* trimSet) {
  if (trimSet == nullptr) trimSet = kDefaultTrimSet;
  std::size_t count = 0;
  while (count < text.size() && InSet(text[text.size() - 1 - count], trimSet)) ++count;
  if (count == 0) return false;
  text.erase(text.size() - count);
  return true;
}

bool IsIntegerNumber(const std::wstring& text) {
  if (text.empty()) return false;
  std::size_t i = 0;
  if (text[0] == L'-' || text[0] == L'+') i = 1;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
  }
  return true;
}

int ToInteger(const std::wstring& text) {
  if (!IsIntegerNumber(text)) throw CUtilsError(L"String [" + text + L"] is not integer number.");
  std::wstring digits = text;
  TrimLeft(digits, L"0");  // a leading sign stops this, and the reading below skips its zeros
  std::size_t i = 0;
  bool negative = false;
  if (!digits.empty() && (digits[0] == L'-' || digits[0] == L'+')) {
    negative = digits[0] == L'-';
    i = 1;
  }
  // The magnitude, held at 2^31 once it gets there: that is already out of range on both sides.
  const long long cap = -static_cast<long long>(INT_MIN);
  long long magnitude = 0;
  for (; i < digits.size(); ++i) {
    magnitude = magnitude * 10 + (digits[i] - L'0');
    if (magnitude > cap) magnitude = cap;
  }
  if (negative) return static_cast<int>(-magnitude);
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

std::wstring IntToWString(int value) {
  wchar_t buffer[16] = {};
  _itow_s(value, buffer, 16, 10);
  return buffer;
}

std::wstring MultiByteToWString(const std::string& text, UINT codePage) {
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) throw CUtilsError(HResultFromLastError(), L"MultiByteToWideChar failed");
  // size counts the terminator; the string's own terminator takes the converted one.
  std::wstring wide(static_cast<std::size_t>(size - 1), L'\0');
  if (MultiByteToWideChar(codePage, 0, text.c_str(), -1, &wide[0], size) == 0) {
    throw CUtilsError(HResultFromLastError(), L"MultiByteToWideChar failed");
  }
  return wide;
}

}  // namespace Utils
