#include <windows.h>

#include "engine/engine.h"

extern "C" VALDREM_ENTRY BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/,
                                            LPVOID /*reserved*/) {
  return TRUE;
}
