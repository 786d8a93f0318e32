// Tavlo.exe from the keyboard and through a screen reader in another process: the hotkey hands
// the bar the keyboard, real keys move its focus, start an item and open its menu at the item,
// Esc gives the keyboard back; the reader finds the items in bar order at their cells and
// starts one by its default action.
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/live_dock.h"
#include "app/tavlo_process.h"
#include "support/reader_client.h"

using namespace std::chrono_literals;

namespace {

// Three apps (the third starts the marker), a group of one and a second partition of one; the
// hotkey Ctrl+Alt+D.
std::string keysDocument(const std::wstring& marker, const std::wstring& member) {
    return R"({"dock": {"toggleHotkeyMod": 3, "toggleHotkeyKey": 68}, "style": {"inactiveOpacity": 100},
        "partitions": [{"id": "main", "name": "A", "apps": [
            {"id": "one", "name": "One", "path": "C:\\nowhere\\one.exe"},
            {"id": "two", "name": "Two", "path": "C:\\nowhere\\two.exe"},
            {"id": "three", "name": "Marker", "path": ")" +
           jsonPath(marker) + R"("},
            {"id": "tools", "name": "Tools", "type": "group", "children": [
                {"id": "m", "name": "Member", "path": ")" +
           jsonPath(member) + R"("}]}]},
        {"id": "more", "name": "B", "apps": [{"id": "four", "name": "Four", "path": "C:\\nowhere\\four.exe"}]}]})";
}

// A plain window of this process that has the keyboard before the hotkey.
class WindowInFront {
public:
    WindowInFront() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TavloKeysTestWindow";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, L"TavloKeysTestWindow", L"before", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300,
                                  200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetForegroundWindow(window_);
    }
    ~WindowInFront() { DestroyWindow(window_); }
    HWND get() const { return window_; }

private:
    HWND window_ = nullptr;
};

class KeyboardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        moveMouseTo(POINT{5, 5});
        marker = dir.path(L"marker.exe");
        member = dir.path(L"member.exe");
        for (const std::wstring& copy : {marker, member})
            ASSERT_TRUE(CopyFileW(buildPath("tests/launch/launch_marker.exe").c_str(), copy.c_str(), FALSE));
        dir.write(L"config.json", keysDocument(marker, member));
        ASSERT_TRUE(tavlo.start());
        dock = tavlo.waitForDock();
        ASSERT_NE(dock, nullptr);
        pid = tavlo.process().pid();
        ASSERT_TRUE(waitForIdle(dock));
    }
    // The bar shows from the start: the hotkey hides it, and showing it again hands it the keyboard.
    void takeKeyboardByHotkey() {
        pressCtrlAltD();
        ASSERT_TRUE(serveUntil([&] { return !IsWindowVisible(dock); }));
        pressCtrlAltD();
        ASSERT_TRUE(serveUntil([&] { return IsWindowVisible(dock) && dockInFront(); }));
        ASSERT_TRUE(waitForKeyboardFocus(dock));
    }
    // Serves this thread (the window that had the keyboard is ours) until the predicate holds.
    static bool serveUntil(const std::function<bool()>& predicate) { return pumpUntil(predicate, 10000); }
    bool dockInFront() const {
        DWORD owner = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &owner);
        return GetForegroundWindow() == dock && owner == pid;
    }

    TempFolder dir;
    TavloProcess tavlo{dir.root()};
    std::wstring marker;
    std::wstring member;  // the group's one member
    HWND dock = nullptr;
    DWORD pid = 0;
};

HWND menuOf(DWORD pid) {
    HWND menu = findWindowOfProcess(L"#32768", pid);
    return menu && IsWindowVisible(menu) ? menu : nullptr;
}

// The state bits the reader reads for the item (its index in bar order).
long readerState(HWND dock, size_t item) {
    const std::vector<ReaderLine> lines = askReader(L"children", dock);
    return lines.size() > item + 1 ? std::stol(lines[item + 1][2]) : -1;
}

}  // namespace

