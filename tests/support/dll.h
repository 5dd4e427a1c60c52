// Loads the product DLL the way the terminal does (by name, from beside the program) and finds its
// exports by their undecorated names.
#pragma once

#include <windows.h>

#include <string>

namespace TestSupport {

inline constexpr wchar_t kDllName[] = L"valdrem_r7000.dll";

// LoadLibraryW of the product; fails the current test (and returns null) when it cannot be loaded.
HMODULE LoadProductDll();

template <typename Function>
Function FindExport(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace TestSupport
