// valdrem_r7000.dll as the terminal model binds it: every export with the declaration of its own
// header (C linkage, the DLL's calling convention), against which the translated programs'
// #import declarations are checked when they are compiled.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "abi/entry.h"
#include "engine/engine.h"
#include "sync/sync.h"
#include "trading/planner.h"

extern "C" {
// The offline chart opener's exports (module/exports.cpp).
VALDREM_ENTRY void VALDREM_STDCALL vadOpenOffline(const char* symbol, int period, int flag);
VALDREM_ENTRY int VALDREM_STDCALL vadIsBusy();
}

namespace Mql4 {

// The offline-open requests the native stand-in of vadOpenOffline has taken (the real opener
// works the terminal's windows and runs on Windows only).
struct OfflineRequest {
  std::string symbol;
  int period;
  int flag;
};
std::vector<OfflineRequest>& OfflineRequests();
// What the stand-in does with a request besides noting it (a test opens the offline chart).
void SetOfflineOpener(std::function<void(const OfflineRequest&)> opener);

}  // namespace Mql4
