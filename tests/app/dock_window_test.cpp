// The live dock window in this process: dropped files, hover and its frame
// timer, the fade, the hotkey, show-at-cursor and the Alt-drag reorder, driven
// with real input.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/live_dock.h"
#include "common/owned.h"
#include "config/config_file.h"
#include "dock/tooltip.h"
#include "support/shortcuts.h"
#include "support/test_icons.h"

namespace {

// One partition of three apps and an empty one; the apps' files do not exist,
// so they draw placeholders and launch nothing.
std::string threeAppsConfig(const std::string& dockMembers = "", const std::string& styleMembers = "") {
    return R"({"dock": {)" + dockMembers + R"(}, "style": {)" + styleMembers + R"(},
        "partitions": [
            {"id": "main", "name": "A", "apps": [
                {"id": "one", "name": "One", "path": "C:\\nowhere\\one.exe"},
                {"id": "two", "name": "Two", "path": "C:\\nowhere\\two.exe"},
                {"id": "three", "name": "Three", "path": "C:\\nowhere\\three.exe"}]},
            {"id": "empty", "name": "B", "apps": []}
        ]})";
}

// With the defaults the first partition's cells start at 9 + 16, 56 apart, 36 wide.
POINT cellCentre(const LiveDock& live, int index) {
    return live.toScreen(25 + 56 * index + 18, 29);
}

HDROP makeDrop(POINT clientPoint, const std::vector<std::wstring>& paths) {
    size_t chars = 1;
    for (const auto& p : paths) chars += p.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->pt = clientPoint;
    header->fNC = FALSE;
    header->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
    for (const auto& p : paths) {
        wcscpy(text, p.c_str());
        text += p.size() + 1;
    }
    *text = L'\0';
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

std::vector<std::wstring> itemNames(const Partition& partition) {
    std::vector<std::wstring> names;
    for (const DockItem& item : partition.apps) names.push_back(item.name);
    return names;
}

// The texts the apps of threeAppsConfig ask the icon source for.
const wchar_t kOne[] = L"C:\\nowhere\\one.exe";
const wchar_t kTwo[] = L"C:\\nowhere\\two.exe";
const wchar_t kThree[] = L"C:\\nowhere\\three.exe";
const wchar_t* const kApps[] = {kOne, kTwo, kThree};

// The auto-hide tests shorten its second; what has not hidden the bar well past it never will.
constexpr UINT kShortAutoHide = 400;
constexpr DWORD kPastAutoHide = 2 * kShortAutoHide;

DockWindowOptions shortAutoHide() {
    DockWindowOptions options;
    options.waits.autoHideMs = kShortAutoHide;
    return options;
}

IconState iconState(LiveDock& live, const std::wstring& text) {
    const auto& entries = live.dock().icons().entries;
    const auto found = entries.find(text);
    return found == entries.end() ? IconState::failed : found->second.state;
}

bool looksRed(POINT screen) {
    const COLORREF c = screenPixel(screen);
    return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60;
}

bool looksBlue(POINT screen) {
    const COLORREF c = screenPixel(screen);
    return GetBValue(c) > 200 && GetRValue(c) < 60 && GetGValue(c) < 60;
}

}  // namespace

TEST(DockWindowDrop, DroppedFilesBecomeItemsOfThePartitionUnderThePoint) {
    TempFolder files;
    std::wstring tool = files.write(L"Tool.EXE", "MZ");
    std::wstring notes = files.write(L"notes.txt", "x");
    std::wstring existing = files.write(L"Existing.exe", "MZ");
    std::wstring editor = files.write(L"bin\\Editor.exe", "MZ");
    createFolders(files.path(L"Projects"));
    std::wstring link = files.path(L"Editor shortcut.lnk");
    ASSERT_TRUE(createShortcut(link, editor));

    std::string config = R"({"partitions": [
        {"id": "left", "name": "A", "apps": [{"id": "x", "name": "Existing", "path": ")" +
                         jsonPath(existing) + R"("}]},
        {"id": "right", "name": "B", "apps": []}]})";
    LiveDock live(config);
    int appliedBefore = live.dock().applyCount();

    // The right partition's background starts at 98 (one item on the left).
    HDROP drop = makeDrop(POINT{120, 29},
                          {tool, notes, files.path(L"Projects"), link, tool, files.path(L"missing.exe"), existing});
    SendMessageW(live.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);

    EXPECT_EQ(live.dock().applyCount(), appliedBefore + 1);
    const DockConfig& cfg = live.dock().liveConfig();
    ASSERT_EQ(cfg.partitions.size(), 2u);
    EXPECT_EQ(itemNames(cfg.partitions[0]), std::vector<std::wstring>{L"Existing"});
    EXPECT_EQ(itemNames(cfg.partitions[1]), (std::vector<std::wstring>{L"Tool", L"notes.txt", L"Projects", L"Editor"}));
    ASSERT_EQ(cfg.partitions[1].apps.size(), 4u);
    EXPECT_EQ(cfg.partitions[1].apps[0].path, tool);
    EXPECT_EQ(cfg.partitions[1].apps[3].path, editor);
    // What the bar shows is what the file holds.
    DockConfig saved = loadConfig(live.dock().configFile());
    EXPECT_EQ(itemNames(saved.partitions[1]), itemNames(cfg.partitions[1]));
}

TEST(DockWindowPointer, HoverRunsTheFrameTimerUntilTheSpringSettles) {
    LiveDock live(threeAppsConfig());
    EXPECT_FALSE(live.dock().isFrameTimerRunning());

    moveMouseTo(cellCentre(live, 1));
    EXPECT_TRUE(pumpUntil([&] { return live.dock().isFrameTimerRunning(); }, 2000));
    // The tooltip names the hovered app.
    EXPECT_TRUE(pumpUntil([] { return tooltipIsVisible(); }, 2000));
    EXPECT_EQ(tooltipText(), L"Two");
    // About 0.4 s of spring, then no timer runs for an idle dock.
    EXPECT_TRUE(pumpUntil([&] { return !live.dock().isFrameTimerRunning(); }, 1500));

    moveMouseTo(POINT{5, 5});
    EXPECT_TRUE(pumpUntil([] { return !tooltipIsVisible(); }, 2000));
    EXPECT_TRUE(pumpUntil([&] { return !live.dock().isFrameTimerRunning(); }, 1500));
}

TEST(DockWindowPointer, ClickLaunchesTheAppFromItsFolder) {
    TempFolder programs;
    std::wstring marker = programs.path(L"marker.exe");
    ASSERT_TRUE(CopyFileW(buildPath("tests/launch/launch_marker.exe").c_str(), marker.c_str(), FALSE));
    LiveDock live(R"({"partitions": [{"id": "p", "name": "P", "apps": [
        {"id": "m", "name": "Marker", "path": ")" +
                  jsonPath(marker) + R"("}]}]})");

    moveMouseTo(cellCentre(live, 0));
    mouseButton(true);
    mouseButton(false);
    // The click bounces the icon at once; the program reports how it was started.
    EXPECT_TRUE(pumpUntil([&] { return live.dock().isFrameTimerRunning(); }, 1000));
    // Generous: a loaded machine can take seconds to start a process under Wine.
    ASSERT_TRUE(pumpUntil([&] { return fileExists(marker + L".marker"); }, 30000));
    std::string report = readFileBytes(marker + L".marker");
    EXPECT_EQ(report.substr(0, report.find("\r\n")), narrow(programs.root()));
    EXPECT_NE(report.find(quoted(narrow(marker))), std::string::npos);
    moveMouseTo(POINT{5, 5});
}

