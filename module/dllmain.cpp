// The loader's entry point: on process attach the module loads its own file once more, so that it
// stays mapped until the process ends whatever the host's FreeLibrary calls do.

#include "dllmain.h"

#include <string>

#include "engine/engine.h"
#include "utils/error.h"

namespace Utils {

namespace {

// The self-pin reference: written once on process attach, never read and never freed. Holding it
// is its whole purpose.
HMODULE selfPin = nullptr;

constexpr DWORD kNameBufferLength = 1024;

}  // namespace

void PinModule(HINSTANCE instance) {
  const std::wstring base =
      L"There is the error while trying to load second copy of Dll (make Dll unloaded).";
  const std::wstring nameFailure = base + L" Error at call to GetModuleFileName";
  const std::wstring loadFailure = base + L" Error at call to LoadLibrary";

  // A path longer than the buffer comes back cut to 1023 characters; loading that fails below.
  wchar_t name[kNameBufferLength] = {};
  if (GetModuleFileNameW(instance, name, kNameBufferLength) == 0) {
    ShowErrorBox(CUtilsError(HResultFromLastError(), nameFailure));
  }

  selfPin = LoadLibraryW(name);
  if (selfPin == nullptr) {
    ShowErrorBox(CUtilsError(HResultFromLastError(), loadFailure));
  }
}

}  // namespace Utils

extern "C" VALDREM_ENTRY BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason,
                                             LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    try {
      Utils::PinModule(instance);
    } catch (...) {
      // Only a failed allocation of a message text can get here; start-up must not fail the load
      // and must not let anything reach the loader.
    }
  }
  return TRUE;
}
