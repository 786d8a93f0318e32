// Tavlo.exe driven from this process as a person drives it: real clicks and keys only. A menu
// of another process cannot be read under Wine, so entries are chosen with the keyboard.
#include <gtest/gtest.h>

#include <vector>

#include "app/tavlo_process.h"
#include "config/config_edit.h"
#include "config/config_file.h"
#include "support/model_items.h"

using namespace std::chrono_literals;

namespace {

const char kOneApp[] = R"({"style": {"inactiveOpacity": 100}, "partitions": [{"id": "main", "name": "A", "apps": [
    {"id": "one", "name": "One", "path": "C:\\nowhere\\one.exe"}]}]})";

RECT rectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

int widthOf(HWND window) {
    const RECT r = rectOf(window);
    return r.right - r.left;
}

DWORD windowPid(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

// The visible top-level windows of the class and process, in z-order.
std::vector<HWND> windowsOf(const wchar_t* className, DWORD pid) {
    struct Search {
        const wchar_t* className;
        DWORD pid;
        std::vector<HWND> found;
    } search{className, pid, {}};
    EnumWindows(
        [](HWND window, LPARAM lp) {
            auto* s = reinterpret_cast<Search*>(lp);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (wcscmp(name, s->className) == 0 && windowPid(window) == s->pid && IsWindowVisible(window))
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND visibleWindowOf(const wchar_t* className, DWORD pid, std::chrono::milliseconds timeout = 20s) {
    HWND found = nullptr;
    waitUntil(
        [&] {
            const std::vector<HWND> windows = windowsOf(className, pid);
            found = windows.empty() ? nullptr : windows.front();
            return found != nullptr;
        },
        timeout);
    return found;
}

// A point of the partition's background left of its first cell.
POINT backgroundOf(HWND dock) {
    const RECT r = rectOf(dock);
    return POINT{r.left + 5, r.top + 29};
}

class MenusEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        marker = dir.path(L"marker.exe");
        ASSERT_TRUE(CopyFileW(buildPath("tests/launch/launch_marker.exe").c_str(), marker.c_str(), FALSE));
        dir.write(L"config.json", kOneApp);
        ASSERT_TRUE(tavlo.start());
        dock = tavlo.waitForDock();
        ASSERT_NE(dock, nullptr);
        pid = tavlo.process().pid();
    }
    void TearDown() override { moveMouseTo(POINT{5, 5}); }

    // Right-clicks the point, then presses the keys in the menu that opens; false when no
    // menu came or it did not close. The menu of another process cannot be read, so the keys
    // are counted: the pointer leaves the corner the menu opens at (it opens to the right of
    // the point, above or below it), or the move the system makes up when the menu appears
    // under it could take the first key's selection away.
    bool chooseAt(POINT point, std::initializer_list<WORD> keys) {
        rightClickAt(point);
        const POINT aside{point.x - 20, point.y + 20};
        moveMouseTo(aside);
        HWND menu = visibleWindowOf(L"#32768", pid);
        if (!menu) {
            ADD_FAILURE() << "no menu opened at " << point.x << "," << point.y;
            return false;
        }
        const RECT menuRect = rectOf(menu);
        EXPECT_FALSE(PtInRect(&menuRect, aside));
        // Keys reach the menu's thread once its owner is in front.
        EXPECT_TRUE(waitUntil([&] { return windowPid(GetForegroundWindow()) == pid; }, 10s));
        for (WORD k : keys) pressKey(k);
        pressKey(VK_RETURN);
        const bool closed = waitUntil([&] { return !IsWindow(menu) || !IsWindowVisible(menu); }, 10s);
        EXPECT_TRUE(closed) << "the menu stayed open";
        return closed;
    }
    // Clicks into the field beside the label, empties it and types the text.
    void typeInto(HWND dialog, const std::wstring& label, const std::wstring& text) {
        HWND field = fieldBesideLabel(dialog, label);
        ASSERT_NE(field, nullptr) << narrow(label);
        clickAt(centreOf(field));
        ASSERT_TRUE(waitForKeyboardFocus(field));
        pressKey(VK_END);
        for (size_t i = textOf(field).size(); i > 0; --i) pressKey(VK_BACK);
        typeText(text);
        EXPECT_TRUE(waitUntil([&] { return textOf(field) == text; }, 5s)) << narrow(textOf(field));
    }
    void clickButton(HWND dialog, const std::wstring& text) {
        HWND button = childWithText(dialog, L"Button", text);
        ASSERT_NE(button, nullptr) << narrow(text);
        clickAt(centreOf(button));
    }
    // Clicks the dialog's button and waits until the dock has carried out what it closed
    // with: the dialog is gone and the dock's thread, which saves right after, takes messages
    // again.
    void confirmWith(HWND dialog, const std::wstring& button) {
        clickButton(dialog, button);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(dialog); }, 10s));
        ASSERT_TRUE(waitForIdle(dock));
    }
    // The file as the dock saved it. Read only once the dock is done with it: a reader
    // holding the file would make the dock's save fail.
    DockConfig saved() const { return loadConfig(dir.path(L"config.json")); }

    TempFolder dir;
    TavloProcess tavlo{dir.root()};
    std::wstring marker;
    HWND dock = nullptr;
    DWORD pid = 0;
};

}  // namespace

