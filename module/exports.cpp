// The offline chart opener's exports. Nothing may leave them: the host terminal cannot handle an
// exception, so every failure ends here, after it has been written to the debugger output.
#include <windows.h>

#include "abi/entry.h"
#include "offline/opener.h"
#include "utils/error.h"

extern "C" {

// Opens the offline chart of the symbol (a narrow text in the ANSI code page; null is taken as the
// empty text) and the period in minutes: on this thread when flag is 0, else on a worker thread.
VALDREM_ENTRY void VALDREM_STDCALL vadOpenOffline(const char* symbol, int period, int flag) {
  try {
    Offline::OpenOffline(symbol, period, flag);
  } catch (const Utils::CUtilsError&) {
    // Its description reached the debugger output when it was built; the request is finished.
  } catch (...) {
    // A fixed text: building one could fail in turn (memory exhausted) and escape.
    OutputDebugStringW(L"vadOpenOffline: Unknown exception.\r\n");
  }
}

// 1 while an offline-open request is in progress, else 0; waits while a request runs.
VALDREM_ENTRY int VALDREM_STDCALL vadIsBusy() {
  try {
    return Offline::IsBusy();
  } catch (...) {
    OutputDebugStringW(L"vadIsBusy: Unknown exception.\r\n");
    return 0;
  }
}

}  // extern "C"
