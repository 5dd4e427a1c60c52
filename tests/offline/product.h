// The opener's exports of the product DLL, loaded once per test program the way the terminal loads
// it (by name, beside the program) and found by their undecorated names.
#pragma once

#include <windows.h>

namespace OfflineTests {

struct Product {
  using OpenOffline = void(__stdcall*)(const char* symbol, int period, int flag);
  using IsBusy = int(__stdcall*)();

  HMODULE module = nullptr;
  OpenOffline openOffline = nullptr;
  IsBusy isBusy = nullptr;
  // vadIsBusy right after the load, before this program made any request.
  int busyAtLoad = -1;
};

// Fails the current test when the DLL or an export is missing.
const Product& TheProduct();

// Calls vadIsBusy until it reports 0 or the time is up; true when it reported 0.
bool WaitUntilIdle(DWORD timeoutMs);

}  // namespace OfflineTests
