// Intrusive reference counting. Every count change and every exchange of the pointer inside a
// Shared::Ptr happens under one process-wide lock, the reference lock; objects are destroyed only
// after it has been left, so no destructor ever runs under it.
#pragma once

#include "utils/sync.h"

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
  Ptr(const Ptr& other) : m_object(nullptr) { Assign(other); }
  template <typename U>
  Ptr(const Ptr<U>& other) : m_object(nullptr) {
    Utils::CLock lock(ReferenceLock());
    Reset(other.Get());
  }
  Ptr& operator=(const Ptr& other) {
    Assign(other);
    return *this;
  }
  // Drops the reference. A count driven below zero here ends the process (a destructor does not
  // throw): only an unbalanced manual Release can cause it.
  ~Ptr() { Reset(); }

  // Counts the new object first, then releases the old one after leaving the reference lock, so
  // resetting to the object already held keeps it alive.
  void Reset(T* object = nullptr) {
    T* old = nullptr;
    {
      Utils::CLock lock(ReferenceLock());
      if (object != nullptr) object->AddRef();
      old = m_object;
      m_object = object;
    }
    if (old != nullptr) old->Release();
  }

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
  // Reads the other pointer under the reference lock, so that copying from a Ptr that another
  // thread resets at the same time sees either the old or the new object, counted.
  void Assign(const Ptr& other) {
    Utils::CLock lock(ReferenceLock());
    Reset(other.m_object);
  }

  T* m_object;
};

}  // namespace Shared
