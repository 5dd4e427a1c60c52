// The exports under test: linked into the program (native suites) or found by name in the loaded
// valdrem_r7000.dll (Windows suite), so that the same tests check both.
#pragma once

#include "engine/engine.h"
#include "sync/sync.h"

namespace SyncTest {

struct Api {
  decltype(&VrSync) sync = nullptr;
  decltype(&VrSyncRates) syncRates = nullptr;
  decltype(&VrReplay) replay = nullptr;
  decltype(&VrSmallestChart) smallestChart = nullptr;
  decltype(&dllMF) engine = nullptr;
};

// The exports of this build; every pointer is set (a test fails where one cannot be found).
const Api& Exports();

}  // namespace SyncTest
