#include "dll.h"

#include <gtest/gtest.h>

namespace TestSupport {

HMODULE LoadProductDll() {
  HMODULE module = LoadLibraryW(kDllName);
  EXPECT_NE(module, nullptr) << "LoadLibrary failed, error " << GetLastError();
  return module;
}

}  // namespace TestSupport
