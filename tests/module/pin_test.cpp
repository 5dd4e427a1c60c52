// The pinning step driven directly: PinModule is linked into this program, so it can be given any
// module handle; and a copy of the DLL whose path is too long for the name buffer, loaded by the
// Windows loader, takes the failure path on its own. (The loader's notifications reach the real
// DLL's DllMain in startup_test.cpp.)

#include "module/pin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_watcher.h"
#include "debug_capture.h"
#include "dll.h"
#include "module_test.h"

namespace {

using namespace ModuleTest;

const std::wstring kNameFailure = std::wstring(kBaseText) + L" Error at call to GetModuleFileName";
const std::wstring kLoadFailure = std::wstring(kBaseText) + L" Error at call to LoadLibrary";

// A box shows the long description form: the system's text for the last error, then the line
// "User text: " with the message and a full stop.
void ExpectFailureBox(const Box& box, const std::wstring& message) {
  EXPECT_EQ(box.caption, kCaption);
  EXPECT_EQ(box.text.rfind(L"Hresult: ", 0), 0u);
  EXPECT_TRUE(EndsWith(box.text, L"\r\nUser text: " + message + L"."));
}

class Pinning : public ::testing::Test {
 protected:
  TestSupport::DebugCapture m_capture;
  BoxWatcher m_watcher;
};

TEST_F(Pinning, UnknownModuleShowsTheNameLookupBoxThenTheLoadBox) {
  // No module is mapped here: the name lookup fails and the load of the empty name fails in turn.
  auto* const unknown = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x7F120000));
  Module::PinModule(unknown);

  const std::vector<Box> boxes = m_watcher.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  ExpectFailureBox(boxes[0], kNameFailure);
  ExpectFailureBox(boxes[1], kLoadFailure);
  // Each description reached the debugger output once, as the box shows it.
  EXPECT_EQ(m_capture.Writes(), (std::vector<std::wstring>{boxes[0].text, boxes[1].text}));
}

// A folder tree under the temporary folder whose path is longer than the 1023 characters the
// start-up code can take, with a copy of the DLL in it; removed again on destruction.
class DeepCopy {
 public:
  DeepCopy() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(L"\\\\?\\") + temp + L"valdrem_pin_test";
    CreateDirectoryW(path.c_str(), nullptr);
    m_folders.push_back(path);
    while (path.size() < 1100) {
      path += L"\\" + std::wstring(200, L'd');
      CreateDirectoryW(path.c_str(), nullptr);
      m_folders.push_back(path);
    }
    m_file = path + L"\\valdrem_pin_copy.dll";
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring source = program;
    source = source.substr(0, source.rfind(L'\\') + 1) + TestSupport::kDllName;
    m_copied = CopyFileW(source.c_str(), m_file.c_str(), FALSE) != 0;
  }
  ~DeepCopy() {
    DeleteFileW(m_file.c_str());
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) RemoveDirectoryW(it->c_str());
  }
  bool copied() const { return m_copied; }
  const std::wstring& file() const { return m_file; }

 private:
  std::vector<std::wstring> m_folders;
  std::wstring m_file;
  bool m_copied = false;
};

TEST_F(Pinning, PathLongerThanTheNameBufferShowsTheLoadBoxOnceAndLeavesTheModuleUnpinned) {
  DeepCopy copy;
  ASSERT_TRUE(copy.copied()) << "error " << GetLastError();
  ASSERT_GT(copy.file().size(), 1024u);

  HMODULE first = LoadLibraryW(copy.file().c_str());
  ASSERT_NE(first, nullptr) << "error " << GetLastError();
  HMODULE second = LoadLibraryW(copy.file().c_str());
  EXPECT_EQ(second, first);

  // The name came back cut, so the pinning load failed: one box, from the one process attach.
  const std::vector<Box> boxes = m_watcher.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  ExpectFailureBox(boxes[0], kLoadFailure);
  EXPECT_EQ(m_capture.Writes(), std::vector<std::wstring>{boxes[0].text});
  // The host's two loads, no pin.
  EXPECT_EQ(ReleaseAll(first), 2);
}

}  // namespace
