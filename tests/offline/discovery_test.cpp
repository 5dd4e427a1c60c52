// The process's top-level windows and the terminal's main window among them.
#include "offline/discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foreign_window.h"
#include "standin.h"

namespace {

using Offline::FindTerminalMainWindow;
using Offline::ListProcessTopWindows;
using Offline::WindowClassName;

bool Contains(const std::vector<HWND>& windows, HWND window) {
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

std::ptrdiff_t PositionOf(const std::vector<HWND>& windows, HWND window) {
  return std::find(windows.begin(), windows.end(), window) - windows.begin();
}

// A top-level window of a class of the given name, created on the test thread (the discovery only
// reads window properties, so nobody needs to process its messages).
class TopWindow {
 public:
  explicit TopWindow(const std::wstring& className) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    m_atom = RegisterClassW(&windowClass);
    m_className = className;
    m_window = CreateWindowExW(0, className.c_str(), L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
  }
  ~TopWindow() {
    DestroyWindow(m_window);
    // Only a class of its own: the stand-in terminal's main class has one of the names tried.
    if (m_atom != 0) UnregisterClassW(m_className.c_str(), GetModuleHandleW(nullptr));
  }
  HWND Get() const { return m_window; }

 private:
  ATOM m_atom = 0;
  std::wstring m_className;
  HWND m_window = nullptr;
};

TEST(FindTerminalMainWindow, NeedsBothWordsInAnyCaseAnywhereInTheClassName) {
  struct Case {
    std::wstring className;
    bool accepted;
  } cases[] = {
      {L"MetaQuotes::MetaTrader::4.00", true},
      {L"xxmetaquotesYYMETATRADERzz", true},
      {L"MetaTrader MetaQuotes", true},  // either order
      {L"METAQUOTESMETATRADER", true},
      {L"MetaTrader only", false},
      {L"MetaQuotes only", false},
      {L"Meta Quotes Meta Trader", false},
      {L"MetaQuote MetaTrader", false},
  };
  for (const Case& c : cases) {
    TopWindow window(c.className);
    ASSERT_NE(window.Get(), nullptr) << "class [" << c.className << "]";
    EXPECT_EQ(WindowClassName(window.Get()), c.className);
    EXPECT_EQ(FindTerminalMainWindow(), c.accepted ? window.Get() : nullptr)
        << "class [" << c.className << "]";
  }
}

TEST(FindTerminalMainWindow, TheFirstWindowOfTheEnumerationWins) {
  TopWindow older(L"MetaQuotes::MetaTrader::older");
  TopWindow newer(L"MetaQuotes::MetaTrader::newer");
  TopWindow other(L"Some other window");
  const std::vector<HWND> windows = ListProcessTopWindows();
  ASSERT_TRUE(Contains(windows, older.Get()));
  ASSERT_TRUE(Contains(windows, newer.Get()));
  // A new top-level window goes to the top of the enumeration order.
  ASSERT_LT(PositionOf(windows, newer.Get()), PositionOf(windows, older.Get()));
  EXPECT_EQ(FindTerminalMainWindow(), newer.Get());

  // Brought to the top, the older one comes first and wins.
  SetWindowPos(older.Get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const std::vector<HWND> reordered = ListProcessTopWindows();
  ASSERT_LT(PositionOf(reordered, older.Get()), PositionOf(reordered, newer.Get()));
  EXPECT_EQ(FindTerminalMainWindow(), older.Get());
}

// The window thread is the one that owns the terminal's main window; no other thread is, also not
// one that owns other windows, and none is while there is no main window.
TEST(IsTerminalWindowThread, OnlyTheThreadOfTheMainWindow) {
  const auto onWindowThread = [](StandIn::Terminal& terminal) {
    bool answer = false;
    terminal.Invoke([&] { answer = Offline::IsTerminalWindowThread(); });
    return answer;
  };
  {
    StandIn::Terminal terminal;
    EXPECT_TRUE(onWindowThread(terminal));
    EXPECT_FALSE(Offline::IsTerminalWindowThread());
    TopWindow own(L"Plain window of the test thread");
    EXPECT_FALSE(Offline::IsTerminalWindowThread());
  }
  StandIn::Terminal withoutMain(/*withMainWindow=*/false);
  EXPECT_FALSE(onWindowThread(withoutMain));
  // A main window on this thread makes it the window thread.
  TopWindow main(L"MetaQuotes::MetaTrader::test thread");
  EXPECT_TRUE(Offline::IsTerminalWindowThread());
  EXPECT_FALSE(onWindowThread(withoutMain));
}

TEST(ListProcessTopWindows, KeepsHiddenAndOwnedWindowsAndLeavesOutChildren) {
  TopWindow owner(L"Plain owner");
  HWND owned = CreateWindowExW(0, L"Static", L"owned", WS_POPUP, 0, 0, 10, 10, owner.Get(), nullptr,
                               nullptr, nullptr);
  HWND child = CreateWindowExW(0, L"Static", L"child", WS_CHILD, 0, 0, 10, 10, owner.Get(), nullptr,
                               nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  ASSERT_NE(child, nullptr);
  const std::vector<HWND> windows = ListProcessTopWindows();
  EXPECT_TRUE(Contains(windows, owner.Get()));  // hidden (never shown)
  EXPECT_TRUE(Contains(windows, owned));
  EXPECT_FALSE(Contains(windows, child));
  for (HWND window : windows) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    EXPECT_EQ(process, GetCurrentProcessId());
  }
  DestroyWindow(owned);
}

TEST(WindowClassName, EmptyForAWindowThatDoesNotExist) {
  EXPECT_EQ(WindowClassName(nullptr), L"");
  HWND gone = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_EQ(WindowClassName(gone), L"Static");
  DestroyWindow(gone);
  EXPECT_EQ(WindowClassName(gone), L"");
}

// A terminal-like window in another process is neither listed nor taken for the main window.
TEST(ListProcessTopWindows, LeavesOutTheWindowsOfOtherProcesses) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring program(path);
  program = program.substr(0, program.find_last_of(L"\\/") + 1) + OfflineTests::kForeignProgram;

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process))
      << "cannot start " << std::string(program.begin(), program.end());
  HWND foreign = nullptr;
  for (int i = 0; i < 200 && foreign == nullptr; ++i) {
    foreign = FindWindowW(OfflineTests::kForeignClass, nullptr);
    if (foreign == nullptr) Sleep(50);
  }
  ASSERT_NE(foreign, nullptr) << "the other process shows no window";

  // The window system does report it, to every process.
  std::vector<HWND> all;
  EnumWindows(
      [](HWND window, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  EXPECT_TRUE(Contains(all, foreign));

  EXPECT_FALSE(Contains(ListProcessTopWindows(), foreign));
  EXPECT_EQ(FindTerminalMainWindow(), nullptr);

  PostMessageW(foreign, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace
