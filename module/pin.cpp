#include "module/pin.h"

#include <string>

#include "utils/error.h"

namespace Module {

namespace {

// The self-pin reference: written once on process attach, never read and never freed. Holding it
// is its whole purpose.
HMODULE selfPin = nullptr;

constexpr DWORD kNameBufferLength = 1024;

}  // namespace

void PinModule(HINSTANCE instance) {
  using Utils::CUtilsError;
  using Utils::HResultFromLastError;
  using Utils::ShowErrorBox;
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

}  // namespace Module
