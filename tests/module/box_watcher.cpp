#include "box_watcher.h"

#include <algorithm>

namespace ModuleTest {

namespace {

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[4096] = {};
  GetWindowTextW(window, text, 4096);
  return text;
}

BOOL CALLBACK CollectOwn(HWND window, LPARAM context) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() && ClassOf(window) == L"#32770") {
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  }
  return TRUE;
}

// The message text of a box is its longest static text (the icon is a static without text).
BOOL CALLBACK LongestStatic(HWND child, LPARAM context) {
  auto* longest = reinterpret_cast<std::wstring*>(context);
  if (lstrcmpiW(ClassOf(child).c_str(), L"Static") == 0) {
    std::wstring text = TextOf(child);
    if (text.size() > longest->size()) *longest = std::move(text);
  }
  return TRUE;
}

}  // namespace

BoxWatcher::BoxWatcher() {
  InitializeCriticalSection(&section_);
  started_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, &BoxWatcher::Watch, this, 0, nullptr);
  WaitForSingleObject(started_, INFINITE);
}

BoxWatcher::~BoxWatcher() {
  SetEvent(stop_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  CloseHandle(stop_);
  CloseHandle(started_);
  DeleteCriticalSection(&section_);
}

std::vector<Box> BoxWatcher::Boxes() const {
  EnterCriticalSection(&section_);
  std::vector<Box> copy = boxes_;
  LeaveCriticalSection(&section_);
  return copy;
}

DWORD WINAPI BoxWatcher::Watch(void* self) {
  auto* watcher = static_cast<BoxWatcher*>(self);
  SetEvent(watcher->started_);
  while (WaitForSingleObject(watcher->stop_, 20) == WAIT_TIMEOUT) watcher->Sweep();
  watcher->Sweep();
  return 0;
}

void BoxWatcher::Sweep() {
  std::vector<HWND> found;
  EnumWindows(CollectOwn, reinterpret_cast<LPARAM>(&found));
  for (HWND box : found) {
    if (std::find(answered_.begin(), answered_.end(), box) != answered_.end()) continue;
    // A box becomes visible once its texts are in place.
    if (!IsWindowVisible(box)) continue;
    Box seen{TextOf(box), std::wstring()};
    EnumChildWindows(box, LongestStatic, reinterpret_cast<LPARAM>(&seen.text));
    answered_.push_back(box);
    EnterCriticalSection(&section_);
    boxes_.push_back(std::move(seen));
    LeaveCriticalSection(&section_);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
}

}  // namespace ModuleTest