TEST(DockWindowVisibility, FadesInUnderThePointerAndOutAfterLeaving) {
    LiveDock live(threeAppsConfig());
    EXPECT_EQ(live.dock().visibility().alpha(), 102);  // 40 % of 255, the inactive opacity

    moveMouseTo(cellCentre(live, 0));
    EXPECT_TRUE(pumpUntil([&] { return live.dock().visibility().alpha() == 255; }, 2000));
    moveMouseTo(POINT{5, 5});
    EXPECT_TRUE(pumpUntil([&] { return live.dock().visibility().alpha() == 102; }, 2000));
}

TEST(DockWindowVisibility, HotkeyHidesAndShowsTheDock) {
    LiveDock live(threeAppsConfig(R"("toggleHotkeyMod": 3, "toggleHotkeyKey": 68)"));
    ASSERT_TRUE(live.dock().hotkeyHook().installed());
    ASSERT_TRUE(IsWindowVisible(live.hwnd()));

    pressCtrlAltD();
    EXPECT_TRUE(pumpUntil([&] { return !IsWindowVisible(live.hwnd()); }, 2000));
    pressCtrlAltD();
    EXPECT_TRUE(pumpUntil([&] { return IsWindowVisible(live.hwnd()) != 0; }, 2000));

    // Letting Ctrl go before D is ordinary typing and must not lose the next press.
    holdModifier(VK_CONTROL, true);
    holdModifier(VK_MENU, true);
    key('D', true);
    holdModifier(VK_CONTROL, false);
    key('D', false);
    holdModifier(VK_MENU, false);
    EXPECT_TRUE(pumpUntil([&] { return !IsWindowVisible(live.hwnd()); }, 2000));
    pressCtrlAltD();
    EXPECT_TRUE(pumpUntil([&] { return IsWindowVisible(live.hwnd()) != 0; }, 2000));
}

TEST(DockWindowVisibility, NoHotkeyInstallsNoHook) {
    LiveDock live(threeAppsConfig());
    EXPECT_FALSE(live.dock().hotkeyHook().installed());
}

TEST(DockWindowVisibility, ShowAtCursorStaysInTheWorkAreaAndHidingGoesBack) {
    LiveDock live(threeAppsConfig(R"("hotkeyShowAtCursor": true)"));
    RECT home{};
    GetWindowRect(live.hwnd(), &home);
    const int storedX = live.dock().liveConfig().dock.x;
    const int storedY = live.dock().liveConfig().dock.y;

    SendMessageW(live.hwnd(), WM_DOCK_TOGGLE, 0, 0);
    ASSERT_FALSE(IsWindowVisible(live.hwnd()));

    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetCursorPos(work.right - 3, 500);
    SendMessageW(live.hwnd(), WM_DOCK_TOGGLE, 0, 0);
    ASSERT_TRUE(IsWindowVisible(live.hwnd()));
    RECT shown{};
    GetWindowRect(live.hwnd(), &shown);
    EXPECT_EQ(shown.right, work.right);  // pushed left to stay inside
    EXPECT_EQ(shown.bottom, 500 - 12);
    EXPECT_EQ(live.dock().liveConfig().dock.x, storedX);
    EXPECT_EQ(live.dock().liveConfig().dock.y, storedY);

    SendMessageW(live.hwnd(), WM_DOCK_TOGGLE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(live.hwnd()));
    RECT back{};
    GetWindowRect(live.hwnd(), &back);
    EXPECT_EQ(back.left, home.left);
    EXPECT_EQ(back.top, home.top);
    SetCursorPos(5, 5);
}

