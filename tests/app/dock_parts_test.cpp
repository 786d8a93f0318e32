// The dock window's parts on their own, without a window: visibility's decisions, and the
// actions the pointer input hands back for a scripted path over the bar.
#include <gtest/gtest.h>

#include "app/dock_visibility.h"
#include "app/pointer_input.h"
#include "dock/layout.h"
#include "dock/visibility.h"
#include "support/model_items.h"

namespace {

DockSettings settingsWith(bool autoHide, bool atCursor, int32_t key = 68) {
    DockSettings dock;
    dock.mouseLeaveAutoHide = autoHide;
    dock.hotkeyShowAtCursor = atCursor;
    dock.toggleHotkeyKey = key;
    dock.toggleHotkeyMod = kModCtrl;
    dock.x = 300;
    dock.y = 700;
    return dock;
}

// Fade ticks until the alpha rests; the alpha reached.
uint8_t fadeToRest(DockVisibility& visibility) {
    for (int tick = 0; tick < 20; ++tick) {
        if (visibility.fadeTick().fade == TimerChange::stop) break;
    }
    return visibility.alpha();
}

}  // namespace

TEST(Visibility, FadesInWhileThePointerIsOnTheBarAndOutAfter) {
    DockVisibility visibility;
    visibility.follow(settingsWith(false, false), 40);
    const VisibilityEffects start = visibility.created();
    ASSERT_TRUE(start.alpha.has_value());
    EXPECT_EQ(*start.alpha, inactiveAlpha(40));

    EXPECT_EQ(visibility.pointerArrived().fade, TimerChange::start);
    EXPECT_EQ(fadeToRest(visibility), 255);
    // Between a partition background and an icon: still on the bar.
    EXPECT_EQ(visibility.pointerLeft(true).fade, TimerChange::keep);
    const VisibilityEffects left = visibility.pointerLeft(false);
    EXPECT_EQ(left.fade, TimerChange::start);
    EXPECT_FALSE(left.hide);  // no auto-hide asked for
    EXPECT_EQ(fadeToRest(visibility), inactiveAlpha(40));
}

TEST(Visibility, TheHotkeyShowsAtTheCursorAndAutoHideTakesTheBarHome) {
    DockVisibility visibility;
    visibility.follow(settingsWith(true, true), 40);
    visibility.created();
    const IntRect work{0, 0, 1280, 760};

    const VisibilityEffects shown = visibility.toggle(false, IntPoint{1270, 100}, 200, 58, &work);
    EXPECT_TRUE(shown.show);
    ASSERT_TRUE(shown.moveTo.has_value());
    EXPECT_EQ(shown.moveTo->x, 1080);  // kept inside the work area
    EXPECT_TRUE(visibility.shownAtCursor());
    EXPECT_EQ(shown.autoHide, TimerChange::start);

    // Never reached within the second: it hides, at home again.
    const VisibilityEffects hidden = visibility.autoHideTick();
    EXPECT_TRUE(hidden.hide);
    ASSERT_TRUE(hidden.moveTo.has_value());
    EXPECT_EQ(hidden.moveTo->x, 300);
    EXPECT_EQ(hidden.moveTo->y, 700);
    EXPECT_FALSE(visibility.shownAtCursor());

    // Shown again and reached: leaving hides it at once.
    visibility.toggle(false, IntPoint{640, 400}, 200, 58, &work);
    EXPECT_EQ(visibility.pointerArrived().autoHide, TimerChange::stop);
    EXPECT_TRUE(visibility.pointerLeft(false).hide);

    // Without a hotkey nothing could show it again: leaving never hides it.
    visibility.follow(settingsWith(true, false, 0), 40);
    visibility.pointerArrived();
    EXPECT_FALSE(visibility.pointerLeft(false).hide);
}

TEST(Visibility, StepsAsideForAFullScreenProgramUnlessTheUserChoseOtherwise) {
    DockVisibility visibility;
    DockSettings dock = settingsWith(false, false);
    dock.alwaysOnTop = false;
    visibility.follow(dock, 40);
    visibility.created();

    EXPECT_TRUE(visibility.fullScreenCheck(true, true).hide);
    // The hotkey shows it over the program, on top of its band.
    const VisibilityEffects shown = visibility.toggle(false, IntPoint{}, 200, 58, nullptr);
    EXPECT_TRUE(shown.show);
    EXPECT_TRUE(shown.raise);
    // The program goes: the bar stays as the user left it.
    const VisibilityEffects gone = visibility.fullScreenCheck(false, true);
    EXPECT_FALSE(gone.show);
    EXPECT_FALSE(gone.hide);

    // Hidden for the program and not touched: it comes back when the program goes.
    EXPECT_TRUE(visibility.fullScreenCheck(true, true).hide);
    EXPECT_TRUE(visibility.fullScreenCheck(false, false).show);
}

