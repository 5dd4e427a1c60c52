// Window trees as the opener collects them, the stand-in dialog's shape, and the list-item
// operations, worked from this thread on the stand-in terminal's window thread.
#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "offline/discovery.h"
#include "offline/opener.h"
#include "standin.h"

namespace {

using Offline::CollectWindowTree;
using Offline::ReadListItemText;
using Offline::SelectListItem;
using Offline::WindowClassName;

std::map<HWND, int> Occurrences(const std::vector<HWND>& tree) {
  std::map<HWND, int> counts;
  for (HWND window : tree) ++counts[window];
  return counts;
}

HWND Create(const wchar_t* className, DWORD style, HWND parent, int identifier = 0) {
  return CreateWindowExW(0, className, L"", style, 0, 0, 50, 50, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(identifier)), nullptr,
                         nullptr);
}

TEST(CollectWindowTree, ADescendantAtDepthDOccursTwoToTheDMinusOneTimes) {
  HWND top = Create(L"Static", WS_POPUP, nullptr);
  HWND child1 = Create(L"Static", WS_CHILD, top, 1);
  HWND child2 = Create(L"Static", WS_CHILD, top, 2);
  HWND grandchild = Create(L"Static", WS_CHILD, child1, 3);
  HWND depth3 = Create(L"Static", WS_CHILD, grandchild, 4);
  HWND depth4 = Create(L"Static", WS_CHILD, depth3, 5);

  const std::vector<HWND> tree = CollectWindowTree(top);
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree.front(), top);
  const std::map<HWND, int> counts = Occurrences(tree);
  EXPECT_EQ(counts.at(top), 1);
  EXPECT_EQ(counts.at(child1), 1);
  EXPECT_EQ(counts.at(child2), 1);
  EXPECT_EQ(counts.at(grandchild), 2);
  EXPECT_EQ(counts.at(depth3), 4);
  EXPECT_EQ(counts.at(depth4), 8);
  EXPECT_EQ(tree.size(), 1u + 1 + 1 + 2 + 4 + 8);

  const std::vector<HWND> leaf = CollectWindowTree(child2);
  EXPECT_EQ(leaf, std::vector<HWND>{child2});
  DestroyWindow(top);
}

// With a limit, the collection stops at its first entry past the limit: a chain 12 deep holds 4096
// entries in full, and its first 7 entries are all that the dialog search collects of it.
TEST(CollectWindowTree, ALimitStopsTheCollectionAtItsFirstEntryPastTheLimit) {
  HWND top = Create(L"Static", WS_POPUP, nullptr);
  HWND last = top;
  for (int depth = 1; depth <= 12; ++depth) last = Create(L"Static", WS_CHILD, last, depth);

  const std::vector<HWND> full = CollectWindowTree(top);
  ASSERT_EQ(full.size(), 4096u);
  for (std::size_t limit : {0u, 1u, 6u, 100u}) {
    SCOPED_TRACE(limit);
    const std::vector<HWND> limited = CollectWindowTree(top, limit);
    EXPECT_EQ(limited, std::vector<HWND>(full.begin(), full.begin() + limit + 1));
  }
  // A tree that holds no more than the limit is collected whole.
  EXPECT_EQ(CollectWindowTree(top, 4096), full);
  DestroyWindow(top);
}

class StandInDialog : public testing::Test {
 protected:
  // Opens a dialog as the menu command does; the stand-in handles it on its own thread.
  StandIn::DialogRecord Open(const StandIn::DialogOptions& options) {
    terminal.SetDialogOptions(options);
    SendMessageW(terminal.MainWindow(), WM_COMMAND, StandIn::kOpenOfflineCommand, 0);
    const std::vector<StandIn::DialogRecord> dialogs = terminal.Dialogs();
    EXPECT_FALSE(dialogs.empty());
    return dialogs.empty() ? StandIn::DialogRecord() : dialogs.back();
  }

  StandIn::Terminal terminal;
};

// The dialog the opener looks for: 6 entries, the list's header control counted twice.
TEST_F(StandInDialog, HasTheDialogsShapeOfSixEntries) {
  const StandIn::DialogRecord dialog = Open(StandIn::WithItems({L"EURUSD,H1"}));
  ASSERT_NE(dialog.dialog, nullptr);
  EXPECT_EQ(GetParent(dialog.dialog), nullptr);
  EXPECT_EQ(GetWindow(dialog.dialog, GW_OWNER), nullptr);
  EXPECT_EQ(WindowClassName(dialog.list), L"SysListView32");
  EXPECT_EQ(WindowClassName(dialog.okButton), L"Button");
  EXPECT_EQ(WindowClassName(dialog.cancelButton), L"Button");
  EXPECT_EQ(GetWindowLongW(dialog.okButton, GWL_ID), 1);
  EXPECT_EQ(GetWindowLongW(dialog.cancelButton, GWL_ID), 2);
  EXPECT_EQ(GetWindowLongW(dialog.list, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);

  const std::vector<HWND> tree = CollectWindowTree(dialog.dialog);
  ASSERT_EQ(tree.size(), 6u);
  const HWND header = GetWindow(dialog.list, GW_CHILD);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(WindowClassName(header), L"SysHeader32");
  const std::map<HWND, int> counts = Occurrences(tree);
  EXPECT_EQ(counts.at(dialog.dialog), 1);
  EXPECT_EQ(counts.at(dialog.list), 1);
  EXPECT_EQ(counts.at(header), 2);
  EXPECT_EQ(counts.at(dialog.okButton), 1);
  EXPECT_EQ(counts.at(dialog.cancelButton), 1);

  // The dialog opened last is first in the process's enumeration.
  const std::vector<HWND> windows = Offline::ListProcessTopWindows();
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.front(), dialog.dialog);
  EXPECT_EQ(Offline::FindTerminalMainWindow(), terminal.MainWindow());
}

