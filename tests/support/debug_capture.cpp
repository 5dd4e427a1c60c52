#include "debug_capture.h"

#include <windows.h>

namespace TestSupport {

namespace {

constexpr DWORD kPrintWide = 0x4001000A;
constexpr DWORD kPrintAnsi = 0x40010006;

CRITICAL_SECTION* Section() {
  static CRITICAL_SECTION* section = [] {
    auto* s = new CRITICAL_SECTION;
    InitializeCriticalSection(s);
    return s;
  }();
  return section;
}

std::vector<std::wstring>* writes = nullptr;
PVOID handler = nullptr;

void Record(std::wstring text) {
  EnterCriticalSection(Section());
  if (writes != nullptr) writes->push_back(std::move(text));
  LeaveCriticalSection(Section());
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  if (record.ExceptionCode == kPrintWide && record.NumberParameters >= 2) {
    const auto* text = reinterpret_cast<const wchar_t*>(record.ExceptionInformation[1]);
    Record(text != nullptr ? std::wstring(text) : std::wstring());
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  if (record.ExceptionCode == kPrintAnsi && record.NumberParameters >= 2) {
    const auto* text = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
    std::wstring wide;
    if (text != nullptr && *text != '\0') {
      const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
      if (n > 0) {
        wide.resize(n - 1);
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
      }
    }
    Record(std::move(wide));
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

DebugCapture::DebugCapture() {
  EnterCriticalSection(Section());
  writes = new std::vector<std::wstring>;
  handler = AddVectoredExceptionHandler(1, OnException);
  LeaveCriticalSection(Section());
}

DebugCapture::~DebugCapture() {
  EnterCriticalSection(Section());
  RemoveVectoredExceptionHandler(handler);
  handler = nullptr;
  delete writes;
  writes = nullptr;
  LeaveCriticalSection(Section());
}

std::vector<std::wstring> DebugCapture::Writes() const {
  EnterCriticalSection(Section());
  std::vector<std::wstring> copy = *writes;
  LeaveCriticalSection(Section());
  return copy;
}

std::wstring DebugCapture::Text() const {
  std::wstring all;
  for (const std::wstring& w : Writes()) all += w;
  return all;
}

void DebugCapture::Clear() {
  EnterCriticalSection(Section());
  writes->clear();
  LeaveCriticalSection(Section());
}

}  // namespace TestSupport
