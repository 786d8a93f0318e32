// The dialogs from the keyboard, with real keys: the first field has the keyboard at opening,
// Tab walks the controls in their visual order, Enter confirms, Esc cancels, Space ticks a
// check box, a refusal hands the keyboard back to the field at fault, and the settings
// window's hotkey field still takes every key. The modeless windows are served here as the
// program's own loop serves them.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "config/config_file.h"
#include "dialogs/about_window.h"
#include "dialogs/group_dialog.h"
#include "dialogs/settings_window.h"
#include "support/test_support.h"
#include "support/window_driver.h"
#include "ui/dialog_keys.h"

using namespace std::chrono_literals;

namespace {

constexpr wchar_t kTestRoot[] = L"Software\\TavloKeysTests";
constexpr wchar_t kTestRunKey[] = L"Software\\TavloKeysTests\\Run";

// Serves this thread's windows as the program's loop does, dialog keys first.
bool serveUntil(const std::function<bool()>& predicate, DWORD timeoutMs = 10000) {
    const DWORD end = GetTickCount() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (handleDialogKey(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (predicate()) return true;
        if (static_cast<int>(end - GetTickCount()) <= 0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

bool uiShowsFocus(HWND dialog) {
    return !(SendMessageW(dialog, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
}

class SettingsKeys : public ::testing::Test {
protected:
    void TearDown() override {
        if (HWND w = findOwnWindow(kSettingsWindowClass)) DestroyWindow(w);
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot);
    }
    HWND open(const std::string& json) {
        dir.write(L"config.json", json);
        saves = 0;
        HWND window = openSettingsWindow(
            nullptr, dir.path(L"config.json"), [this] { ++saves; }, kTestRunKey);
        if (window) {
            SetForegroundWindow(window);
            serveUntil([&] { return GetForegroundWindow() == window; }, 3000);
        }
        return window;
    }
    // Presses the keys and serves until the focus is on another control than before.
    HWND pressAndFollow(std::initializer_list<WORD> keys) {
        HWND before = GetFocus();
        pressChord(keys);
        serveUntil([&] { return GetFocus() != before; }, 3000);
        return GetFocus();
    }

    TempFolder dir;
    int saves = 0;
};

}  // namespace

TEST_F(SettingsKeys, TabWalksTheWindowInItsVisualOrderAndSpaceTicksACheckBox) {
    const std::string json = R"({"dock": {"toggleHotkeyMod": 3, "toggleHotkeyKey": 68, "mouseLeaveAutoHide": true}})";
    HWND window = open(json);
    ASSERT_NE(window, nullptr);
    // The first field has the keyboard, its text selected.
    ASSERT_TRUE(serveUntil([&] { return GetFocus() != nullptr && labelOf(GetFocus()) == L"高度"; }));
    DWORD selStart = 1, selEnd = 0;
    SendMessageW(GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    EXPECT_EQ(selStart, 0u);
    EXPECT_EQ(selEnd, static_cast<DWORD>(textOf(GetFocus()).size()));

    // Row by row, left to right; the swatches after their labels; the hotkey field, which would
    // take the next Tab as the hotkey, is not on the way.
    const std::vector<std::wstring> expected = {
        L"底部边距",     L"图标间距",           L"图标大小",       L"始终置顶",   L"开机自启",
        L"显示名称提示", L"提示透明度",         L"显示运行指示",   L"全屏时隐藏", L"背景色",
        L"透明度",       L"边框宽度",           L"边框颜色",       L"Dock圆角",   L"组列表项圆角",
        L"离开透明度",   L"鼠标离开时自动隐藏", L"呼出时跟随鼠标", L"保存并应用", L"高度",
    };
    std::vector<std::wstring> walked;
    for (size_t i = 0; i < expected.size(); ++i) walked.push_back(labelOf(pressAndFollow({VK_TAB})));
    EXPECT_EQ(walked, expected);
    EXPECT_TRUE(uiShowsFocus(window));
    EXPECT_EQ(labelOf(pressAndFollow({VK_SHIFT, VK_TAB})), L"保存并应用");
    EXPECT_EQ(labelOf(pressAndFollow({VK_SHIFT, VK_TAB})), L"呼出时跟随鼠标");

    // Space ticks the focused check box; Esc then closes the window with nothing saved.
    HWND follow = GetFocus();
    ASSERT_EQ(SendMessageW(follow, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    pressKey(VK_SPACE);
    EXPECT_TRUE(serveUntil([&] { return SendMessageW(follow, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    pressKey(VK_ESCAPE);
    EXPECT_TRUE(serveUntil([&] { return !IsWindow(window); }));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(dir.read(L"config.json"), json);
}

TEST_F(SettingsKeys, EnterSavesWhatWasTypedIntoTheFirstField) {
    HWND window = open(R"({"dock": {"height": 58}})");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(serveUntil([&] { return labelOf(GetFocus()) == L"高度"; }));
    typeText(L"70");  // over the selected "58"
    ASSERT_TRUE(serveUntil([&] { return textOf(GetFocus()) == L"70"; }));
    pressKey(VK_RETURN);
    EXPECT_TRUE(serveUntil([&] { return !IsWindow(window); }));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(loadConfig(dir.path(L"config.json")).dock.height, 70);
}

TEST_F(SettingsKeys, TheHotkeyFieldTakesEnterTabAndEscAsHotkeys) {
    HWND window = open("{}");
    ASSERT_NE(window, nullptr);
    HWND hotkey = fieldBesideLabel(window, L"呼出/隐藏热键");
    ASSERT_NE(hotkey, nullptr);
    auto capture = [&](WORD vk, const std::wstring& shown) {
        SetFocus(hotkey);
        if (!serveUntil([&] { return textOf(hotkey) == L"请按下快捷键..."; })) return false;
        pressKey(vk);
        // The capture ends on the window itself, which is still open.
        return serveUntil([&] { return textOf(hotkey) == shown && GetFocus() == window; }) && IsWindow(window);
    };
    EXPECT_TRUE(capture(VK_RETURN, L"Enter"));
    EXPECT_TRUE(capture(VK_TAB, L"Tab"));
    // Tab from the window goes on after the field.
    EXPECT_EQ(labelOf(pressAndFollow({VK_TAB})), L"鼠标离开时自动隐藏");
    EXPECT_TRUE(capture(VK_ESCAPE, L"无"));
    EXPECT_EQ(saves, 0);
    pressKey(VK_ESCAPE);
    EXPECT_TRUE(serveUntil([&] { return !IsWindow(window); }));
    EXPECT_EQ(saves, 0);
}

TEST(AboutKeys, TabReachesTheLinkAndEnterOrEscCloses) {
    for (WORD closing : {VK_ESCAPE, VK_RETURN}) {
        HWND about = openAboutWindow(nullptr);
        ASSERT_NE(about, nullptr);
        SetForegroundWindow(about);
        ASSERT_TRUE(serveUntil([&] { return GetForegroundWindow() == about; }));
        HWND link = childWithText(about, L"Static", L"使用帮助");
        if (closing == VK_ESCAPE) {
            pressKey(VK_TAB);
            EXPECT_TRUE(serveUntil([&] { return GetFocus() == link; }));
        }
        pressKey(closing);
        EXPECT_TRUE(serveUntil([&] { return !IsWindow(about); }));
    }
}

TEST(GroupDialogKeys, TypeTabChooseAndEnter) {
    const DWORD thread = GetCurrentThreadId();
    TempFolder folder;
    DriverThread driver([thread] {
        HWND dialog = waitForOwnWindow(kGroupDialogClass);
        ASSERT_NE(dialog, nullptr);
        HWND name = fieldBesideLabel(dialog, L"名称");
        HWND icons = GetDlgItem(dialog, 2);
        ASSERT_TRUE(waitForFocus(name));
        typeText(L"常用");
        ASSERT_TRUE(waitUntil([&] { return textOf(name) == L"常用"; }, 5s));
        pressKey(VK_TAB);
        ASSERT_TRUE(waitForFocus(icons));
        pressKey(VK_DOWN);
        ASSERT_TRUE(waitUntil([&] { return SendMessageW(icons, CB_GETCURSEL, 0, 0) == 1; }, 5s));
        pressKey(VK_TAB);
        EXPECT_TRUE(waitForFocus(GetDlgItem(dialog, 1)));
        // The keyboard is in use: the flat buttons show their focus cue.
        EXPECT_TRUE(uiShowsFocus(dialog));
        pressChord({VK_SHIFT, VK_TAB});
        EXPECT_TRUE(waitForFocus(icons));
        EXPECT_EQ(focusOfThread(thread), icons);
        pressKey(VK_RETURN);
    });
    const DockItem group = runAddGroupDialog(nullptr, folder.root() + L"\\");
    driver.join();
    EXPECT_EQ(group.name, L"常用");
    EXPECT_EQ(group.builtinIcon, L"tools");
}

TEST(PartitionDialogKeys, ARefusalHandsTheKeyboardBackToTheNameAndEscCancels) {
    DriverThread driver([] {
        HWND dialog = waitForOwnWindow(kPartitionDialogClass);
        ASSERT_NE(dialog, nullptr);
        HWND name = fieldBesideLabel(dialog, L"名称");
        ASSERT_TRUE(waitForFocus(name));
        pressKey(VK_RETURN);
        SeenMessageBox box = waitForMessageBox(L"错误");
        ASSERT_TRUE(box);
        EXPECT_EQ(box.text, L"请填写分区名称。");
        pressKey(VK_RETURN);  // the box's own OK
        ASSERT_TRUE(waitForWindowGone(box.window));
        ASSERT_TRUE(waitForFocus(name));
        typeText(L"右边");
        ASSERT_TRUE(waitUntil([&] { return textOf(name) == L"右边"; }, 5s));
        pressKey(VK_RETURN);
    });
    const Partition added = runAddPartitionDialog(nullptr);
    driver.join();
    EXPECT_EQ(added.name, L"右边");
    EXPECT_FALSE(added.id.empty());

    DriverThread second([] {
        HWND dialog = waitForOwnWindow(kPartitionDialogClass);
        ASSERT_NE(dialog, nullptr);
        HWND name = fieldBesideLabel(dialog, L"名称");
        ASSERT_TRUE(waitForFocus(name));
        typeText(L"x");  // over the selected old name
        ASSERT_TRUE(waitUntil([&] { return textOf(name) == L"x"; }, 5s)) << narrow(textOf(name));
        pressKey(VK_ESCAPE);
    });
    Partition old;
    old.id = L"p-1";
    old.name = L"旧";
    const Partition renamed = runEditPartitionDialog(nullptr, old);
    second.join();
    EXPECT_TRUE(renamed.id.empty());  // cancelled
}