namespace {

struct Bar {
    Bar() {
        config.partitions.push_back(
            Partition{L"p", L"A", {testApp(L"a"), testApp(L"b"), testApp(L"c"), testGroup(L"g", {testApp(L"m")})}});
        normalize(config);
        layout(config, lay);
        animator.resize(lay.slotPartition.size());
        width = static_cast<float>(dockWindowWidth(lay));
    }
    BarState state(bool panelOpen = false) {
        return BarState{config, lay, animator, width, static_cast<float>(config.dock.height), 1000, panelOpen};
    }
    // The centre of a slot's cell in client coordinates.
    float x(int slot) const {
        const RectF cell = itemRect(lay, config.dock, slot, width, static_cast<float>(config.dock.height));
        return (cell.left + cell.right) / 2;
    }
    float y() const { return static_cast<float>(config.dock.height) / 2; }

    DockConfig config;
    Layout lay;
    IconAnimator animator;
    float width = 0;
};

}  // namespace

TEST(PointerInput, HoverLabelsAnIconAndAGroupWaitsForTheDelay) {
    Bar bar;
    PointerInput input;
    PointerActions a = input.moved(bar.state(), bar.x(0), bar.y(), false);
    EXPECT_TRUE(a.pointerArrived);
    EXPECT_TRUE(a.animate);
    EXPECT_EQ(a.labelFor, 0);
    EXPECT_EQ(input.hovered(), 0);

    // Over the group: no label, the hover delay starts; when it ends the panel opens.
    a = input.moved(bar.state(), bar.x(3), bar.y(), false);
    EXPECT_TRUE(a.hideLabel);
    EXPECT_FALSE(a.labelFor.has_value());
    EXPECT_EQ(a.groupHover, TimerChange::start);
    a = input.groupHoverElapsed(bar.state());
    EXPECT_EQ(a.openPanel, 3);
    input.panelOpened(3);

    // Leaving towards the panel keeps it; leaving elsewhere closes it.
    a = input.left(bar.state(true), true);
    EXPECT_FALSE(a.closePanel);
    EXPECT_TRUE(a.pointerLeft);
    input.moved(bar.state(true), bar.x(3), bar.y(), false);
    a = input.left(bar.state(true), false);
    EXPECT_TRUE(a.closePanel);
    EXPECT_EQ(input.hovered(), -1);
}

TEST(PointerInput, AClickStartsAnItemOrOpensAGroup) {
    Bar bar;
    PointerInput input;
    EXPECT_FALSE(input.pressed(bar.state(), bar.x(1), bar.y(), false).capture);
    PointerActions a = input.released(bar.state(), bar.x(1), bar.y());
    EXPECT_EQ(a.launch, 1);
    EXPECT_TRUE(a.animate);  // the bounce

    a = input.released(bar.state(), bar.x(3), bar.y());
    EXPECT_FALSE(a.launch.has_value());
    EXPECT_EQ(a.openPanel, 3);

    // Between two cells nothing is hit.
    a = input.released(bar.state(), (bar.x(0) + bar.x(1)) / 2, bar.y());
    EXPECT_FALSE(a.launch.has_value());
    EXPECT_FALSE(a.openPanel.has_value());
}

TEST(PointerInput, AnAltDragReordersAndHandsBackWhereTheItemWent) {
    Bar bar;
    PointerInput input;
    PointerActions a = input.pressed(bar.state(), bar.x(0), bar.y(), true);
    EXPECT_TRUE(a.capture);
    EXPECT_TRUE(input.dragging());

    // Past the third icon: "a" moves behind "c".
    a = input.moved(bar.state(), bar.x(2) + 10, bar.y(), true);
    EXPECT_TRUE(a.runningMoved);
    EXPECT_EQ(bar.config.partitions[0].apps[2].id, L"a");

    a = input.released(bar.state(), bar.x(2) + 10, bar.y());
    EXPECT_TRUE(a.releaseCapture);
    EXPECT_FALSE(a.launch.has_value());
    ASSERT_TRUE(a.commitOrder.has_value());
    EXPECT_EQ(a.commitOrder->itemId, L"a");
    EXPECT_EQ(a.commitOrder->partitionId, L"p");
    EXPECT_EQ(a.commitOrder->afterId, L"c");
    EXPECT_EQ(a.commitOrder->beforeId, L"g");
    EXPECT_FALSE(input.dragging());

    // A drag that moved nothing saves nothing; a lost capture ends a drag as a release does.
    input.pressed(bar.state(), bar.x(1), bar.y(), true);
    EXPECT_FALSE(input.captureLost(bar.state()).commitOrder.has_value());
    EXPECT_FALSE(input.dragging());
}
