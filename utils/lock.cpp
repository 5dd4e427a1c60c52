#include "utils/lock.h"

#include "utils/error.h"

namespace Utils {

// InitializeCriticalSectionAndSpinCount reports the failure that InitializeCriticalSection would
// raise as a structured exception (memory short on old systems) by returning FALSE.
CCriticalSection::CCriticalSection() {
  if (!InitializeCriticalSectionAndSpinCount(&m_section, 0)) throw CUtilsError(E_OUTOFMEMORY);
}

CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_section); }

void CCriticalSection::Enter() { EnterCriticalSection(&m_section); }

void CCriticalSection::Leave() { LeaveCriticalSection(&m_section); }

CLock::CLock(CCriticalSection& section) : m_section(&section) { m_section->Enter(); }

CLock::~CLock() { Unlock(); }

void CLock::Unlock() {
  if (m_section == nullptr) return;
  m_section->Leave();
  m_section = nullptr;
}

}  // namespace Utils