TEST_F(MenusEndToEnd, APersonArrangesTheBarWithItsMenusAndDialogs) {
    const int oneCell = widthOf(dock);

    // "添加 对象": a name and a path, confirmed; the file gains the item and the bar a cell.
    ASSERT_TRUE(chooseAt(backgroundOf(dock), {VK_DOWN}));
    HWND dialog = visibleWindowOf(L"TavloAddAppWindowClass", pid);
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog, L"名称", L"Marker");
    typeInto(dialog, L"路径", marker);
    confirmWith(dialog, L"确认添加");
    ASSERT_EQ(saved().partitions[0].apps.size(), 2u);
    EXPECT_EQ(saved().partitions[0].apps[1].name, L"Marker");
    EXPECT_EQ(saved().partitions[0].apps[1].path, marker);
    EXPECT_TRUE(waitUntil([&] { return widthOf(dock) == oneCell + 56; }, 5s));

    // "删除" on the new icon: gone from the bar and, saved before the bar follows, the file.
    ASSERT_TRUE(chooseAt(dockCellCentre(dock, 1), {VK_DOWN, VK_DOWN}));
    EXPECT_TRUE(waitUntil([&] { return widthOf(dock) == oneCell; }, 10s));
    ASSERT_TRUE(waitForIdle(dock));
    EXPECT_EQ(saved().partitions[0].apps.size(), 1u);

    // "添加 分组", then an app into it through "所属组". From here on every menu starts with the
    // entry that takes the deletion back, and a separator.
    ASSERT_TRUE(chooseAt(backgroundOf(dock), {VK_DOWN, VK_DOWN, VK_DOWN}));
    dialog = visibleWindowOf(L"TavloAddGroupWindowClass", pid);
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog, L"名称", L"Tools");
    confirmWith(dialog, L"确认添加");
    ASSERT_EQ(saved().partitions[0].apps.size(), 2u);
    const DockItem group = saved().partitions[0].apps[1];
    EXPECT_EQ(group.type, ItemType::group);
    EXPECT_EQ(group.name, L"Tools");
    // The bar widens and re-centres after the file is saved; a point taken before lands on an icon.
    ASSERT_TRUE(waitUntil([&] { return widthOf(dock) == oneCell + 56; }, 5s));

    ASSERT_TRUE(chooseAt(backgroundOf(dock), {VK_DOWN, VK_DOWN}));
    dialog = visibleWindowOf(L"TavloAddAppWindowClass", pid);
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog, L"名称", L"Marker");
    typeInto(dialog, L"路径", marker);
    HWND groups = GetDlgItem(dialog, 7);
    clickAt(centreOf(groups));
    ASSERT_TRUE(waitUntil([&] { return SendMessageW(groups, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 10s));
    ASSERT_TRUE(waitForKeyboardFocus(groups));
    pressKey(VK_DOWN);
    pressKey(VK_RETURN);
    // The choice shows while the list is still down; a click then would only close the list.
    ASSERT_TRUE(
        waitUntil([&] { return textOf(groups) == L"Tools" && !SendMessageW(groups, CB_GETDROPPEDSTATE, 0, 0); }, 5s))
        << narrow(textOf(groups));
    confirmWith(dialog, L"确认添加");
    DockConfig withMember = saved();
    const DockItem* found = findGroup(withMember, group.id);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->children.size(), 1u);

    // Resting on the group opens its panel of one row; a click on the row starts the app.
    moveMouseTo(dockCellCentre(dock, 1));
    HWND panel = visibleWindowOf(L"TavloGroupWindowClass", pid, 10s);
    ASSERT_NE(panel, nullptr);
    const RECT p = rectOf(panel);
    EXPECT_EQ(p.bottom - p.top, 26 + 2 * 4);
    EXPECT_EQ(p.right - p.left, 220);
    moveMouseTo(POINT{dockCellCentre(dock, 1).x, p.bottom + 3});  // through the gap
    clickAt(POINT{(p.left + p.right) / 2, p.top + 4 + 13});
    EXPECT_TRUE(waitUntil([&] { return fileExists(marker + L".marker"); }, 30s));
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(panel); }, 5s));
    moveMouseTo(POINT{5, 5});

    // "设置": another icon size, saved and applied; the file and the bar follow.
    const int twoCells = widthOf(dock);
    ASSERT_TRUE(chooseAt(backgroundOf(dock), {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}));
    dialog = visibleWindowOf(L"TavloSettingsWindowClass", pid);
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog, L"图标大小", L"48");
    // The window saves, has the dock apply the file, then goes.
    confirmWith(dialog, L"保存并应用");
    EXPECT_EQ(saved().dock.iconSize, 48);
    EXPECT_TRUE(waitUntil([&] { return widthOf(dock) == twoCells + 2 * 12; }, 5s));

    // "退出", the last entry: the program ends with 0.
    ASSERT_TRUE(chooseAt(backgroundOf(dock), {VK_UP}));
    EXPECT_EQ(tavlo.process().wait(15000), 0);
}

