// The group popup over a live dock, driven with real input: opening by resting on a group,
// launching a row, the zone that keeps it open, and its row menu with the edit dialog.
#include "group/group_popup.h"

#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/live_dock.h"
#include "common/owned.h"
#include "config/config_edit.h"
#include "config/config_file.h"
#include "dialogs/app_dialog.h"
#include "support/model_items.h"

using namespace std::chrono_literals;

namespace {

// The panel looks at the pointer every 60 ms and closes once it is outside its zone: what
// has not closed it after a few looks never will.
constexpr DWORD kSeveralZoneLooks = 300;

RECT rectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// One app and the group "g" of three marker programs, the third without a name.
class PopupOverDock : public ::testing::Test {
protected:
    PopupOverDock() {
        for (int i = 1; i <= 3; ++i) {
            markers.push_back(programs.path(L"m" + std::to_wstring(i) + L".exe"));
            CopyFileW(buildPath("tests/launch/launch_marker.exe").c_str(), markers.back().c_str(), FALSE);
        }
        live = std::make_unique<LiveDock>(R"({"partitions": [{"id": "p", "name": "P", "apps": [
            {"id": "solo", "name": "Solo", "path": "C:\\nowhere\\solo.exe"},
            {"id": "g", "name": "G", "type": "group", "children": [
                {"id": "m1", "name": "One", "path": ")" +
                                          jsonPath(markers[0]) + R"("},
                {"id": "m2", "name": "Two", "path": ")" +
                                          jsonPath(markers[1]) + R"("},
                {"id": "m3", "name": "", "path": ")" +
                                          jsonPath(markers[2]) + R"("}]}]}]})");
    }
    ~PopupOverDock() override { moveMouseTo(POINT{5, 5}); }

    const GroupPopup& popup() { return live->dock().groupPopup(); }
    // Rests on the group's icon until its panel is open and the icon has grown to its hovered size.
    HWND openByResting() {
        moveMouseTo(live->cellCentre(1));
        pumpUntil([&] { return popup().isOpen() && !live->dock().isFrameTimerRunning(); }, 5000);
        return popup().window();
    }
    POINT rowCentre(int row) {
        const RECT r = rectOf(popup().window());
        return POINT{r.left + 110, r.top + 4 + 30 * row + 13};
    }
    std::wstring memberIds() {
        DockConfig saved = loadConfig(live->dock().configFile());
        const DockItem* group = findGroup(saved, L"g");
        return group ? itemIds(group->children) : L"(no group)";
    }

    TempFolder programs;
    std::vector<std::wstring> markers;
    std::unique_ptr<LiveDock> live;
};

}  // namespace

TEST_F(PopupOverDock, RestingOnTheGroupOpensItsPanelAndAClickOnARowLaunchesIt) {
    HWND panel = openByResting();
    ASSERT_NE(panel, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(panel, className, 64);
    EXPECT_STREQ(className, L"TavloGroupWindowClass");
    EXPECT_EQ(GetWindow(panel, GW_OWNER), live->hwnd());
    // Three rows of 26 with 4 between them and 4 around, 8 above the icon.
    const RECT r = rectOf(panel);
    EXPECT_EQ(r.right - r.left, 220);
    EXPECT_EQ(r.bottom - r.top, 94);
    EXPECT_LT(r.bottom, live->cellCentre(1).y - 18);
    EXPECT_NEAR((r.left + r.right) / 2, live->cellCentre(1).x, 1);

    // Its rows are drawn (the white of the style at 0.3 over whatever lies behind), the
    // space between them is not.
    COLORREF row = 0, between = 0;
    EXPECT_TRUE(pumpUntil(
        [&] {
            row = screenPixel(POINT{r.left + 8, r.top + 4 + 13});
            between = screenPixel(POINT{r.left + 8, r.top + 32});
            return GetRValue(row) > GetRValue(between) + 40;
        },
        5000))
        << std::hex << row << " " << between;

    moveMouseTo(rowCentre(0));
    EXPECT_TRUE(pumpUntil([&] { return popup().hoverRow() == 0; }, 3000));
    mouseButton(true);
    mouseButton(false);
    EXPECT_TRUE(pumpUntil([&] { return fileExists(markers[0] + L".marker"); }, 30000));
    EXPECT_FALSE(popup().isOpen());
}

TEST_F(PopupOverDock, PressingOneRowAndReleasingOnAnotherLaunchesNothing) {
    ASSERT_NE(openByResting(), nullptr);
    moveMouseTo(rowCentre(1));
    mouseButton(true);
    EXPECT_TRUE(pumpUntil([&] { return popup().pressedRow() == 1; }, 3000));
    moveMouseTo(rowCentre(2));
    mouseButton(false);
    EXPECT_TRUE(pumpUntil([&] { return popup().pressedRow() == -1; }, 3000));
    // Long enough for a started marker program to have written its file.
    pumpMessages(1500);
    EXPECT_FALSE(fileExists(markers[1] + L".marker"));
    EXPECT_FALSE(fileExists(markers[2] + L".marker"));
    EXPECT_TRUE(popup().isOpen());
}

TEST_F(PopupOverDock, TheBandToTheIconKeepsThePanelOpenAndLeavingItClosesIt) {
    HWND panel = openByResting();
    ASSERT_NE(panel, nullptr);
    const RECT r = rectOf(panel);
    const POINT icon = live->cellCentre(1);
    // In the gap between the icon and the panel, then 6 beside the icon's edge (of 36 drawn
    // larger while hovered): still within the 12 of the band.
    moveMouseTo(POINT{icon.x, r.bottom + 3});
    pumpMessages(kSeveralZoneLooks);
    EXPECT_TRUE(popup().isOpen());
    moveMouseTo(POINT{icon.x + 18 + 6, r.bottom + 3});
    pumpMessages(kSeveralZoneLooks);
    EXPECT_TRUE(popup().isOpen());
    // Far beyond the band, outside the panel: closed by the next look at the pointer.
    moveMouseTo(POINT{icon.x + 18 + 40, r.bottom + 3});
    EXPECT_TRUE(pumpUntil([&] { return !popup().isOpen(); }, 1000));
}

// Its snapshot would go stale after an edit from the bar's menu.
TEST_F(PopupOverDock, TheBarsMenuClosesThePanelFirst) {
    HWND panel = openByResting();
    ASSERT_NE(panel, nullptr);
    bool openWithMenu = true;
    whileServing([&] {
        rightClickAt(live->cellCentre(1));  // on the group itself, inside the zone
        ASSERT_NE(waitForOwnMenu(), nullptr);
        openWithMenu = IsWindow(panel) != 0;
        EXPECT_TRUE(dismissMenu());
    });
    EXPECT_FALSE(openWithMenu);
    EXPECT_FALSE(popup().isOpen());
}

TEST_F(PopupOverDock, DeletingFromTheRowMenuSavesAndReloadsTheDock) {
    ASSERT_NE(openByResting(), nullptr);
    const int applied = live->dock().applyCount();
    rightClickAndChoose(rowCentre(0), kPopupCommandDelete);
    EXPECT_EQ(memberIds(), L"m2,m3");
    EXPECT_EQ(live->dock().applyCount(), applied + 1);
    EXPECT_EQ(live->dock().liveConfig().partitions[0].apps[1].children.size(), 2u);
    EXPECT_FALSE(popup().isOpen());
}

TEST_F(PopupOverDock, AGroupGoneFromTheFileLeavesThePanelOpen) {
    ASSERT_NE(openByResting(), nullptr);
    const std::string withoutGroup =
        R"({"partitions": [{"id": "p", "name": "P", "apps": [{"id": "solo", "name": "Solo", "path": "x.exe"}]}]})";
    whileServing([&] {
        rightClickAt(rowCentre(0));
        ASSERT_NE(waitForOwnMenu(), nullptr);
        live->folder().write(L"config.json", withoutGroup);
        EXPECT_TRUE(chooseMenuCommand(kPopupCommandDelete));
    });
    EXPECT_EQ(live->folder().read(L"config.json"), withoutGroup);
    EXPECT_TRUE(popup().isOpen());
}

// Its timer goes on inside the menu and the dialog: the panel must still be there to take
// the choice, and the dialog's end closes it and reloads the dock, also when cancelled.
TEST_F(PopupOverDock, ThePanelSurvivesItsRowMenuAndItsEditDialog) {
    HWND panel = openByResting();
    ASSERT_NE(panel, nullptr);
    const int applied = live->dock().applyCount();
    bool openDuringMenu = false;
    bool openDuringDialog = false;
    std::wstring nameShown;
    whileServing([&] {
        rightClickAt(rowCentre(1));
        HWND menu = waitForOwnMenu();
        ASSERT_NE(menu, nullptr);
        moveMouseTo(POINT{5, 5});  // far outside the zone
        Sleep(kSeveralZoneLooks);
        openDuringMenu = IsWindow(panel) && IsWindowVisible(menu);
        EXPECT_TRUE(chooseMenuCommand(kPopupCommandEdit));
        HWND dialog = waitForOwnWindow(kAppDialogClass);
        ASSERT_NE(dialog, nullptr);
        nameShown = textOf(fieldBesideLabel(dialog, L"名称"));
        Sleep(kSeveralZoneLooks);
        openDuringDialog = IsWindow(panel) != 0;
        postClose(dialog);
        EXPECT_TRUE(waitForWindowGone(dialog));
    });
    EXPECT_TRUE(openDuringMenu);
    EXPECT_TRUE(openDuringDialog);
    EXPECT_EQ(nameShown, L"Two");
    EXPECT_FALSE(popup().isOpen());
    EXPECT_EQ(live->dock().applyCount(), applied + 1);
    EXPECT_EQ(memberIds(), L"m1,m2,m3");
}

namespace {

bool browserRegistered() {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    return SUCCEEDED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, L".html", L"open", buffer, &length));
}