// A drop or a menu command applies the file lightly; the bar stays where the hotkey showed it.
TEST(DockWindowVisibility, ALightApplyKeepsTheBarAtTheCursorUntilItHides) {
    TempFolder files;
    const std::wstring tool = files.write(L"Tool.exe", "MZ");
    LiveDock live(threeAppsConfig(R"("hotkeyShowAtCursor": true)"));
    RECT home{};
    GetWindowRect(live.hwnd(), &home);
    SendMessageW(live.hwnd(), WM_DOCK_TOGGLE, 0, 0);
    SetCursorPos(400, 500);
    SendMessageW(live.hwnd(), WM_DOCK_TOGGLE, 0, 0);
    RECT shown{};
    GetWindowRect(live.hwnd(), &shown);
    ASSERT_NE(shown.top, home.top);

    SendMessageW(live.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(makeDrop(POINT{30, 29}, {tool})), 0);
    ASSERT_EQ(live.dock().liveConfig().partitions[0].apps.size(), 4u);
    RECT after{};
    GetWindowRect(live.hwnd(), &after);
    EXPECT_EQ(after.left, shown.left);
    EXPECT_EQ(after.top, shown.top);
    EXPECT_EQ(after.right - after.left, shown.right - shown.left + 56);

    SendMessageW(live.hwnd(), WM_DOCK_TOGGLE, 0, 0);
    RECT back{};
    GetWindowRect(live.hwnd(), &back);
    EXPECT_EQ(back.top, home.top);
    EXPECT_EQ(back.left, live.dock().liveConfig().dock.x);
    SetCursorPos(5, 5);
}

TEST(DockWindowPointer, AltDragReordersAndSavesOnceWhenReleased) {
    LiveDock live(threeAppsConfig());
    std::string original = live.folder().read(L"config.json");

    // Dropping an icon on its own cell changes nothing and saves nothing. The release is
    // handled, and the save made, by the time the input is.
    moveMouseTo(cellCentre(live, 0));
    holdModifier(VK_MENU, true);
    mouseButton(true);
    moveMouseTo(live.toScreen(25 + 18 + 10, 29));
    mouseButton(false);
    ASSERT_TRUE(pumpUntilInputHandled());
    EXPECT_EQ(live.folder().read(L"config.json"), original);

    // Past the midpoint after the last cell, the first item becomes the last.
    // Each move is handled before the next, so the drag passes every cell.
    holdModifier(VK_MENU, true);
    mouseButton(true);
    for (const POINT point : {cellCentre(live, 1), cellCentre(live, 2), live.toScreen(25 + 56 * 2 + 36, 29)}) {
        moveMouseTo(point);
        ASSERT_TRUE(pumpUntilInputHandled());
    }
    EXPECT_EQ(live.folder().read(L"config.json"), original);  // nothing is written during the drag
    const auto& apps = live.dock().liveConfig().partitions[0].apps;
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[2].id, L"one");
    mouseButton(false);
    holdModifier(VK_MENU, false);
    ASSERT_TRUE(pumpUntilInputHandled());

    ASSERT_TRUE(live.waitForSaves());
    DockConfig saved = loadConfig(live.dock().configFile());
    ASSERT_EQ(saved.partitions[0].apps.size(), 3u);
    EXPECT_EQ(saved.partitions[0].apps[0].id, L"two");
    EXPECT_EQ(saved.partitions[0].apps[1].id, L"three");
    EXPECT_EQ(saved.partitions[0].apps[2].id, L"one");
    moveMouseTo(POINT{5, 5});
}

TEST(DockWindowPointer, LosingTheCaptureEndsTheDragAndSavesIt) {
    LiveDock live(threeAppsConfig());
    moveMouseTo(cellCentre(live, 0));
    holdModifier(VK_MENU, true);
    mouseButton(true);
    moveMouseTo(live.toScreen(25 + 56 * 2 + 36, 29));
    ASSERT_TRUE(pumpUntilInputHandled());
    ASSERT_EQ(live.dock().liveConfig().partitions[0].apps[2].id, L"one");

    // Something else takes the mouse (Alt+Tab, say): the drag ends there. Wine
    // grants no capture to a window that is not in front, so the notice is sent.
    SendMessageW(live.hwnd(), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(GetDesktopWindow()));
    ASSERT_TRUE(live.waitForSaves());
    DockConfig saved = loadConfig(live.dock().configFile());
    ASSERT_EQ(saved.partitions[0].apps.size(), 3u);
    EXPECT_EQ(saved.partitions[0].apps[2].id, L"one");

    // Moving over the bar afterwards no longer reorders anything.
    moveMouseTo(cellCentre(live, 0));
    ASSERT_TRUE(pumpUntilInputHandled());
    EXPECT_EQ(live.dock().liveConfig().partitions[0].apps[2].id, L"one");
    mouseButton(false);
    holdModifier(VK_MENU, false);
    moveMouseTo(POINT{5, 5});
}

