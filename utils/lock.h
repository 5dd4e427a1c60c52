// A Win32 critical section that reports its creation failure as CUtilsError, and a scoped holder.
#pragma once

#include <windows.h>

namespace Utils {

// Recursive: the thread that holds it may enter it again (and must leave it as often).
class CCriticalSection {
 public:
  // Raises CUtilsError(E_OUTOFMEMORY) when the section cannot be created.
  CCriticalSection();
  ~CCriticalSection();
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter();
  void Leave();

 private:
  CRITICAL_SECTION m_section;
};

// Enters the section when built and leaves it when destroyed, or earlier with Unlock.
class [[nodiscard]] CLock {
 public:
  explicit CLock(CCriticalSection& section);
  ~CLock();
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;

  // Leaves the section if it is still held; later calls do nothing.
  void Unlock();

 private:
  CCriticalSection* m_section;
};

}  // namespace Utils
