// dllMF called through the DLL's export, as the terminal calls it.

#include <gtest/gtest.h>

#include <vector>

#include "dll.h"
#include "engine/engine.h"
#include "engine/layout.h"

namespace {

using namespace Engine;
using DllMF = decltype(&dllMF);

TEST(Exports, DllMFIsFoundByItsUndecoratedNameAndRunsTheCommonSteps) {
  HMODULE dll = TestSupport::LoadProductDll();
  ASSERT_NE(dll, nullptr);
  const auto call = TestSupport::FindExport<DllMF>(dll, "dllMF");
  ASSERT_NE(call, nullptr);

  std::vector<int> settings(Layout::kSettingsSize, 0);
  std::vector<double> lines(Layout::kLineBlockSize * 4, 0.0), levels(16, 0.0);
  std::vector<int> state(Layout::kEngineStateSize, 0), symbolInts(400, 0), symbolTimes(400, -1),
      orderInts(120, 0), orderTimes(120, 0);
  std::vector<double> symbolReals(400, 0.0), orderReals(120, 0.0);
  std::vector<RateInfo> rates(29, RateInfo{0, 1.1, 1.0, 1.2, 1.1, 1.0});

  auto run = [&](int mode, const RateInfo* history) {
    return call(mode, settings.data(), &levels[0], &levels[2], &levels[4], &levels[8], &lines[0],
                &lines[600], &lines[1200], &lines[1800], state.data(), symbolInts.data(),
                symbolReals.data(), symbolTimes.data(), orderInts.data(), orderReals.data(),
                orderTimes.data(), history, static_cast<int>(rates.size()), 3, 0, 0, 0, "text");
  };
  EXPECT_EQ(run(4, nullptr), 0.0);
  EXPECT_EQ(settings[0], Status::kNoHistory);
  EXPECT_EQ(symbolTimes[SymbolTimes::kUtcNow], -1);

  EXPECT_EQ(run(6, rates.data()), 0.0);
  EXPECT_EQ(settings[0], Status::kShortHistory);
  EXPECT_GE(settings[Plain::kUtcYear * Layout::kSettingsSlots], 2024);
  EXPECT_GT(static_cast<unsigned>(symbolTimes[SymbolTimes::kUtcNow]), 1700000000u);
  EXPECT_EQ(symbolTimes[3 * Layout::kSymbolRowLength + SymbolTimes::kUtcNow], -1);
  EXPECT_TRUE(FreeLibrary(dll));
}

TEST(Exports, DllExportsOnlyUndecoratedNames) {
  HMODULE dll = TestSupport::LoadProductDll();
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(GetProcAddress(dll, "dllMF@96"), nullptr);
  EXPECT_EQ(GetProcAddress(dll, "_dllMF@96"), nullptr);
  FreeLibrary(dll);
}

}  // namespace
