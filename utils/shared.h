// Intrusive reference counting. Every count change and every exchange of the pointer inside a
// Shared::Ptr happens under one process-wide lock, the reference lock; objects are destroyed only
// after it has been left, so no destructor ever runs under it.
#pragma once

#include "utils/lock.h"

namespace Shared {

// The process-wide reference lock: created on first use (also when two threads make the first use
// together) and never deleted, so that references may be dropped until the process ends.
Utils::CCriticalSection& ReferenceLock();

// Derive virtually (class X : public virtual Shared::Base) so that a complete object has exactly
// one count. The count starts at 0; the object is destroyed through its virtual destructor when a
// Release brings the count to 0.
class Base {
 public:
  void AddRef();
  // A count that goes below 0 throws the wide text "Problem..." as const wchar_t*.
  void Release();
  // The current count, for diagnostics and tests.
  int RefCount() const;

 protected:
  Base();
  virtual ~Base();

 private:
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  int m_refCount;
};

// Holds one counted reference to a T (derived from Base), or null.
template <typename T>
class Ptr {
 public:
  Ptr() : m_object(nullptr) {}
  Ptr(T* object) : m_object(nullptr) { Reset(object); }
  Ptr(const Ptr& other) : m_object(nullptr) { ReleaseOld(Exchange(other.m_object)); }
  template <typename U>
  Ptr(const Ptr<U>& other) : m_object(nullptr) {
    ReleaseOld(Exchange(other.m_object));
  }
  // The object held before is released after the reference lock has been left, like Reset.
  Ptr& operator=(const Ptr& other) {
    ReleaseOld(Exchange(other.m_object));
    return *this;
  }
  // Drops the reference. A count driven below zero here ends the process (a destructor does not
  // throw): only an unbalanced manual Release can cause it.
  ~Ptr() { Reset(); }

  // Counts the new object first, then releases the old one after leaving the reference lock, so
  // resetting to the object already held keeps it alive.
  void Reset(T* object = nullptr) { ReleaseOld(Exchange(object)); }

  // Lets go of the object without releasing it: the caller takes over its count.
  T* Detach() {
    Utils::CLock lock(ReferenceLock());
    T* object = m_object;
    m_object = nullptr;
    return object;
  }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  template <typename U>
  friend class Ptr;

  // Under the reference lock: reads `source` (a pointer that another thread may replace at the
  // same time, so that a copy sees either the old or the new object), counts what it holds, takes
  // it as this pointer's object and returns the object held before, still counted.
  template <typename U>
  T* Exchange(U* const& source) {
    Utils::CLock lock(ReferenceLock());
    T* const object = source;
    if (object != nullptr) object->AddRef();
    T* const old = m_object;
    m_object = object;
    return old;
  }
  // Outside the reference lock: the release may destroy the object.
  static void ReleaseOld(T* old) {
    if (old != nullptr) old->Release();
  }

  T* m_object;
};

}  // namespace Shared
