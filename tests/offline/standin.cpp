#include "standin.h"

#include <commctrl.h>

#include <algorithm>

namespace StandIn {

namespace {

constexpr wchar_t kDialogClass[] = L"StandInOpenOfflineDialog";
constexpr wchar_t kDecoyClass[] = L"StandInDecoyWindow";
constexpr wchar_t kControlClass[] = L"StandInControlWindow";

constexpr UINT kInvokeMessage = WM_APP;
constexpr UINT kCloseMessage = WM_APP + 1;
constexpr UINT kDestroyListMessage = WM_APP + 2;
constexpr UINT_PTR kFillTimer = 1;
constexpr UINT_PTR kCloseTimer = 2;
constexpr UINT_PTR kListSubclass = 1;

struct DialogState {
  DialogOptions options;
  DialogRecord record;
  Terminal::State* terminal = nullptr;
  std::size_t inserted = 0;
  int stallMessagesSeen = 0;
};

struct DecoyState {
  DecoyRecord record;
};

std::wstring ItemText(const DialogOptions& options, std::size_t index) {
  if (index < options.items.size()) return options.items[index];
  return L"FILLER" + std::to_wstring(index) + L",M1";
}

// Set while the stand-in itself talks to its lists, so that only the opener's messages are
// recorded.
thread_local bool internalMessage = false;

class InternalScope {
 public:
  InternalScope() : m_outer(internalMessage) { internalMessage = true; }
  ~InternalScope() { internalMessage = m_outer; }

 private:
  bool m_outer;
};

int ItemCount(HWND list) {
  InternalScope scope;
  return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

void InsertItem(HWND list, int index, const std::wstring& text, bool selected) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_STATE;
  item.iItem = index;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  item.state = selected ? LVIS_SELECTED : 0;
  item.stateMask = LVIS_SELECTED;
  SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

bool Preselected(const DialogOptions& options, std::size_t index) {
  return std::find(options.preselected.begin(), options.preselected.end(),
                   static_cast<int>(index)) != options.preselected.end();
}

// Brings the list to `target` items: appends the next items of the options, or removes from the
// end.
void SetItemCount(DialogState& state, int target) {
  InternalScope scope;
  HWND list = state.record.list;
  while (ItemCount(list) < target) {
    const std::size_t index = static_cast<std::size_t>(ItemCount(list));
    InsertItem(list, static_cast<int>(index), ItemText(state.options, index),
               Preselected(state.options, index));
  }
  while (ItemCount(list) > target) {
    SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(ItemCount(list) - 1), 0);
  }
}

std::vector<int> ItemsWithState(HWND list, UINT flag) {
  std::vector<int> found;
  if (!IsWindow(list)) return found;
  int index = -1;
  for (;;) {
    index = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(index), flag));
    if (index < 0) return found;
    found.push_back(index);
  }
}

std::wstring WindowText(HWND window) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

HWND CreateList(HWND parent, DWORD view, int x) {
  HWND list =
      CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | view | LVS_SHOWSELALWAYS, x, 10,
                      300, 200, parent, reinterpret_cast<HMENU>(100), nullptr, nullptr);
  if (view != LVS_REPORT) return list;  // no column, no header control
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 200;
  column.pszText = const_cast<wchar_t*>(L"Symbol");
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  return list;
}

HWND CreateControl(HWND parent, const wchar_t* className, const wchar_t* text, int identifier,
                   int y) {
  return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE, 320, y, 80, 24, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(identifier)), nullptr,
                         nullptr);
}

void Stall(DialogState& state);

LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR data) {
  auto* state = reinterpret_cast<DialogState*>(data);
  DialogRecord& record = state->record;
  if (internalMessage && message != WM_NCDESTROY) {
    return DefSubclassProc(list, message, wParam, lParam);
  }
  if (message == state->options.stallMessage &&
      state->stallMessagesSeen++ == state->options.stallAt) {
    Stall(*state);
  }
  switch (message) {
    case LVM_GETITEMCOUNT: {
      const std::size_t read = record.countsAnswered.size();
      const std::vector<int>& script = state->options.countScript;
      if (!script.empty()) SetItemCount(*state, script[std::min(read, script.size() - 1)]);
      const LRESULT count = DefSubclassProc(list, message, wParam, lParam);
      if (record.countsAnswered.empty()) record.firstCountTick = GetTickCount64();
      record.countsAnswered.push_back(static_cast<int>(count));
      if (static_cast<int>(read) == state->options.closeDialogAtRead) {
        PostMessageW(record.dialog, kCloseMessage, 0, 0);
      }
      if (static_cast<int>(read) == state->options.destroyListAtRead) {
        PostMessageW(record.dialog, kDestroyListMessage, 0, 0);
      }
      return count;
    }
    case LVM_GETITEMTEXTW:
      if (record.textReads++ == 0) {
        record.countReadsBeforeFirstText = static_cast<int>(record.countsAnswered.size());
        record.firstTextTick = GetTickCount64();
      }
      break;
    case LVM_SETITEMW:
      ++record.setItemWrites;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(list, ListProc, kListSubclass);
      break;
  }
  return DefSubclassProc(list, message, wParam, lParam);
}

}  // namespace

struct Terminal::State {
  DialogOptions options;
  bool openOnCommand = true;
  int commands = 0;
  std::vector<std::wstring> events;
  std::vector<std::unique_ptr<DialogState>> dialogs;
  std::vector<std::wstring> decoyItems;
  bool decoysPending = false;
  std::vector<std::unique_ptr<DecoyState>> decoys;
  std::vector<HWND> deepWindows;
  HWND main = nullptr;
  HANDLE stallStarted = nullptr;
  HANDLE stallRelease = nullptr;
};

