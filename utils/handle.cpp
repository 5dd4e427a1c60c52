#include "utils/handle.h"

namespace Utils {

CThreadHandle::~CThreadHandle() { Close(); }

void CThreadHandle::Close() {
  if (m_handle == nullptr) return;
  CloseHandle(m_handle);
  m_handle = nullptr;
}

}  // namespace Utils
