// The one error type of the support library, and the outlets through which errors reach people:
// the debugger output and a warning box.
#pragma once

#include <windows.h>

#include <string>

namespace Utils {

// An HRESULT and a text written by the code that raised the error. Thrown by value, caught by
// reference. Every construction writes the description to the debugger output, once; copies
// write nothing.
class CUtilsError {
 public:
  explicit CUtilsError(HRESULT hResult);
  explicit CUtilsError(const std::wstring& userText);
  CUtilsError(HRESULT hResult, const std::wstring& userText);

  CUtilsError(const CUtilsError&) = default;
  CUtilsError& operator=(const CUtilsError&) = default;

  // E_FAIL: the user text and a full stop. Any other code: "Hresult: " + the system's text for the
  // code + "\r\nUser text: " + the user text + ".".
  std::wstring GetDescription() const;
  std::wstring GetUserText() const { return m_userText; }
  // The system's message text for the code, exactly as the system gives it; empty when it has none.
  std::wstring GetSystemMessage() const;
  HRESULT GetHResult() const { return m_hResult; }

 private:
  void Trace() const;

  HRESULT m_hResult;
  std::wstring m_userText;
};

// GetLastError as an HRESULT: 0 and negative values unchanged, any other code as
// 0x80070000 | (code & 0xFFFF). Call it right after the failing system call.
HRESULT HResultFromLastError();

// Writes text + "\r\n" to the debugger output.
void WriteDebugLine(const std::wstring& text);

// A warning box with the error's description, owned by the thread's active window.
void ShowErrorBox(const CUtilsError& error);

}  // namespace Utils