TEST_F(KeyboardEndToEnd, TheHotkeyHandsTheBarTheKeyboardAndEscGivesItBack) {
    WindowInFront before;
    ASSERT_TRUE(serveUntil([&] { return GetForegroundWindow() == before.get(); }));
    // The bar shows from the start: the hotkey hides it, and showing it again hands it the keyboard.
    pressCtrlAltD();
    ASSERT_TRUE(serveUntil([&] { return !IsWindowVisible(dock); }));
    EXPECT_EQ(GetForegroundWindow(), before.get());  // hiding took nothing
    ReaderListener reader(dock, 3);
    ASSERT_TRUE(reader.ready());
    pressCtrlAltD();
    ASSERT_TRUE(serveUntil([&] { return IsWindowVisible(dock) && dockInFront(); }));
    ASSERT_TRUE(waitForKeyboardFocus(dock));

    // Right twice: the reader hears each item as the focus reaches it; Enter starts the third.
    pressKey(VK_RIGHT);
    pressKey(VK_RIGHT);
    ASSERT_TRUE(reader.waitFor(3));
    const std::vector<ReaderLine> heard = reader.heard();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].back(), L"One");
    EXPECT_EQ(heard[1].back(), L"Two");
    EXPECT_EQ(heard[2].back(), L"Marker");
    pressKey(VK_RETURN);
    EXPECT_TRUE(serveUntil([&] { return fileExists(marker + L".marker"); }));

    // The Menu key opens the focused item's menu at the item.
    ASSERT_TRUE(serveUntil([&] { return dockInFront(); }));
    pressKey(VK_APPS);
    HWND menu = nullptr;
    ASSERT_TRUE(serveUntil([&] { return (menu = menuOf(pid)) != nullptr; }));
    RECT menuRect{};
    GetWindowRect(menu, &menuRect);
    const POINT item = dockCellCentre(dock, 2);
    // A corner of the menu is at the icon's centre (it opens to the side and upwards where
    // the screen has room).
    EXPECT_LE(std::min(std::abs(menuRect.left - item.x), std::abs(menuRect.right - item.x)), 2);
    EXPECT_LE(std::min(std::abs(menuRect.top - item.y), std::abs(menuRect.bottom - item.y)), 2);
    pressKey(VK_ESCAPE);
    ASSERT_TRUE(serveUntil([&] { return menuOf(pid) == nullptr; }));
    // A WM_CONTEXTMENU that names no point, as the system sends for the keyboard, does the same.
    PostMessageW(dock, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dock), -1);
    ASSERT_TRUE(serveUntil([&] { return (menu = menuOf(pid)) != nullptr; }));
    RECT again{};
    GetWindowRect(menu, &again);
    EXPECT_TRUE(EqualRect(&again, &menuRect));
    pressKey(VK_ESCAPE);
    ASSERT_TRUE(serveUntil([&] { return menuOf(pid) == nullptr; }));

    // Esc: the keyboard goes back where it was, and the bar, hidden before the hotkey, hides.
    pressKey(VK_ESCAPE);
    EXPECT_TRUE(serveUntil([&] { return GetForegroundWindow() == before.get(); }));
    EXPECT_TRUE(serveUntil([&] { return !IsWindowVisible(dock); }));
}

TEST_F(KeyboardEndToEnd, AClickElsewhereEndsTheKeyboardUse) {
    WindowInFront elsewhere;
    ASSERT_TRUE(serveUntil([&] { return GetForegroundWindow() == elsewhere.get(); }));
    takeKeyboardByHotkey();
    pressKey(VK_RIGHT);
    ASSERT_TRUE(serveUntil([&] { return (readerState(dock, 1) & STATE_SYSTEM_FOCUSED) != 0; }));

    clickAt(centreOf(elsewhere.get()));
    EXPECT_TRUE(serveUntil([&] { return GetForegroundWindow() == elsewhere.get(); }));
    // The bar the hotkey showed hides again, and nothing of it keeps the focus.
    EXPECT_TRUE(serveUntil([&] { return !IsWindowVisible(dock); }));
    EXPECT_EQ(readerState(dock, 1) & STATE_SYSTEM_FOCUSED, 0);

    // The next hotkey starts on the first item again.
    pressCtrlAltD();
    ASSERT_TRUE(serveUntil([&] { return IsWindowVisible(dock) && dockInFront(); }));
    EXPECT_TRUE(serveUntil([&] { return (readerState(dock, 0) & STATE_SYSTEM_FOCUSED) != 0; }));
    pressKey(VK_ESCAPE);
    EXPECT_TRUE(serveUntil([&] { return GetForegroundWindow() == elsewhere.get(); }));
}

