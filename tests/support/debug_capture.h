// Captures what the process writes to the debugger output while an instance lives.
//
// OutputDebugString raises a debug-print exception that a debugger would catch: Windows 10 raises
// the wide form (0x4001000A) first, Wine 8 only the ANSI form (0x40010006). A vectored handler
// takes both and continues execution, so each write is recorded once.
#pragma once

#include <string>
#include <vector>

namespace TestSupport {

class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  // Every write since construction (or the last Clear), in order, one entry per write.
  std::vector<std::wstring> Writes() const;
  // The writes joined.
  std::wstring Text() const;
  void Clear();
};

}  // namespace TestSupport
