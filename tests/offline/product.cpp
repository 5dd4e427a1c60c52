#include "product.h"

#include <gtest/gtest.h>

#include "dll.h"

namespace OfflineTests {

const Product& TheProduct() {
  static const Product product = [] {
    Product loaded;
    loaded.module = TestSupport::LoadProductDll();
    if (loaded.module != nullptr) {
      loaded.openOffline =
          TestSupport::FindExport<Product::OpenOffline>(loaded.module, "vadOpenOffline");
      loaded.isBusy = TestSupport::FindExport<Product::IsBusy>(loaded.module, "vadIsBusy");
    }
    if (loaded.isBusy != nullptr) loaded.busyAtLoad = loaded.isBusy();
    return loaded;
  }();
  EXPECT_NE(product.openOffline, nullptr) << "vadOpenOffline is not exported";
  EXPECT_NE(product.isBusy, nullptr) << "vadIsBusy is not exported";
  return product;
}

bool WaitUntilIdle(DWORD timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  while (TheProduct().isBusy() != 0) {
    if (GetTickCount64() - start > timeoutMs) return false;
    Sleep(10);
  }
  return true;
}

}  // namespace OfflineTests
