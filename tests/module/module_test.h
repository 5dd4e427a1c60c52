// Helpers shared by the start-up tests.
#pragma once

#include <windows.h>

#include <string>

namespace ModuleTest {

inline constexpr wchar_t kCaption[] = L"Information about an error";
inline constexpr wchar_t kBaseText[] =
    L"There is the error while trying to load second copy of Dll (make Dll unloaded).";

// Whether a module is mapped at `module` (looked up by address, whatever its name).
inline bool IsMapped(HMODULE module) {
  HMODULE found = nullptr;
  return GetModuleHandleExW(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             reinterpret_cast<LPCWSTR>(module), &found) != 0 &&
         found == module;
}

// Calls FreeLibrary until the module is no longer mapped, and returns how many calls that took:
// the module's load references. Gives up (returning more than 16) if it stays mapped.
inline int ReleaseAll(HMODULE module) {
  int calls = 0;
  while (IsMapped(module) && calls <= 16) {
    FreeLibrary(module);
    ++calls;
  }
  return calls;
}

inline bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace ModuleTest