TEST_F(KeyboardEndToEnd, EnterOnTheGroupOpensItsPanelAndEnterStartsTheFocusedRow) {
    takeKeyboardByHotkey();
    pressKey(VK_END);
    pressKey(VK_LEFT);
    pressKey(VK_RETURN);
    HWND panel = nullptr;
    ASSERT_TRUE(serveUntil([&] { return (panel = findWindowOfProcess(L"TavloGroupWindowClass", pid)) != nullptr; }));
    // The reader finds the row, focused, where the panel draws it.
    const std::vector<ReaderLine> rows = askReader(L"children", panel);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], std::to_wstring(ROLE_SYSTEM_MENUITEM));
    EXPECT_EQ(rows[1][7], L"Member");
    EXPECT_TRUE(std::stol(rows[1][2]) & STATE_SYSTEM_FOCUSED);
    RECT panelRect{};
    GetWindowRect(panel, &panelRect);
    EXPECT_EQ(rows[1][3], std::to_wstring(panelRect.left + 4));
    // The pointer is far away, and the panel stays while the keyboard has it.
    pumpMessages(300);
    ASSERT_TRUE(IsWindow(panel));
    pressKey(VK_DOWN);  // the last row already
    pressKey(VK_RETURN);
    EXPECT_TRUE(serveUntil([&] { return fileExists(member + L".marker"); }));
    EXPECT_TRUE(serveUntil([&] { return !IsWindow(panel); }));
}

TEST_F(KeyboardEndToEnd, AltRightMovesTheFocusedItemAndSavesTheOrder) {
    takeKeyboardByHotkey();
    pressKey(VK_RIGHT);
    holdModifier(VK_MENU, true);
    pressKey(VK_RIGHT);
    holdModifier(VK_MENU, false);
    EXPECT_TRUE(serveUntil([&] {
        const std::string saved = dir.read(L"config.json");
        return saved.find("\"two\"") != std::string::npos && saved.find("\"three\"") < saved.find("\"two\"");
    })) << dir.read(L"config.json");
    pressKey(VK_ESCAPE);
    EXPECT_TRUE(serveUntil([&] { return !IsWindowVisible(dock); }));
}

TEST_F(KeyboardEndToEnd, AReaderFindsTheItemsAtTheirCellsAndStartsOne) {
    const std::vector<ReaderLine> lines = askReader(L"children", dock);
    ASSERT_EQ(lines.size(), 6u);  // the bar, then its five items
    const wchar_t* names[] = {L"One", L"Two", L"Marker", L"Tools", L"Four"};
    for (size_t i = 0; i < 5; ++i) {
        const ReaderLine& line = lines[i + 1];
        SCOPED_TRACE(narrow(names[i]));
        ASSERT_GE(line.size(), 8u);
        EXPECT_EQ(line[0], std::to_wstring(i + 1));
        EXPECT_EQ(line[1], std::to_wstring(i == 3 ? ROLE_SYSTEM_BUTTONMENU : ROLE_SYSTEM_PUSHBUTTON));
        EXPECT_EQ(line[7], names[i]);
        // The second partition's item lies a partition gap further on.
        const RECT cell = i < 4 ? dockCell(dock, static_cast<int>(i)) : RECT{};
        if (i < 4) {
            EXPECT_EQ(line[3], std::to_wstring(cell.left));
            EXPECT_EQ(line[4], std::to_wstring(cell.top));
        }
        EXPECT_EQ(line[5], L"36");
        EXPECT_EQ(line[6], L"36");
        // Hit testing finds it at its own place.
        const long x = wcstol(line[3].c_str(), nullptr, 10) + 18;
        const long y = wcstol(line[4].c_str(), nullptr, 10) + 18;
        const std::vector<ReaderLine> hit = askReader(L"hit", dock, {std::to_wstring(x), std::to_wstring(y)});
        ASSERT_EQ(hit.size(), 1u);
        EXPECT_EQ(hit[0][0], std::to_wstring(i + 1));
    }

    // The default action starts the item, as a click does.
    const std::vector<ReaderLine> done = askReader(L"default", dock, {L"3"});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0][0], L"ok");
    EXPECT_TRUE(waitUntil([&] { return fileExists(marker + L".marker"); }, 30s));
    // A group's opens its panel, which stays for the reader wherever the pointer is.
    EXPECT_EQ(askReader(L"default", dock, {L"4"}).at(0).at(0), L"ok");
    HWND panel = nullptr;
    EXPECT_TRUE(
        waitUntil([&] { return (panel = findWindowOfProcess(L"TavloGroupWindowClass", pid)) != nullptr; }, 10s));
    const std::vector<ReaderLine> rows = askReader(L"children", panel);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][7], L"Member");
    EXPECT_EQ(askReader(L"default", panel, {L"1"}).at(0).at(0), L"ok");
    EXPECT_TRUE(waitUntil([&] { return fileExists(member + L".marker"); }, 30s));
}