TEST(DockWindowVisibility, AutoHideAfterLeavingAndAfterAHotkeyShow) {
    LiveDock live(threeAppsConfig(R"("mouseLeaveAutoHide": true, "toggleHotkeyMod": 3, "toggleHotkeyKey": 68)"),
                  shortAutoHide());
    // Visible after start-up until the pointer has been over it once and left.
    pumpMessages(kPastAutoHide);
    ASSERT_TRUE(IsWindowVisible(live.hwnd()));
    moveMouseTo(cellCentre(live, 0));
    ASSERT_TRUE(pumpUntil([&] { return live.dock().visibility().alpha() == 255; }, 2000));  // it saw the pointer
    moveMouseTo(POINT{5, 5});
    EXPECT_TRUE(pumpUntil([&] { return !IsWindowVisible(live.hwnd()); }, 2000));

    // Shown by the hotkey and never reached: hidden again after the wait.
    SendMessageW(live.hwnd(), WM_DOCK_TOGGLE, 0, 0);
    ASSERT_TRUE(IsWindowVisible(live.hwnd()));
    EXPECT_TRUE(pumpUntil([&] { return !IsWindowVisible(live.hwnd()); }, 3000));

    // Reached within the wait: it stays until the pointer leaves.
    SendMessageW(live.hwnd(), WM_DOCK_TOGGLE, 0, 0);
    moveMouseTo(cellCentre(live, 1));
    pumpMessages(kPastAutoHide);
    EXPECT_TRUE(IsWindowVisible(live.hwnd()));
    moveMouseTo(POINT{5, 5});
    EXPECT_TRUE(pumpUntil([&] { return !IsWindowVisible(live.hwnd()); }, 2000));
}

// A file may ask for auto-hide without a hotkey (a modifier and key 0): the dock could never
// be shown again, so it stays.
TEST(DockWindowVisibility, NoAutoHideWithoutAHotkeyToShowItAgain) {
    LiveDock live(threeAppsConfig(R"("mouseLeaveAutoHide": true, "toggleHotkeyMod": 3, "toggleHotkeyKey": 0)"),
                  shortAutoHide());
    moveMouseTo(cellCentre(live, 0));
    ASSERT_TRUE(pumpUntil([&] { return live.dock().visibility().alpha() == 255; }, 2000));  // it saw the pointer
    moveMouseTo(POINT{5, 5});
    pumpMessages(kPastAutoHide);
    EXPECT_TRUE(IsWindowVisible(live.hwnd()));
}

