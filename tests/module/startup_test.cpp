// The DLL's start-up as the Windows loader runs it: the module loads its own file once more and so
// stays mapped, with its exports working, after the host has freed it as often as it loaded it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_watcher.h"
#include "debug_capture.h"
#include "dll.h"
#include "engine/engine.h"
#include "engine/layout.h"
#include "module_test.h"

namespace {

using namespace ModuleTest;
using DllMF = decltype(&dllMF);
using IsBusy = int(WINAPI*)();

// Every export named in the DLL's .def file.
const char* const kDefExports[] = {
#include "def_exports.inc"
};

// Checks that every export of the .def file is found and that those that can run without a
// terminal answer as they should.
void ExpectExportsWork(HMODULE dll) {
  for (const char* name : kDefExports) {
    EXPECT_NE(GetProcAddress(dll, name), nullptr) << name;
  }
  const auto call = TestSupport::FindExport<DllMF>(dll, "dllMF");
  ASSERT_NE(call, nullptr);
  std::vector<int> settings(Engine::Layout::kSettingsSize, -1);
  EXPECT_EQ(call(0, settings.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                 0, 0, 0, 0, nullptr),
            0.0);
  EXPECT_EQ(settings[0], Engine::Status::kNoHistory);

  if (const auto isBusy = TestSupport::FindExport<IsBusy>(dll, "vadIsBusy")) {
    EXPECT_EQ(isBusy(), 0);
  }
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test here starts with the DLL not mapped and leaves it so.
    ASSERT_EQ(GetModuleHandleW(TestSupport::kDllName), nullptr);
  }
  TestSupport::DebugCapture m_capture;
  BoxWatcher m_watcher;
};

TEST_F(Startup, DefFileNamesTheEngineExport) {
  ASSERT_GT(std::size(kDefExports), 0u);
  EXPECT_STREQ(kDefExports[0], "dllMF");
}

TEST_F(Startup, LoadedTwiceThePinIsOneExtraReferenceHeldAfterTheHostFreedIt) {
  HMODULE first = TestSupport::LoadProductDll();
  HMODULE second = TestSupport::LoadProductDll();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(second, first);
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_TRUE(FreeLibrary(first));

  EXPECT_TRUE(IsMapped(first));
  EXPECT_EQ(GetModuleHandleW(TestSupport::kDllName), first);
  ExpectExportsWork(first);

  EXPECT_TRUE(m_watcher.Boxes().empty());
  EXPECT_TRUE(m_capture.Writes().empty());
  // Only the pin is left: one reference, so the second load did not pin again.
  EXPECT_EQ(ReleaseAll(first), 1);
}

TEST_F(Startup, ThreadsStartingAndEndingChangeNothing) {
  HMODULE dll = TestSupport::LoadProductDll();
  ASSERT_NE(dll, nullptr);
  const auto call = TestSupport::FindExport<DllMF>(dll, "dllMF");
  ASSERT_NE(call, nullptr);

  // Each thread's start and end reach the DLL as thread-attach and thread-detach notifications.
  struct Work {
    DllMF call;
    std::vector<int> settings = std::vector<int>(Engine::Layout::kSettingsSize, -1);
    double result = -1.0;
  };
  std::vector<Work> work(4, Work{call});
  std::vector<HANDLE> threads;
  for (Work& w : work) {
    threads.push_back(CreateThread(
        nullptr, 0,
        [](void* context) -> DWORD {
          auto* w = static_cast<Work*>(context);
          w->result = w->call(5, w->settings.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr);
          return 0;
        },
        &w, 0, nullptr));
    ASSERT_NE(threads.back(), nullptr);
  }
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  for (const Work& w : work) {
    EXPECT_EQ(w.result, 0.0);
    EXPECT_EQ(w.settings[0], Engine::Status::kNoHistory);
  }

  EXPECT_TRUE(m_watcher.Boxes().empty());
  EXPECT_TRUE(m_capture.Writes().empty());
  // The host's load and the pin, nothing more.
  EXPECT_EQ(ReleaseAll(dll), 2);
}

}  // namespace
