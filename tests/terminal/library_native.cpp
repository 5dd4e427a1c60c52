// The libraries of the terminal model on Linux: valdrem_r7000.dll is libvaldrem_engine's exports
// (linked in), and a stand-in for the offline chart opener, which needs the terminal's windows.
#include <cstring>

#include "terminal/program.h"
#include "terminal/valdrem_r7000_dll.h"

namespace Mql4 {

std::vector<OfflineRequest>& OfflineRequests() {
  static std::vector<OfflineRequest> requests;
  return requests;
}

namespace {

std::function<void(const OfflineRequest&)>& Opener() {
  static std::function<void(const OfflineRequest&)> opener;
  return opener;
}

extern "C" void StandInOpenOffline(const char* symbol, int period, int flag) {
  OfflineRequests().push_back(OfflineRequest{symbol ? symbol : "", period, flag});
  if (Opener()) Opener()(OfflineRequests().back());
}
extern "C" int StandInIsBusy() { return 0; }

struct Export {
  const char* name;
  void* address;
};

}  // namespace

void SetOfflineOpener(std::function<void(const OfflineRequest&)> opener) {
  Opener() = std::move(opener);
}

void* FindExport(const char* library, const char* name) {
  if (std::strcmp(library, "valdrem_r7000.dll") != 0) return nullptr;
  static const Export kExports[] = {
      {"dllMF", reinterpret_cast<void*>(&dllMF)},
      {"VrSync", reinterpret_cast<void*>(&VrSync)},
      {"VrSyncRates", reinterpret_cast<void*>(&VrSyncRates)},
      {"VrReplay", reinterpret_cast<void*>(&VrReplay)},
      {"VrPlanTrades", reinterpret_cast<void*>(&VrPlanTrades)},
      {"VrSmallestChart", reinterpret_cast<void*>(&VrSmallestChart)},
      {"vadOpenOffline", reinterpret_cast<void*>(&StandInOpenOffline)},
      {"vadIsBusy", reinterpret_cast<void*>(&StandInIsBusy)},
  };
  for (const Export& e : kExports) {
    if (std::strcmp(e.name, name) == 0) return e.address;
  }
  return nullptr;
}

}  // namespace Mql4