TEST(DockWindowPlacement, TheEndOfAMoveStoresThePlace) {
    LiveDock live(threeAppsConfig());
    SetWindowPos(live.hwnd(), nullptr, 100, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(loadConfig(live.dock().configFile()).dock.x, -1);  // not while moving
    SendMessageW(live.hwnd(), WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(live.waitForSaves());
    DockConfig saved = loadConfig(live.dock().configFile());
    EXPECT_EQ(saved.dock.x, 100);
    EXPECT_EQ(saved.dock.y, 200);
}

TEST(DockWindowVisibility, ReloadInstallsAndRemovesTheHotkeyHook) {
    LiveDock live(threeAppsConfig());
    ASSERT_FALSE(live.dock().hotkeyHook().installed());
    live.folder().write(L"config.json", threeAppsConfig(R"("toggleHotkeyMod": 2, "toggleHotkeyKey": 69)"));
    SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
    ASSERT_TRUE(live.dock().hotkeyHook().installed());
    holdModifier(VK_CONTROL, true);
    key('E', true);
    key('E', false);
    holdModifier(VK_CONTROL, false);
    EXPECT_TRUE(pumpUntil([&] { return !IsWindowVisible(live.hwnd()); }, 2000));

    live.folder().write(L"config.json", threeAppsConfig());
    SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
    EXPECT_FALSE(live.dock().hotkeyHook().installed());
}

TEST(DockWindowIcons, ASlowIconSourceNeverHoldsUpTheBar) {
    TestIconSource source;
    source.add(kTwo, 0, 0, 255);  // red
    source.close();               // a share that does not answer
    LiveDock live(threeAppsConfig(R"("toggleHotkeyMod": 3, "toggleHotkeyKey": 68)"), {source.decoder()});
    ASSERT_TRUE(waitUntil([&] { return source.calls(kOne) == 1; }, std::chrono::seconds(10)));
    ASSERT_TRUE(IsWindowVisible(live.hwnd()));

    // Everything below happens while the worker is still inside the first decode.
    moveMouseTo(cellCentre(live, 1));
    EXPECT_TRUE(pumpUntil([&] { return live.dock().isFrameTimerRunning(); }, 2000));
    EXPECT_TRUE(pumpUntil([] { return tooltipIsVisible() && tooltipText() == L"Two"; }, 2000));
    EXPECT_TRUE(pumpUntil([&] { return !live.dock().isFrameTimerRunning(); }, 2000));
    mouseButton(true);
    mouseButton(false);
    EXPECT_TRUE(pumpUntil([&] { return live.dock().isFrameTimerRunning(); }, 1000));  // the bounce
    pressCtrlAltD();
    EXPECT_TRUE(pumpUntil([&] { return !IsWindowVisible(live.hwnd()); }, 2000));
    pressCtrlAltD();
    EXPECT_TRUE(pumpUntil([&] { return IsWindowVisible(live.hwnd()) != 0; }, 2000));
    EXPECT_EQ(source.finished(), 0);
    EXPECT_EQ(iconState(live, kTwo), IconState::loading);

    // The source answers: the icon is drawn as soon as it is there, with nothing moving.
    moveMouseTo(cellCentre(live, 0));
    EXPECT_TRUE(pumpUntil([&] { return live.dock().visibility().alpha() == 255; }, 2000));
    EXPECT_TRUE(pumpUntil([&] { return !live.dock().isFrameTimerRunning(); }, 2000));
    EXPECT_FALSE(looksRed(cellCentre(live, 1)));
    source.open();
    EXPECT_TRUE(pumpUntil([&] { return iconState(live, kTwo) == IconState::ready; }, 10000));
    EXPECT_TRUE(pumpUntil([&] { return looksRed(cellCentre(live, 1)); }, 5000));
    EXPECT_EQ(iconState(live, kOne), IconState::failed);
    moveMouseTo(POINT{5, 5});
}

TEST(DockWindowIcons, AnIconThatNeverAnswersHoldsUpNoOther) {
    TestIconSource source;
    source.add(kTwo, 0, 0, 255);  // red
    source.hold(kOne);            // the first app's share does not answer
    LiveDock live(threeAppsConfig("", R"("inactiveOpacity": 100)"), {source.decoder()});
    ASSERT_TRUE(waitUntil([&] { return source.calls(kOne) == 1; }, std::chrono::seconds(10)));

    // Nothing but the message loop runs: the icons behind the stuck one come all the same.
    EXPECT_TRUE(pumpUntil([&] { return looksRed(cellCentre(live, 1)); }, 10000));
    EXPECT_TRUE(pumpUntil([&] { return iconState(live, kThree) == IconState::failed; }, 10000));
    EXPECT_EQ(iconState(live, kOne), IconState::loading);
    source.open();
    EXPECT_TRUE(pumpUntil([&] { return iconState(live, kOne) == IconState::failed; }, 10000));
    EXPECT_EQ(source.calls(kOne), 1);
}

TEST(DockWindowIcons, AReloadKeepsTheOldIconUntilTheNewOneIsThere) {
    TestIconSource source;
    source.add(kTwo, 0, 0, 255);  // red
    LiveDock live(threeAppsConfig("", R"("inactiveOpacity": 100)"), {source.decoder()});
    ASSERT_TRUE(pumpUntil([&] { return looksRed(cellCentre(live, 1)); }, 10000));

    // The file changes and the bar is reloaded while the new decode is held up:
    // no placeholder, the old icon stays.
    source.add(kTwo, 255, 0, 0);  // blue
    source.close();
    SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
    // The decode behind the held first one starts once the loop has seen the queue stand still.
    ASSERT_TRUE(pumpUntil([&] { return source.calls(kTwo) == 2; }, 10000));
    // The reload's whole frame has been drawn.
    ASSERT_TRUE(pumpUntil([&] { return !GetUpdateRect(live.hwnd(), nullptr, FALSE); }, 5000));
    EXPECT_TRUE(looksRed(cellCentre(live, 1)));

    // The new picture is drawn as soon as it is there, with nothing moving.
    source.open();
    EXPECT_TRUE(pumpUntil([&] { return looksBlue(cellCentre(live, 1)); }, 10000));
}

TEST(DockWindowIcons, AFailedIconIsLookedUpOncePerFullApply) {
    TestIconSource source;  // knows no text: every lookup fails
    LiveDock live(threeAppsConfig(), {source.decoder()});
    ASSERT_TRUE(pumpUntil([&] { return iconState(live, kThree) == IconState::failed; }, 10000));

    // Hovering to and fro draws many frames, none of which asks again.
    const wchar_t* const names[] = {L"One", L"Two", L"Three"};
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 3; ++i) {
            moveMouseTo(cellCentre(live, i));
            EXPECT_TRUE(pumpUntil([&] { return tooltipIsVisible() && tooltipText() == names[i]; }, 2000));
        }
    }
    moveMouseTo(POINT{5, 5});
    EXPECT_TRUE(pumpUntil([&] { return !live.dock().isFrameTimerRunning(); }, 3000));
    for (const wchar_t* text : kApps) EXPECT_EQ(source.calls(text), 1) << narrow(text);

    SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
    ASSERT_TRUE(pumpUntil(
        [&] {
            return iconState(live, kThree) == IconState::failed &&
                   std::all_of(std::begin(kApps), std::end(kApps), [&](auto text) { return source.calls(text) >= 2; });
        },
        10000));
    for (const wchar_t* text : kApps) EXPECT_EQ(source.calls(text), 2) << narrow(text);
}

TEST(DockWindowIcons, ReloadOrExitWhileIconsLoadFreesNothingInUse) {
    TestIconSource source;
    source.add(kOne, 0, 0, 255);
    source.close();
    {
        LiveDock live(threeAppsConfig(), {source.decoder()});
        ASSERT_TRUE(waitUntil([&] { return source.calls(kOne) == 1; }, std::chrono::seconds(10)));
        // A reload while the worker is inside a decode: that result is dropped, the new one shown.
        SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
        source.open();
        EXPECT_TRUE(pumpUntil([&] { return iconState(live, kOne) == IconState::ready; }, 10000));
        EXPECT_EQ(source.calls(kOne), 2);

        // The dock goes while the worker is inside a decode.
        source.close();
        SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
        ASSERT_TRUE(waitUntil([&] { return source.calls(kOne) == 3; }, std::chrono::seconds(10)));
    }
    EXPECT_EQ(source.decodersAlive(), 1);
    source.open();
    // The worker finishes alone, touches nothing of the dock and frees its queue.
    EXPECT_TRUE(waitUntil([&] { return source.decodersAlive() == 0; }, std::chrono::seconds(10)));
}
