// The exports of valdrem_r7000.dll, loaded beside the program as the terminal loads it and found by
// their undecorated names.
#include <gtest/gtest.h>

#include "api.h"
#include "dll.h"

namespace SyncTest {

namespace {

Api Load() {
  Api api;
  HMODULE dll = TestSupport::LoadProductDll();
  if (dll == nullptr) return api;
  api.sync = TestSupport::FindExport<decltype(api.sync)>(dll, "VrSync");
  api.syncRates = TestSupport::FindExport<decltype(api.syncRates)>(dll, "VrSyncRates");
  api.replay = TestSupport::FindExport<decltype(api.replay)>(dll, "VrReplay");
  api.smallestChart = TestSupport::FindExport<decltype(api.smallestChart)>(dll, "VrSmallestChart");
  api.engine = TestSupport::FindExport<decltype(api.engine)>(dll, "dllMF");
  return api;
}

}  // namespace

const Api& Exports() {
  static const Api api = Load();
  // Every test goes through these: a missing export fails each of them here.
  EXPECT_TRUE(api.sync && api.syncRates && api.replay && api.smallestChart && api.engine)
      << "an export of valdrem_r7000.dll was not found";
  return api;
}

}  // namespace SyncTest
