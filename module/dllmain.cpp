// The loader's entry point: on process attach the module loads its own file once more, so that it
// stays mapped until the process ends whatever the host's FreeLibrary calls do.
#include <windows.h>

#include "abi/entry.h"
#include "module/pin.h"

extern "C" VALDREM_ENTRY BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason,
                                             LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    try {
      Module::PinModule(instance);
    } catch (...) {
      // Only a failed allocation of a message text can get here; start-up must not fail the load
      // and must not let anything reach the loader.
    }
  }
  return TRUE;
}