namespace {

void Stall(DialogState& state) {
  state.record.stallStartTick = GetTickCount64();
  SetEvent(state.terminal->stallStarted);
  if (state.options.stallMs >= 0) {
    Sleep(static_cast<DWORD>(state.options.stallMs));
  } else {
    WaitForSingleObject(state.terminal->stallRelease, INFINITE);
  }
  state.record.stallEndTick = GetTickCount64();
}

void CreateDecoys(Terminal::State& terminal) {
  terminal.decoysPending = false;
  const wchar_t* kinds[] = {L"five", L"seven", L"owned", L"staticOk"};
  for (const wchar_t* kind : kinds) {
    auto decoy = std::make_unique<DecoyState>();
    decoy->record.kind = kind;
    const bool owned = decoy->record.kind == L"owned";
    HWND window =
        CreateWindowExW(0, kDecoyClass, kind, (owned ? WS_POPUP : WS_OVERLAPPEDWINDOW) | WS_VISIBLE,
                        0, 0, 420, 260, owned ? terminal.main : nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(decoy.get()));
    decoy->record.window = window;
    decoy->record.list =
        CreateList(window, decoy->record.kind == L"five" ? LVS_LIST : LVS_REPORT, 10);
    for (std::size_t i = 0; i < terminal.decoyItems.size(); ++i) {
      InsertItem(decoy->record.list, static_cast<int>(i), terminal.decoyItems[i], false);
    }
    const bool staticOk = decoy->record.kind == L"staticOk";
    CreateControl(window, staticOk ? L"Static" : L"Button", L"OK", 1, 10);
    CreateControl(window, L"Button", L"Cancel", 2, 40);
    if (decoy->record.kind == L"five" || decoy->record.kind == L"seven") {
      CreateControl(window, L"Static", L"Extra", 3, 70);
    }
    terminal.decoys.push_back(std::move(decoy));
  }
}

void OpenDialog(Terminal::State& terminal) {
  auto state = std::make_unique<DialogState>();
  state->options = terminal.options;
  state->terminal = &terminal;
  DialogRecord& record = state->record;
  record.openedTick = GetTickCount64();
  record.dialog =
      CreateWindowExW(0, kDialogClass, L"Open offline", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420,
                      260, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(record.dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.get()));
  record.list = CreateList(record.dialog, LVS_REPORT, 10);
  record.okButton = CreateControl(record.dialog, L"Button", L"OK", 1, 10);
  record.cancelButton = CreateControl(record.dialog, L"Button", L"Cancel", 2, 40);

  const DialogOptions& options = state->options;
  const bool timerFill = options.fillDelayMs > 0 || options.fillStepMs > 0;
  if (options.countScript.empty() && !timerFill) {
    SetItemCount(*state, static_cast<int>(options.items.size()));
  }
  SetWindowSubclass(record.list, ListProc, kListSubclass, reinterpret_cast<DWORD_PTR>(state.get()));
  if (timerFill) {
    SetTimer(record.dialog, kFillTimer, static_cast<UINT>(std::max(options.fillDelayMs, 1)),
             nullptr);
  }
  if (options.closeAfterMs > 0) {
    SetTimer(record.dialog, kCloseTimer, static_cast<UINT>(options.closeAfterMs), nullptr);
  }
  terminal.dialogs.push_back(std::move(state));
  if (terminal.decoysPending) CreateDecoys(terminal);
  if (options.deepWindowDepth > 0) {
    HWND deep = CreateWindowExW(0, kDecoyClass, L"deep", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, nullptr, nullptr);
    HWND last = deep;
    for (int depth = 1; depth <= options.deepWindowDepth; ++depth) {
      last = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 10, 10, last, nullptr, nullptr,
                             nullptr);
    }
    terminal.deepWindows.push_back(deep);
  }
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* terminal = reinterpret_cast<Terminal::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_COMMAND && wParam == kOpenOfflineCommand && lParam == 0 && terminal) {
    ++terminal->commands;
    terminal->events.push_back(L"command");
    if (terminal->openOnCommand) OpenDialog(*terminal);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  DialogRecord& record = state->record;
  switch (message) {
    case WM_COMMAND:
      if (wParam == 1) {
        record.okPressed = true;
        record.okLParamWasOkButton = reinterpret_cast<HWND>(lParam) == record.okButton;
        record.selectedAtOk = ItemsWithState(record.list, LVNI_SELECTED);
        const std::vector<int> focused = ItemsWithState(record.list, LVNI_FOCUSED);
        record.focusedAtOk = focused.empty() ? -1 : focused.front();
        state->terminal->events.push_back(L"ok");
        DestroyWindow(window);
        return 0;
      }
      if (wParam == 2) {
        DestroyWindow(window);
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kFillTimer) {
        const int total = static_cast<int>(state->options.items.size());
        const int next = state->options.fillStepMs > 0 ? ItemCount(record.list) + 1 : total;
        SetItemCount(*state, std::min(next, total));
        if (ItemCount(record.list) >= total) {
          KillTimer(window, kFillTimer);
        } else {
          SetTimer(window, kFillTimer, static_cast<UINT>(state->options.fillStepMs), nullptr);
        }
        return 0;
      }
      if (wParam == kCloseTimer) {
        DestroyWindow(window);
        return 0;
      }
      break;
    case WM_SETTEXT:
      record.titleTick = GetTickCount64();
      break;
    case kCloseMessage:
      DestroyWindow(window);
      return 0;
    case kDestroyListMessage:
      DestroyWindow(record.list);
      return 0;
    case WM_DESTROY:
      record.title = WindowText(window);
      record.open = false;
      record.closedTick = GetTickCount64();
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK DecoyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DecoyState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state != nullptr && message == WM_COMMAND && LOWORD(wParam) == 1) {
    ++state->record.okCommands;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kInvokeMessage) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Register(const wchar_t* name, WNDPROC proc) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = name;
  RegisterClassW(&windowClass);
}

}  // namespace

void RegisterClasses() {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    Register(kMainClass, MainProc);
    Register(kDialogClass, DialogProc);
    Register(kDecoyClass, DecoyProc);
    Register(kControlClass, ControlProc);
    return true;
  }();
  (void)registered;
}

