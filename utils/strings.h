// Small operations on wide texts: trimming, decimal integers, and narrow-to-wide conversion.
// Every failure is raised as CUtilsError.
#pragma once

#include <windows.h>

#include <string>

namespace Utils {

// Removes from the front (TrimLeft) or the back (TrimRight) of the text every character that is in
// the trim set, up to the first that is not. The set is a NUL-terminated wide text compared code
// unit by code unit; null means " \t\r\n". True if at least one character was removed.
bool TrimLeft(std::wstring& text, const wchar_t* trimSet = nullptr);
bool TrimRight(std::wstring& text, const wchar_t* trimSet = nullptr);

// An optional "-" or "+" followed by decimal digits. A lone sign counts; the empty text does not.
bool IsIntegerNumber(const std::wstring& text);

// The value of a text that IsIntegerNumber accepts; a lone sign or only zeros give 0. A value
// outside the 32-bit range is saturated to INT_MIN or INT_MAX. Any other text raises CUtilsError
// (E_FAIL, "String [" + text + "] is not integer number.").
int ToInteger(const std::wstring& text);

// The value in radix 10: a leading "-" for negative values, no leading zeros, no grouping.
std::wstring IntToWString(int value);

// The narrow text, up to its first NUL byte, converted from the given code page. The empty text
// gives the empty text without a system call. A failed conversion raises CUtilsError with the last
// error as HRESULT and the text "MultiByteToWideChar failed".
std::wstring MultiByteToWString(const std::string& text, UINT codePage);

}  // namespace Utils
