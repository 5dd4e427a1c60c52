// Wine's null graphics driver shows message boxes that nobody can click. A BoxWatcher answers them
// from a thread of its own: it finds every dialog box of this process, records its caption and
// text, and presses OK.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ModuleTest {

struct Box {
  std::wstring caption;
  std::wstring text;
};

class BoxWatcher {
 public:
  // Returns once the watching thread runs, so that a later call made under the loader's lock does
  // not have to wait for the thread's start.
  BoxWatcher();
  ~BoxWatcher();
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  // The boxes answered so far, in the order in which they appeared.
  std::vector<Box> Boxes() const;

 private:
  static DWORD WINAPI Watch(void* self);
  void Sweep();

  HANDLE m_thread = nullptr;
  HANDLE m_started = nullptr;
  HANDLE m_stop = nullptr;
  mutable CRITICAL_SECTION m_section;
  std::vector<Box> m_boxes;
  std::vector<HWND> m_answered;
};

}  // namespace ModuleTest