// The app dialog from the keyboard: the name field has it at opening, Tab goes on to the path,
// Enter saves; Esc in the next opening saves nothing.
TEST_F(MenusEndToEnd, TheAppDialogByKeysTabEnterAndEsc) {
    const int oneCell = widthOf(dock);
    ASSERT_TRUE(chooseAt(backgroundOf(dock), {VK_DOWN}));
    HWND dialog = visibleWindowOf(L"TavloAddAppWindowClass", pid);
    ASSERT_NE(dialog, nullptr);
    HWND name = fieldBesideLabel(dialog, L"名称");
    HWND path = fieldBesideLabel(dialog, L"路径");
    ASSERT_TRUE(waitForKeyboardFocus(name));
    typeText(L"Keyed");
    pressKey(VK_TAB);
    ASSERT_TRUE(waitForKeyboardFocus(path));
    typeText(marker);
    ASSERT_TRUE(waitUntil([&] { return textOf(path) == marker; }, 5s)) << narrow(textOf(path));
    pressKey(VK_RETURN);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(dialog); }, 10s));
    ASSERT_TRUE(waitForIdle(dock));
    ASSERT_EQ(saved().partitions[0].apps.size(), 2u);
    EXPECT_EQ(saved().partitions[0].apps[1].name, L"Keyed");
    EXPECT_EQ(saved().partitions[0].apps[1].path, marker);

    // The bar widens and re-centres after the save; a point taken before lands on an icon.
    ASSERT_TRUE(waitUntil([&] { return widthOf(dock) == oneCell + 56; }, 5s));
    ASSERT_TRUE(chooseAt(backgroundOf(dock), {VK_DOWN}));
    dialog = visibleWindowOf(L"TavloAddAppWindowClass", pid);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitForKeyboardFocus(fieldBesideLabel(dialog, L"名称")));
    typeText(L"Dropped");
    pressKey(VK_ESCAPE);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(dialog); }, 10s));
    ASSERT_TRUE(waitForIdle(dock));
    EXPECT_EQ(saved().partitions[0].apps.size(), 2u);
}

