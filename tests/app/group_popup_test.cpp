// The group popup over a live dock, driven with real input: opening by resting on a group,
// launching a row, the zone that keeps it open, and its row menu with the edit dialog.
#include "group/group_popup.h"

#include <gtest/gtest.h>

#include "app/live_dock.h"
#include "config/config_edit.h"
#include "config/config_file.h"
#include "dialogs/app_dialog.h"
#include "support/model_items.h"

using namespace std::chrono_literals;

namespace {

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
    ~PopupOverDock() override {
        moveMouseTo(POINT{5, 5});
        pumpMessages(50);
    }

    const GroupPopup& popup() { return live->dock().groupPopup(); }
    // Rests on the group's icon until its panel is open.
    HWND openByResting() {
        moveMouseTo(live->cellCentre(1));
        pumpUntil([&] { return popup().isOpen(); }, 5000);
        pumpMessages(200);  // shown, and the icon's spring settled somewhat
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
    pumpMessages(100);
    mouseButton(true);
    EXPECT_TRUE(pumpUntil([&] { return popup().pressedRow() == 1; }, 3000));
    moveMouseTo(rowCentre(2));
    pumpMessages(100);
    mouseButton(false);
    EXPECT_TRUE(pumpUntil([&] { return popup().pressedRow() == -1; }, 3000));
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
    pumpMessages(300);
    EXPECT_TRUE(popup().isOpen());
    moveMouseTo(POINT{icon.x + 18 + 6, r.bottom + 3});
    pumpMessages(300);
    EXPECT_TRUE(popup().isOpen());
    // Far beyond the band, outside the panel: closed by the next look at the pointer.
    moveMouseTo(POINT{icon.x + 18 + 40, r.bottom + 3});
    EXPECT_TRUE(pumpUntil([&] { return !popup().isOpen(); }, 1000));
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
        Sleep(400);
        openDuringMenu = IsWindow(panel) && IsWindowVisible(menu);
        EXPECT_TRUE(chooseMenuCommand(kPopupCommandEdit));
        HWND dialog = waitForOwnWindow(kAppDialogClass);
        ASSERT_NE(dialog, nullptr);
        nameShown = textOf(fieldBesideLabel(dialog, L"名称"));
        Sleep(400);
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
