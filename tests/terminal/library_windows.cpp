// The libraries of the terminal model on Windows: loaded by name, as the terminal loads them
// (from the program's folder first), their exports found by their undecorated names.
// The model's headers first: <windows.h> defines CP_ACP and CP_UTF8 as macros.
// clang-format off
#include "terminal/program.h"
#include "terminal/valdrem_r7000_dll.h"
#include <windows.h>
// clang-format on

namespace Mql4 {

std::vector<OfflineRequest>& OfflineRequests() {
  static std::vector<OfflineRequest> requests;
  return requests;
}

void SetOfflineOpener(std::function<void(const OfflineRequest&)>) {}

void* FindExport(const char* library, const char* name) {
  HMODULE module = LoadLibraryA(library);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(module, name));
}

}  // namespace Mql4
