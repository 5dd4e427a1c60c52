#include "utils/error.h"

namespace Utils {

CUtilsError::CUtilsError(HRESULT hResult) : m_hResult(hResult) { Trace(); }

CUtilsError::CUtilsError(const std::wstring& userText) : m_hResult(E_FAIL), m_userText(userText) {
  Trace();
}

CUtilsError::CUtilsError(HRESULT hResult, const std::wstring& userText)
    : m_hResult(hResult), m_userText(userText) {
  Trace();
}

void CUtilsError::Trace() const { OutputDebugStringW(GetDescription().c_str()); }

std::wstring CUtilsError::GetDescription() const {
  if (m_hResult == E_FAIL) return m_userText + L".";
  return L"Hresult: " + GetSystemMessage() + L"\r\nUser text: " + m_userText + L".";
}

std::wstring CUtilsError::GetSystemMessage() const {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(m_hResult), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return std::wstring();
  std::wstring text(buffer);
  LocalFree(buffer);
  return text;
}

HRESULT HResultFromLastError() {
  const LONG error = static_cast<LONG>(GetLastError());
  if (error <= 0) return error;
  return static_cast<HRESULT>((static_cast<ULONG>(error) & 0xFFFFu) | 0x80070000u);
}

void WriteDebugLine(const std::wstring& text) { OutputDebugStringW((text + L"\r\n").c_str()); }

void ShowErrorBox(const CUtilsError& error) {
  MessageBoxW(GetActiveWindow(), error.GetDescription().c_str(), L"Information about an error",
              MB_ICONWARNING);
}

}  // namespace Utils