// A close request while a dialog opened from the menu is open ends the program, and the
// dialog with it, with exit code 0.
TEST_F(MenusEndToEnd, ClosingTheDockWithADialogOpenEndsTheProgramWithZero) {
    ASSERT_TRUE(chooseAt(backgroundOf(dock), {VK_DOWN}));
    HWND dialog = visibleWindowOf(L"TavloAddAppWindowClass", pid);
    ASSERT_NE(dialog, nullptr);
    PostMessageW(dock, WM_CLOSE, 0, 0);
    EXPECT_EQ(tavlo.process().wait(15000), 0);
    EXPECT_FALSE(IsWindow(dialog));
}

// A wrong click on "删除" is taken back after a restart of the dock: the background menu's first
// entry puts the item back with everything it had, where it stood, and then the entry is gone.
TEST_F(MenusEndToEnd, ADeletionIsTakenBackAfterARestart) {
    tavlo.stop();
    dir.write(L"config.json", R"({"style": {"inactiveOpacity": 100}, "partitions": [{"id": "main", "name": "A",
        "apps": [{"id": "one", "name": "One", "path": "C:\\nowhere\\one.exe"},
                 {"id": "two", "name": "Two", "path": "C:\\nowhere\\two.exe", "icon": "two.png",
                  "useRelativePath": true},
                 {"id": "three", "name": "Three", "path": "C:\\nowhere\\three.exe"}]}]})");
    ASSERT_TRUE(tavlo.start());
    dock = tavlo.waitForDock();
    ASSERT_NE(dock, nullptr);
    pid = tavlo.process().pid();
    const DockItem two = saved().partitions[0].apps[1];

    ASSERT_TRUE(chooseAt(dockCellCentre(dock, 1), {VK_DOWN, VK_DOWN}));  // "删除"
    ASSERT_TRUE(waitUntil([&] { return saved().partitions[0].apps.size() == 2; }, 10s));

    tavlo.stop();
    ASSERT_TRUE(tavlo.start());
    dock = tavlo.waitForDock();
    ASSERT_NE(dock, nullptr);
    pid = tavlo.process().pid();
    const int twoCells = widthOf(dock);
    ASSERT_TRUE(chooseAt(backgroundOf(dock), {VK_DOWN}));  // the first entry
    ASSERT_TRUE(waitUntil([&] { return saved().partitions[0].apps.size() == 3; }, 10s));
    const DockItem back = saved().partitions[0].apps[1];
    EXPECT_EQ(back.id, two.id);
    EXPECT_EQ(back.name, two.name);
    EXPECT_EQ(back.path, two.path);
    EXPECT_EQ(back.icon, two.icon);
    EXPECT_EQ(back.useRelativePath, two.useRelativePath);

    // The first entry is "添加 对象" again (once the bar has its cell back and is centred again).
    ASSERT_TRUE(waitUntil([&] { return widthOf(dock) == twoCells + 56; }, 5s));
    ASSERT_TRUE(chooseAt(backgroundOf(dock), {VK_DOWN}));
    HWND dialog = visibleWindowOf(L"TavloAddAppWindowClass", pid);
    EXPECT_NE(dialog, nullptr);
    if (dialog) PostMessageW(dialog, WM_CLOSE, 0, 0);
}
