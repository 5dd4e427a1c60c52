#include "utils/shared.h"

namespace Shared {

Utils::CCriticalSection& ReferenceLock() {
  // Built by the first caller (the language makes concurrent first calls wait for it; a failed
  // creation is tried again by the next caller) and never deleted: references may still be dropped
  // while the process ends.
  static Utils::CCriticalSection* const lock = new Utils::CCriticalSection;
  return *lock;
}

Base::Base() : m_refCount(0) {}

Base::~Base() = default;

void Base::AddRef() {
  Utils::CLock lock(ReferenceLock());
  ++m_refCount;
}

void Base::Release() {
  int count = 0;
  {
    Utils::CLock lock(ReferenceLock());
    count = --m_refCount;
    if (count < 0) throw L"Problem...";
  }
  if (count == 0) delete this;
}

int Base::RefCount() const {
  Utils::CLock lock(ReferenceLock());
  return m_refCount;
}

}  // namespace Shared
