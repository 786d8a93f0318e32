// What a screen reader in another process hears of every control of every dialog: a name for
// each, the one of its label for fields, lists and colour swatches, the text itself for
// labels, buttons and check boxes.
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include "dialogs/about_window.h"
#include "dialogs/app_dialog.h"
#include "dialogs/group_dialog.h"
#include "dialogs/settings_window.h"
#include "support/reader_client.h"
#include "support/test_support.h"
#include "support/window_driver.h"

using namespace std::chrono_literals;

namespace {

// Each control of the dialog beside what the reader called it; the names it should have.
void expectEveryControlNamed(HWND dialog) {
    const std::vector<HWND> controls = childrenOf(dialog);
    const std::vector<ReaderLine> heard = askReader(L"controls", dialog);
    ASSERT_EQ(heard.size(), controls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
        ASSERT_GE(heard[i].size(), 3u);
        if (heard[i].size() > 3) ADD_FAILURE() << narrow(heard[i][3]);
        const std::wstring& name = heard[i][2];
        std::wstring expected = labelOf(controls[i]);
        // The built-in list has no label: its first entry says what it is.
        if (expected.empty() && GetDlgCtrlID(controls[i]) == 4 && heard[i][0] == L"ComboBox")
            expected = L"系统内置应用";
        SCOPED_TRACE(narrow(heard[i][0]) + " " + narrow(expected));
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name, expected);
        EXPECT_NE(heard[i][1], L"-1");  // a role
    }
}

// Runs a modal dialog here while a driver thread has the reader look at it, then closes it.
template <typename Run>
void whileOpen(const wchar_t* className, Run run) {
    DriverThread driver([className] {
        HWND dialog = waitForOwnWindow(className);
        ASSERT_NE(dialog, nullptr);
        expectEveryControlNamed(dialog);
        postClose(dialog);
    });
    run();
}

}  // namespace

TEST(DialogReaders, EveryControlOfEveryDialogHasAName) {
    TempFolder folder;
    const std::wstring base = folder.root() + L"\\";
    DockItem group;
    group.id = L"g";
    group.name = L"工具";
    group.type = ItemType::group;
    {
        SCOPED_TRACE("app dialog");
        whileOpen(kAppDialogClass, [&] { runAddAppDialog(nullptr, {group}, base); });
    }
    {
        SCOPED_TRACE("group dialog");
        whileOpen(kGroupDialogClass, [&] { runAddGroupDialog(nullptr, base); });
    }
    {
        SCOPED_TRACE("partition dialog");
        whileOpen(kPartitionDialogClass, [&] { runAddPartitionDialog(nullptr); });
    }
    {
        SCOPED_TRACE("settings window");
        folder.write(L"config.json", "{}");
        HWND settings = openSettingsWindow(nullptr, folder.path(L"config.json"), {}, L"Software\\TavloReadersTests");
        ASSERT_NE(settings, nullptr);
        expectEveryControlNamed(settings);
        DestroyWindow(settings);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TavloReadersTests");
    }
    {
        SCOPED_TRACE("About window");
        HWND about = openAboutWindow(nullptr);
        ASSERT_NE(about, nullptr);
        expectEveryControlNamed(about);
        DestroyWindow(about);
    }
}
