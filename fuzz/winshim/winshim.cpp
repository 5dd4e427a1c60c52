// The stand-in Win32 functions of the fuzz build.
//
// StrCmpIW compares code unit by code unit after folding letters to upper case (towupper in the C
// locale: the ASCII letters). The system's comparison is a linguistic one and folds more letters;
// the fuzz targets check only properties that hold for any case-insensitive comparison.
// MultiByteToWideChar converts as a single-byte code page whose bytes are the first 256 code
// points (ISO 8859-1).

#include <cwctype>

#include "shlwapi.h"
#include "windows.h"

namespace {
thread_local DWORD lastError = 0;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

void OutputDebugStringW(LPCWSTR) {}

DWORD FormatMessageW(DWORD, const void*, DWORD, DWORD, LPWSTR, DWORD, void*) {
  lastError = 317;  // ERROR_MR_MID_NOT_FOUND: no message text
  return 0;
}

HLOCAL LocalFree(HLOCAL) { return nullptr; }

int MessageBoxW(HWND, LPCWSTR, LPCWSTR, UINT) { return 1; }

HWND GetActiveWindow() { return nullptr; }

int MultiByteToWideChar(UINT, DWORD, LPCSTR text, int textLength, LPWSTR wide, int wideLength) {
  if (text == nullptr || textLength != -1) {
    lastError = 87;  // ERROR_INVALID_PARAMETER: the helpers pass NUL-terminated texts only
    return 0;
  }
  int needed = 1;
  for (const char* p = text; *p != '\0'; ++p) ++needed;
  if (wide == nullptr || wideLength == 0) return needed;
  if (wideLength < needed) {
    lastError = 122;  // ERROR_INSUFFICIENT_BUFFER
    return 0;
  }
  for (int i = 0; i < needed; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return needed;
}

errno_t _itow_s(int value, wchar_t* buffer, std::size_t size, int radix) {
  if (buffer == nullptr || size == 0 || radix != 10) return 22;  // EINVAL
  wchar_t digits[16];
  int n = 0;
  // The magnitude in unsigned arithmetic: -INT_MIN does not fit in an int.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const std::size_t length = static_cast<std::size_t>(n) + (value < 0 ? 1 : 0);
  if (length + 1 > size) {
    buffer[0] = L'\0';
    return 34;  // ERANGE
  }
  std::size_t i = 0;
  if (value < 0) buffer[i++] = L'-';
  while (n > 0) buffer[i++] = digits[--n];
  buffer[i] = L'\0';
  return 0;
}

int StrCmpIW(LPCWSTR a, LPCWSTR b) {
  for (;; ++a, ++b) {
    const std::wint_t x = std::towupper(static_cast<std::wint_t>(*a));
    const std::wint_t y = std::towupper(static_cast<std::wint_t>(*b));
    if (x != y) return x < y ? -1 : 1;
    if (*a == L'\0') return 0;
  }
}
