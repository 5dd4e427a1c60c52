// Owning wrappers of kernel handles that refuse to overwrite a handle that is still open.
#pragma once

#include <windows.h>

#include "utils/error.h"

namespace Utils {

template <typename Handle, Handle Invalid>
class CBaseHandle {
 public:
  CBaseHandle() : m_handle(Invalid) {}
  virtual ~CBaseHandle() = default;
  CBaseHandle(const CBaseHandle&) = delete;
  CBaseHandle& operator=(const CBaseHandle&) = delete;

  // Takes the handle over. A handle still held is an error (E_FAIL); it is kept, nothing is closed.
  void SetHandle(Handle handle) {
    if (m_handle != Invalid) {
      throw CUtilsError(E_FAIL,
                        L"SetHandle() is called, but current handle was not closed and it is not "
                        L"invalid handle!");
    }
    m_handle = handle;
  }
  Handle Get() const { return m_handle; }

  // Closes the held handle, if any, and holds the invalid value again.
  virtual void Close() = 0;

 protected:
  Handle m_handle;
};

// A thread handle, closed with CloseHandle.
class CThreadHandle : public CBaseHandle<void*, nullptr> {
 public:
  CThreadHandle() = default;
  ~CThreadHandle() override;
  void Close() override;
};

}  // namespace Utils
