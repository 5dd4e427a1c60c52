// A stand-in for the terminal, inside the test process: a main window whose class name holds both
// "MetaQuotes" and "MetaTrader", on a window thread of its own, that opens an Open Offline dialog
// on menu command 33053. The dialog is a top-level window without parent or owner holding a
// report-mode list view (whose header control makes the list's subtree count twice), an OK button
// (identifier 1) and a Cancel button (identifier 2): 6 entries as the opener collects its tree.
//
// Everything the stand-in records is kept on its window thread and read through Invoke.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace StandIn {

inline constexpr wchar_t kMainClass[] = L"MetaQuotes::MetaTrader::4.00";
inline constexpr WPARAM kOpenOfflineCommand = 33053;

// How the next dialogs are built and how their list is filled.
struct DialogOptions {
  std::vector<std::wstring> items;
  // Items in the selected state when they are inserted.
  std::vector<int> preselected;
  // The number of items the list holds when it answers its k-th LVM_GETITEMCOUNT (k from 0); the
  // last value holds for later reads. Items come from `items`, in order (removed from the end).
  // Empty: every item is there when the dialog opens (unless a fill delay or step is set).
  std::vector<int> countScript;
  // Timer filling: the list stays empty for fillDelayMs after the dialog opened, then gets all its
  // items at once (fillStepMs 0) or one item every fillStepMs.
  int fillDelayMs = 0;
  int fillStepMs = 0;
  // The dialog closes itself (or destroys only its list) once its k-th item-count read has been
  // answered; -1: never.
  int closeDialogAtRead = -1;
  int destroyListAtRead = -1;
  // The dialog closes itself this long after it opened; 0: never.
  int closeAfterMs = 0;
  // Above 0: with the dialog (and after it, so that it comes first in the enumeration) a
  // top-level window opens whose descendants form a chain this deep.
  int deepWindowDepth = 0;
  // The window thread stalls when the list receives `stallMessage` (LVM_GETITEMCOUNT,
  // LVM_GETITEMTEXTW, ...) for the stallAt-th time (from 0), before it handles it: for stallMs, or,
  // with stallMs -1, until ReleaseStall. 0: never.
  UINT stallMessage = 0;
  int stallAt = 0;
  int stallMs = 0;
};

// A dialog that holds these items from the start.
inline DialogOptions WithItems(std::vector<std::wstring> items, std::vector<int> preselected = {}) {
  DialogOptions options;
  options.items = std::move(items);
  options.preselected = std::move(preselected);
  return options;
}

// What happened to one dialog.
struct DialogRecord {
  HWND dialog = nullptr;
  HWND list = nullptr;
  HWND okButton = nullptr;
  HWND cancelButton = nullptr;
  ULONGLONG openedTick = 0;
  ULONGLONG firstCountTick = 0;  // when the first LVM_GETITEMCOUNT was answered
  ULONGLONG closedTick = 0;      // when the dialog was destroyed
  ULONGLONG titleTick = 0;       // when the dialog's title was last set
  ULONGLONG stallStartTick = 0;  // when the window thread stalled, and when it went on
  ULONGLONG stallEndTick = 0;
  std::vector<int> countsAnswered;  // one entry per LVM_GETITEMCOUNT, the value returned
  int countReadsBeforeFirstText = -1;
  ULONGLONG firstTextTick = 0;
  int textReads = 0;
  int setItemWrites = 0;
  bool okPressed = false;
  bool okLParamWasOkButton = false;
  std::vector<int> selectedAtOk;
  int focusedAtOk = -1;
  bool open = true;
  std::wstring title;  // the final title once closed, else the current one
};

// Windows that look like the dialog in part only; the opener must never use them.
struct DecoyRecord {
  std::wstring kind;
  HWND window = nullptr;
  HWND list = nullptr;
  int okCommands = 0;
  std::vector<int> selected;
  std::wstring title;
};

class Terminal {
 public:
  // withMainWindow false: only the invisible control window exists (no terminal main window).
  explicit Terminal(bool withMainWindow = true);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Runs the function on the window thread and waits for it.
  void Invoke(const std::function<void()>& function);

  HWND MainWindow() const { return m_main; }
  DWORD WindowThreadId() const { return m_threadId; }
  // Destroys the main window; the stand-in's other windows stay.
  void DestroyMainWindow();
  void SetDialogOptions(const DialogOptions& options);
  // false: menu commands are counted but open nothing.
  void SetOpenOnCommand(bool open);
  // Decoys are created with the next dialog, after it (so they come before it in the enumeration),
  // or at once when `now` is true. Each holds a list with `items`, an OK and a Cancel control:
  // "five" (a list-mode list without header and an extra static: 5 entries), "seven" (the dialog's
  // controls and an extra static: 7 entries), "owned" (built like the dialog, but a pop-up owned by
  // the main window), "staticOk" (6 entries, but its control 1 is a static, not a button).
  void AddDecoys(const std::vector<std::wstring>& items, bool now);

  int Commands();
  std::vector<std::wstring> Events();  // "command" and "ok", in order
  std::vector<DialogRecord> Dialogs();
  std::vector<DecoyRecord> Decoys();
  // Closes every dialog still open.
  void CloseDialogs();

  // Set when the window thread begins a stall (DialogOptions), so that a test can wait for it
  // without asking the stalled thread; and what ends a stall of stallMs -1 (the stand-in's
  // destruction ends it too).
  HANDLE StallStarted() const { return m_stallStarted; }
  void ReleaseStall();

  struct State;

 private:
  static DWORD WINAPI ThreadMain(void* self);

  std::unique_ptr<State> m_state;
  bool m_withMainWindow;
  HANDLE m_thread = nullptr;
  DWORD m_threadId = 0;
  HANDLE m_ready = nullptr;
  HANDLE m_stallStarted = nullptr;
  HANDLE m_stallRelease = nullptr;
  HWND m_control = nullptr;
  HWND m_main = nullptr;
};

// Registers the window classes of the stand-in and the common controls (once per process).
void RegisterClasses();

}  // namespace StandIn