// The decoys resemble the dialog but must fail one of its tests.
TEST_F(StandInDialog, DecoysHaveFiveOrSevenEntriesOrAnOwnerOrAStaticAsControlOne) {
  terminal.AddDecoys({L"EURUSD,H1"}, false);
  const StandIn::DialogRecord dialog = Open(StandIn::WithItems({L"EURUSD,H1"}));
  const std::vector<StandIn::DecoyRecord> decoys = terminal.Decoys();
  ASSERT_EQ(decoys.size(), 4u);
  const std::vector<HWND> windows = Offline::ListProcessTopWindows();
  const auto position = [&](HWND w) { return std::find(windows.begin(), windows.end(), w); };
  for (const StandIn::DecoyRecord& decoy : decoys) {
    SCOPED_TRACE(std::string(decoy.kind.begin(), decoy.kind.end()));
    // Made after the dialog, so the opener meets them first.
    EXPECT_LT(position(decoy.window), position(dialog.dialog));
    EXPECT_EQ(WindowClassName(decoy.list), L"SysListView32");
    const std::size_t entries = CollectWindowTree(decoy.window).size();
    if (decoy.kind == L"five") {
      EXPECT_EQ(entries, 5u);
    }
    if (decoy.kind == L"seven") {
      EXPECT_EQ(entries, 7u);
    }
    if (decoy.kind == L"owned") {
      EXPECT_EQ(entries, 6u);
      EXPECT_EQ(GetParent(decoy.window), terminal.MainWindow());
    }
    if (decoy.kind == L"staticOk") {
      EXPECT_EQ(entries, 6u);
      EXPECT_EQ(WindowClassName(GetDlgItem(decoy.window, 1)), L"Static");
      EXPECT_EQ(WindowClassName(GetDlgItem(decoy.window, 2)), L"Button");
    }
  }
}

TEST_F(StandInDialog, ReadListItemTextReadsColumnZeroUpTo1023Characters) {
  const std::wstring longText(1500, L'x');
  const StandIn::DialogRecord dialog =
      Open(StandIn::WithItems({L"EURUSD,H1", L" GBPUSD , Daily ", longText, L""}));
  Offline::MessageRecords records;
  EXPECT_EQ(ReadListItemText(dialog.list, 0, records), L"EURUSD,H1");
  EXPECT_EQ(ReadListItemText(dialog.list, 1, records), L" GBPUSD , Daily ");
  EXPECT_EQ(ReadListItemText(dialog.list, 2, records), std::wstring(1023, L'x'));
  EXPECT_EQ(ReadListItemText(dialog.list, 3, records), L"");
  EXPECT_EQ(ReadListItemText(dialog.list, 4, records), L"");  // no such item
  EXPECT_FALSE(records.handedOver);
  // No window: no answer, and the records count as handed over.
  EXPECT_EQ(ReadListItemText(nullptr, 0, records), std::nullopt);
  EXPECT_TRUE(records.handedOver);
}

TEST_F(StandInDialog, SelectListItemKeepsOtherSelectionsAndWritesOnlyWhenNeeded) {
  const StandIn::DialogRecord opened =
      Open(StandIn::WithItems({L"A,H1", L"B,H1", L"C,H1", L"D,H1"}, {0}));
  const auto selected = [&] {
    std::vector<int> items;
    for (int i = -1; (i = static_cast<int>(
                          SendMessageW(opened.list, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >= 0;) {
      items.push_back(i);
    }
    return items;
  };
  const auto focused = [&] {
    return static_cast<int>(
        SendMessageW(opened.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  };
  ASSERT_EQ(selected(), std::vector<int>{0});
  const int focusBefore = focused();

  Offline::MessageRecords records;
  EXPECT_TRUE(SelectListItem(opened.list, 2, records));
  EXPECT_EQ(selected(), (std::vector<int>{0, 2}));
  EXPECT_EQ(focused(), focusBefore);
  EXPECT_EQ(ReadListItemText(opened.list, 2, records), L"C,H1");  // written back unchanged
  EXPECT_EQ(terminal.Dialogs().back().setItemWrites, 1);

  // Already selected: nothing is written.
  EXPECT_TRUE(SelectListItem(opened.list, 0, records));
  EXPECT_TRUE(SelectListItem(opened.list, 2, records));
  EXPECT_EQ(terminal.Dialogs().back().setItemWrites, 1);
  EXPECT_EQ(selected(), (std::vector<int>{0, 2}));
}

}  // namespace
