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
  InitializeCriticalSection(&m_section);
  m_started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_thread = CreateThread(nullptr, 0, &BoxWatcher::Watch, this, 0, nullptr);
  WaitForSingleObject(m_started, INFINITE);
}

BoxWatcher::~BoxWatcher() {
  SetEvent(m_stop);
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
  CloseHandle(m_stop);
  CloseHandle(m_started);
  DeleteCriticalSection(&m_section);
}

std::vector<Box> BoxWatcher::Boxes() const {
  EnterCriticalSection(&m_section);
  std::vector<Box> copy = m_boxes;
  LeaveCriticalSection(&m_section);
  return copy;
}

DWORD WINAPI BoxWatcher::Watch(void* self) {
  auto* watcher = static_cast<BoxWatcher*>(self);
  SetEvent(watcher->m_started);
  while (WaitForSingleObject(watcher->m_stop, 20) == WAIT_TIMEOUT) watcher->Sweep();
  watcher->Sweep();
  return 0;
}

void BoxWatcher::Sweep() {
  std::vector<HWND> found;
  EnumWindows(CollectOwn, reinterpret_cast<LPARAM>(&found));
  for (HWND box : found) {
    if (std::find(m_answered.begin(), m_answered.end(), box) != m_answered.end()) continue;
    // A box becomes visible once its texts are in place.
    if (!IsWindowVisible(box)) continue;
    Box seen{TextOf(box), std::wstring()};
    EnumChildWindows(box, LongestStatic, reinterpret_cast<LPARAM>(&seen.text));
    m_answered.push_back(box);
    EnterCriticalSection(&m_section);
    m_boxes.push_back(std::move(seen));
    LeaveCriticalSection(&m_section);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
}

}  // namespace ModuleTest
