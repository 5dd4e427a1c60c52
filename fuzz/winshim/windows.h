// A stand-in for the few Win32 declarations that the string helpers, the error object and the
// list-item matching use, so that they build and run natively in the fuzz build. Only the fuzz
// build sees this folder; the product uses the real headers.
//
// Texts are std::wstring as in the product. On Linux wchar_t has 32 bits; the fuzz targets put
// only UTF-16 code units (0 to 0xFFFF) into them, so every operation sees the values it sees on
// Windows.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using HRESULT = std::int32_t;
using WCHAR = wchar_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPCSTR = const char*;
using HWND = struct ShimWindow*;
using HLOCAL = void*;
using errno_t = int;

#define E_FAIL static_cast<HRESULT>(0x80004005u)
#define CP_ACP 0u
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((static_cast<DWORD>(s) << 10) | static_cast<DWORD>(p))
#define MB_ICONWARNING 0x00000030u

DWORD GetLastError();
void SetLastError(DWORD error);
void OutputDebugStringW(LPCWSTR text);
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPWSTR buffer, DWORD size, void* arguments);
HLOCAL LocalFree(HLOCAL memory);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
HWND GetActiveWindow();
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textLength, LPWSTR wide,
                        int wideLength);
errno_t _itow_s(int value, wchar_t* buffer, std::size_t size, int radix);