Terminal::Terminal(bool withMainWindow)
    : m_state(std::make_unique<State>()), m_withMainWindow(withMainWindow) {
  m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_stallStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_stallRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_state->stallStarted = m_stallStarted;
  m_state->stallRelease = m_stallRelease;
  m_thread = CreateThread(nullptr, 0, ThreadMain, this, 0, &m_threadId);
  WaitForSingleObject(m_ready, INFINITE);
}

Terminal::~Terminal() {
  ReleaseStall();
  Invoke([this] {
    for (auto& dialog : m_state->dialogs) {
      if (IsWindow(dialog->record.dialog)) DestroyWindow(dialog->record.dialog);
    }
    for (auto& decoy : m_state->decoys) DestroyWindow(decoy->record.window);
    for (HWND deep : m_state->deepWindows) DestroyWindow(deep);
    if (m_main != nullptr) DestroyWindow(m_main);
    PostQuitMessage(0);
  });
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
  CloseHandle(m_ready);
  CloseHandle(m_stallStarted);
  CloseHandle(m_stallRelease);
}

DWORD WINAPI Terminal::ThreadMain(void* self) {
  auto* terminal = static_cast<Terminal*>(self);
  RegisterClasses();
  terminal->m_control = CreateWindowExW(0, kControlClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr);
  if (terminal->m_withMainWindow) {
    terminal->m_main =
        CreateWindowExW(0, kMainClass, L"Stand-in terminal", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                        800, 600, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(terminal->m_main, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(terminal->m_state.get()));
    terminal->m_state->main = terminal->m_main;
  }
  SetEvent(terminal->m_ready);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  DestroyWindow(terminal->m_control);
  return 0;
}

void Terminal::Invoke(const std::function<void()>& function) {
  SendMessageW(m_control, kInvokeMessage, 0, reinterpret_cast<LPARAM>(&function));
}

void Terminal::DestroyMainWindow() {
  Invoke([this] {
    if (m_main != nullptr) DestroyWindow(m_main);
    m_main = nullptr;
    m_state->main = nullptr;
  });
}

void Terminal::ReleaseStall() { SetEvent(m_stallRelease); }

void Terminal::SetDialogOptions(const DialogOptions& options) {
  Invoke([&] { m_state->options = options; });
}

void Terminal::SetOpenOnCommand(bool open) {
  Invoke([&] { m_state->openOnCommand = open; });
}

void Terminal::AddDecoys(const std::vector<std::wstring>& items, bool now) {
  Invoke([&] {
    m_state->decoyItems = items;
    m_state->decoysPending = true;
    if (now) CreateDecoys(*m_state);
  });
}

int Terminal::Commands() {
  int commands = 0;
  Invoke([&] { commands = m_state->commands; });
  return commands;
}

std::vector<std::wstring> Terminal::Events() {
  std::vector<std::wstring> events;
  Invoke([&] { events = m_state->events; });
  return events;
}

std::vector<DialogRecord> Terminal::Dialogs() {
  std::vector<DialogRecord> records;
  Invoke([&] {
    for (const auto& dialog : m_state->dialogs) {
      records.push_back(dialog->record);
      if (dialog->record.open) records.back().title = WindowText(dialog->record.dialog);
    }
  });
  return records;
}

std::vector<DecoyRecord> Terminal::Decoys() {
  std::vector<DecoyRecord> records;
  Invoke([&] {
    for (const auto& decoy : m_state->decoys) {
      records.push_back(decoy->record);
      records.back().selected = ItemsWithState(decoy->record.list, LVNI_SELECTED);
      records.back().title = WindowText(decoy->record.window);
    }
  });
  return records;
}

void Terminal::CloseDialogs() {
  Invoke([&] {
    for (auto& dialog : m_state->dialogs) {
      if (IsWindow(dialog->record.dialog)) DestroyWindow(dialog->record.dialog);
    }
  });
}

}  // namespace StandIn
