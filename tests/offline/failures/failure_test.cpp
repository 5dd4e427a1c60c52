// The opener's failures as the exports meet them: the symbol cannot be converted, Run fails on the
// caller's thread or on the worker thread, nothing can be allocated at all. Each ends with nothing
// leaving vadOpenOffline, the request finished (vadIsBusy 0) and the request object, if it was
// made, destroyed once (its self reference dropped).
//
// The failures are made by this program's allocation hooks (test_allocations), so the exports and
// the opener's library are linked into it rather than loaded from the DLL.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "abi/entry.h"
#include "allocations.h"
#include "debug_capture.h"
#include "offline/opener.h"

extern "C" void VALDREM_STDCALL vadOpenOffline(const char* symbol, int period, int flag);
extern "C" int VALDREM_STDCALL vadIsBusy();

namespace {

// The first allocation of a request's Run is the room for 4096 window handles of the process's
// top-level windows: 32 KiB on this 64-bit build. Nothing a request allocates before it is that
// large unless the symbol is.
constexpr std::size_t kRunsFirstAllocation = 4096 * sizeof(HWND);
static_assert(sizeof(HWND) == 8, "the sizes below are those of the 64-bit build");

TEST(OpenerFailures, NothingLeavesTheExportAndTheRequestIsFinished) {
  struct Case {
    const char* name;
    std::string symbol;
    int flag;
    std::size_t failFrom;  // allocations of at least this many bytes fail
    bool onEveryThread;
    bool objectMade;
    // The debugger output; not captured where the capture could not allocate either.
    std::optional<std::vector<std::wstring>> writes;
  };
  const std::wstring unknown = L"vadOpenOffline: Unknown exception.\r\n";
  const Case cases[] = {
      // The narrow copy of 20,000 characters fits, its wide conversion (40,000 bytes) does not.
      {"the symbol cannot be converted", std::string(20000, 'A'), 0, kRunsFirstAllocation, false,
       false, std::vector<std::wstring>{unknown}},
      {"Run fails on the caller's thread", "EURUSD", 0, kRunsFirstAllocation, false, true,
       std::vector<std::wstring>{unknown}},
      {"Run fails on the worker thread", "EURUSD", 1, kRunsFirstAllocation, true, true,
       std::vector<std::wstring>{L"---- THREAD ERROR: Unknown exception.\r\n"}},
      // The export's own report of the failure must not need memory either.
      {"no allocation succeeds", "EURUSD", 0, 0, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(vadIsBusy(), 0);
    std::optional<TestSupport::DebugCapture> debug;
    if (c.writes) debug.emplace();
    TestSupport::AllocationWatch object(sizeof(Offline::CMyThread));
    bool escaped = false;
    if (c.onEveryThread) {
      TestSupport::FailAllocationsOnEveryThread(c.failFrom);
    } else {
      TestSupport::FailAllocationsOnThisThread(c.failFrom);
    }
    try {
      vadOpenOffline(c.symbol.c_str(), 60, c.flag);
    } catch (...) {
      escaped = true;
    }
    TestSupport::FailAllocationsOnThisThread(SIZE_MAX);

    // A worker's request ends on its own thread, soon after the call returned.
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while ((vadIsBusy() != 0 || (c.objectMade && object.Deletes() == 0)) &&
           GetTickCount64() < deadline) {
      Sleep(10);
    }
    TestSupport::FailAllocationsOnEveryThread(SIZE_MAX);
    // Taken before any check: a failed check writes to the debugger output too.
    const std::vector<std::wstring> writes = debug ? debug->Writes() : std::vector<std::wstring>();
    EXPECT_FALSE(escaped) << "an exception left vadOpenOffline";
    EXPECT_EQ(vadIsBusy(), 0) << "the request was not finished";
    EXPECT_EQ(object.Made(), c.objectMade);
    EXPECT_EQ(object.Deletes(), c.objectMade ? 1 : 0) << "the request object was not destroyed";
    if (c.writes) {
      EXPECT_EQ(writes, *c.writes);
    }
  }
}

}  // namespace
