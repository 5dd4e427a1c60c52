// The error object, its descriptions and what it writes to the debugger output, with the system's
// own message texts.

#include "utils/error.h"

#include <gtest/gtest.h>

#include <string>

#include "debug_capture.h"

namespace {

using TestSupport::DebugCapture;
using Utils::CUtilsError;

std::wstring SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer),
      0, nullptr);
  std::wstring text = n != 0 && buffer != nullptr ? std::wstring(buffer) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

TEST(ErrorObject, ConstructionsSetCodeAndText) {
  struct Case {
    CUtilsError error;
    HRESULT code;
    std::wstring text;
  };
  const Case cases[] = {
      {CUtilsError(L"abc"), E_FAIL, L"abc"},
      {CUtilsError(E_OUTOFMEMORY), E_OUTOFMEMORY, L""},
      {CUtilsError(HRESULT(0x80070005), L"x"), HRESULT(0x80070005), L"x"},
      {CUtilsError(std::wstring()), E_FAIL, L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.GetHResult(), c.code);
    EXPECT_EQ(c.error.GetUserText(), c.text);
  }
}

TEST(ErrorObject, ShortDescriptionForEFail) {
  EXPECT_EQ(CUtilsError(L"abc").GetDescription(), L"abc.");
  EXPECT_EQ(CUtilsError(E_FAIL, L"").GetDescription(), L".");
  EXPECT_EQ(CUtilsError(std::wstring()).GetDescription(), L".");
}

TEST(ErrorObject, LongDescriptionCarriesTheSystemText) {
  const std::wstring denied = SystemText(0x80070005);
  ASSERT_FALSE(denied.empty()) << "the system has a text for access denied";
  EXPECT_EQ(CUtilsError(HRESULT(0x80070005), L"x").GetSystemMessage(), denied);
  EXPECT_EQ(CUtilsError(HRESULT(0x80070005), L"x").GetDescription(),
            L"Hresult: " + denied + L"\r\nUser text: x.");
  EXPECT_EQ(CUtilsError(E_OUTOFMEMORY).GetDescription(),
            L"Hresult: " + SystemText(0x8007000E) + L"\r\nUser text: .");
  // Code 0 is not E_FAIL: the long form, with the system's text for 0.
  EXPECT_EQ(CUtilsError(HRESULT(0)).GetDescription(),
            L"Hresult: " + SystemText(0) + L"\r\nUser text: .");
}

TEST(ErrorObject, CodeWithoutSystemTextGivesAnEmptyText) {
  const HRESULT unknown = HRESULT(0xA0F0BEEF);
  ASSERT_TRUE(SystemText(0xA0F0BEEF).empty());
  const CUtilsError error(unknown, L"t");
  EXPECT_EQ(error.GetSystemMessage(), L"");
  EXPECT_EQ(error.GetDescription(), L"Hresult: \r\nUser text: t.");
}

TEST(ErrorObject, EachConstructionWritesItsDescriptionOnceAndCopiesWriteNothing) {
  DebugCapture capture;
  const CUtilsError a(L"abc");
  EXPECT_EQ(capture.Writes(), std::vector<std::wstring>{L"abc."});

  capture.Clear();
  const CUtilsError b(HRESULT(0x80070005), L"x");
  EXPECT_EQ(capture.Writes(), std::vector<std::wstring>{b.GetDescription()});

  capture.Clear();
  const CUtilsError copy = a;
  CUtilsError assigned(L"");
  capture.Clear();
  assigned = b;
  try {
    throw copy;
  } catch (const CUtilsError& caught) {
    EXPECT_EQ(caught.GetUserText(), L"abc");
  }
  EXPECT_TRUE(capture.Writes().empty());
}

TEST(ErrorObject, HResultFromLastError) {
  struct Case {
    DWORD lastError;
    HRESULT expected;
  };
  const Case cases[] = {
      {0, 0},
      {5, HRESULT(0x80070005)},
      {0x00012345, HRESULT(0x80072345)},
      {0x80004005, HRESULT(0x80004005)},  // negative as a signed value: unchanged
  };
  for (const Case& c : cases) {
    SetLastError(c.lastError);
    EXPECT_EQ(Utils::HResultFromLastError(), c.expected) << std::hex << c.lastError;
  }
}

TEST(ErrorObject, WriteDebugLineAddsCrLf) {
  DebugCapture capture;
  Utils::WriteDebugLine(L"");
  Utils::WriteDebugLine(L"---- line");
  EXPECT_EQ(capture.Writes(), (std::vector<std::wstring>{L"\r\n", L"---- line\r\n"}));
}

// Closes the first warning box that appears on this process's windows and reports its texts.
struct BoxCloser {
  std::wstring text, caption;
  HANDLE thread = nullptr;

  static DWORD WINAPI Watch(void* self) {
    auto* closer = static_cast<BoxCloser*>(self);
    for (int i = 0; i < 500; ++i) {
      HWND box = nullptr;
      EnumWindows(
          [](HWND w, LPARAM found) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            wchar_t cls[64] = {};
            GetClassNameW(w, cls, 64);
            if (pid == GetCurrentProcessId() && std::wstring(cls) == L"#32770") {
              *reinterpret_cast<HWND*>(found) = w;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&box));
      if (box != nullptr) {
        wchar_t buffer[1024] = {};
        GetWindowTextW(box, buffer, 1024);
        closer->caption = buffer;
        HWND label = FindWindowExW(box, nullptr, L"Static", nullptr);
        while (label != nullptr) {
          wchar_t t[1024] = {};
          GetWindowTextW(label, t, 1024);
          if (t[0] != 0) closer->text = t;
          label = FindWindowExW(box, label, L"Static", nullptr);
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
      }
      Sleep(20);
    }
    return 1;
  }
};

TEST(ErrorObject, ShowErrorBoxShowsTheDescriptionInAWarningBox) {
  const CUtilsError error(L"boxed text");
  BoxCloser closer;
  HANDLE watcher = CreateThread(nullptr, 0, &BoxCloser::Watch, &closer, 0, nullptr);
  ASSERT_NE(watcher, nullptr);
  Utils::ShowErrorBox(error);  // returns once the watcher has closed it
  ASSERT_EQ(WaitForSingleObject(watcher, 15000), WAIT_OBJECT_0);
  DWORD watched = 1;
  GetExitCodeThread(watcher, &watched);
  CloseHandle(watcher);
  EXPECT_EQ(watched, 0u) << "no message box appeared";
  EXPECT_EQ(closer.caption, L"Information about an error");
  EXPECT_EQ(closer.text, L"boxed text.");
}

}  // namespace