// Whether some pixel of a row's icon square differs from the row's fill beside it.
bool iconDrawn(HWND panel, int row) {
    const RECT r = rectOf(panel);
    const COLORREF fill = screenPixel(POINT{r.left + 8, r.top + 4 + 30 * row + 13});
    for (int y = 5; y < 21; ++y) {
        for (int x = 12; x < 28; ++x) {
            const COLORREF p = screenPixel(POINT{r.left + x, r.top + 4 + 30 * row + y});
            if (std::abs(GetRValue(p) - GetRValue(fill)) + std::abs(GetGValue(p) - GetGValue(fill)) +
                    std::abs(GetBValue(p) - GetBValue(fill)) >
                60)
                return true;
        }
    }
    return false;
}

}  // namespace

// The panel's icons follow the bar's rules: a web address shows the browser's icon, never
// the program folder's idea of a relative path of that name.
TEST(PopupIcons, AWebAddressShowsTheBrowsersIcon) {
    wchar_t firefox[MAX_PATH] = {};
    ExpandEnvironmentStringsW(L"%ProgramFiles%\\Mozilla Firefox\\firefox.exe", firefox, MAX_PATH);
    const bool standIn = !browserRegistered() && !fileExists(firefox);
    if (standIn) {
        ASSERT_TRUE(createFolders(std::wstring(firefox, PathFindFileNameW(firefox) - 1)));
        ASSERT_TRUE(CopyFileW(L"C:\\windows\\notepad.exe", firefox, TRUE));
    }
    {
        LiveDock live(R"({"partitions": [{"id": "p", "name": "P", "apps": [
            {"id": "g", "name": "G", "type": "group", "children": [
                {"id": "site", "name": "Site", "path": "https://example.com/"},
                {"id": "gone", "name": "Gone", "path": "C:\\nowhere\\gone.exe"}]}]}]})");
        moveMouseTo(live.cellCentre(0));
        ASSERT_TRUE(pumpUntil([&] { return live.dock().groupPopup().isOpen(); }, 5000));
        HWND panel = live.dock().groupPopup().window();
        EXPECT_TRUE(pumpUntil([&] { return iconDrawn(panel, 0); }, 10000));
        EXPECT_FALSE(iconDrawn(panel, 1));  // a missing program has no icon
        moveMouseTo(POINT{5, 5});
    }
    if (standIn) DeleteFileW(firefox);
}
