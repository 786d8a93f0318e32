// The live bar and its windows at 144 DPI on a 1280x800 screen: the bar keeps its pixel
// sizes, every window it opens lies in the work area with every control within reach, and a
// screen that shrinks under the bar brings it back.
#include <gtest/gtest.h>

#include "app/live_dock.h"
#include "common/monitors.h"
#include "config/config_file.h"
#include "dialogs/settings_window.h"
#include "dock/context_menu.h"
#include "sessions/session_support.h"
#include "support/monitor_sets.h"

using namespace std::chrono_literals;

namespace {

// Three apps with the defaults: 198 x 58 pixels at any DPI, at the bottom centre of 1280x800.
const std::string kBar = barDocument(3);
const IntRect kBarRect{541, 682, 541 + 198, 682 + 58};

IntRect clientRectOnScreen(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return IntRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

bool atScrollBottom(HWND window) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL) || !GetScrollInfo(window, SB_VERT, &info)) return true;
    return info.nPos >= info.nMax - static_cast<int>(info.nPage) + 1;
}

std::string describe(HWND control) {
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    return narrow(name) + " \"" + narrow(textOf(control)) + "\"";
}

// Turns the wheel down over the window notch by notch, from its top to its bottom, and
// expects every visible control to lie wholly in view, inside the work area, at some point.
void expectEveryControlReachable(HWND window, const IntRect& work) {
    ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == window; }, 10s));
    moveMouseTo(centreOf(window));
    std::vector<HWND> controls;
    for (HWND child : childrenOf(window))
        if (IsWindowVisible(child)) controls.push_back(child);
    std::vector<bool> seen(controls.size(), false);
    for (int notch = 0; notch < 50; ++notch) {
        const IntRect view = clientRectOnScreen(window);
        for (size_t i = 0; i < controls.size(); ++i) {
            const IntRect control = windowRectOf(controls[i]);
            if (liesInside(control, view) && liesInside(control, work)) seen[i] = true;
        }
        if (atScrollBottom(window)) break;
        const int before = GetScrollPos(window, SB_VERT);
        turnWheel(-1);
        ASSERT_TRUE(waitUntil([&] { return GetScrollPos(window, SB_VERT) > before; }, 10s));
        ASSERT_TRUE(waitForIdle(window));  // the controls moved too
    }
    for (size_t i = 0; i < controls.size(); ++i) EXPECT_TRUE(seen[i]) << describe(controls[i]);
    // Laid out in full, none covers another.
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const IntRect a = windowRectOf(controls[i]);
            const IntRect b = windowRectOf(controls[j]);
            const bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            EXPECT_FALSE(overlap) << describe(controls[i]) << " and " << describe(controls[j]);
        }
    }
}

TEST(Dpi144Dock, TheBarKeepsItsPixelsAndEveryWindowItOpensFitsTheWorkArea) {
    const std::vector<Monitor> monitors = currentMonitors();
    ASSERT_EQ(monitors.size(), 1u);
    const IntRect work = monitors[0].work;
    LiveDock live(kBar);
    EXPECT_EQ(windowRectOf(live.hwnd()), kBarRect);

    for (const MenuWindow& c : kMenuWindows) {
        SCOPED_TRACE(narrow(c.className));
        // 1.5 times the size at 96 DPI; the settings (630 x 867) are taller than the screen.
        const int width = MulDiv(c.width, 144, 96);
        const int height = MulDiv(c.height, 144, 96);
        inspectFromMenu(live, c.command, c.className, [&](HWND window) {
            const IntRect opened = windowRectOf(window);
            EXPECT_TRUE(liesInside(opened, work));
            const bool cut = height > work.bottom - work.top;
            EXPECT_EQ((GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL) != 0, cut);
            if (cut) {
                // The whole height of the area, the caption at its top, and a bar's width more.
                EXPECT_EQ(opened.top, work.top);
                EXPECT_EQ(opened.bottom, work.bottom);
                EXPECT_EQ(opened.right - opened.left, width + GetSystemMetricsForDpi(SM_CXVSCROLL, 144));
                // It scrolls over the whole client height of its design size.
                RECT frame{};
                const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE) & ~WS_VSCROLL);
                AdjustWindowRectExForDpi(&frame, style, FALSE, 0, 144);
                SCROLLINFO info{};
                info.cbSize = sizeof info;
                info.fMask = SIF_RANGE;
                ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &info));
                EXPECT_EQ(info.nMax + 1, height - (frame.bottom - frame.top));
            } else {
                EXPECT_EQ(opened, centredIn(work, width, height));
            }
            expectEveryControlReachable(window, work);
        });
    }
    EXPECT_EQ(windowRectOf(live.hwnd()), kBarRect);
}

// What the wheel brings into view also works there: the settings are saved from the bottom.
TEST(Dpi144Dock, TheSettingsAreSavedWithTheButtonAtTheBottomOfTheirScroll) {
    LiveDock live(kBar);
    const int applied = live.dock().applyCount();
    inspectFromMenu(live, kCommandSettings, kSettingsWindowClass, [&](HWND window) {
        ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == window; }, 10s));
        moveMouseTo(centreOf(window));
        turnWheel(-5);
        ASSERT_TRUE(waitUntil([&] { return atScrollBottom(window); }, 10s));
        ASSERT_TRUE(waitForIdle(window));
        HWND save = childWithText(window, L"Button", L"保存并应用");
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(liesInside(windowRectOf(save), clientRectOnScreen(window)));
        clickAt(centreOf(save));
        EXPECT_TRUE(waitForWindowGone(window));
    });
    EXPECT_TRUE(pumpUntil([&] { return live.dock().applyCount() > applied; }, 10000));
    EXPECT_EQ(windowRectOf(live.hwnd()), kBarRect);
}

// Tab brings each control it moves to into view, the last ones at the bottom of the scroll too.
TEST(Dpi144Dock, TabScrollsTheSettingsToTheControlItFocuses) {
    LiveDock live(kBar);
    inspectFromMenu(live, kCommandSettings, kSettingsWindowClass, [&](HWND window) {
        ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == window; }, 10s));
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        auto focused = [&] { return focusOfThread(thread); };
        bool scrolled = false;
        HWND first = nullptr;
        for (int press = 0; press < 60; ++press) {
            HWND before = focused();
            SCOPED_TRACE(testing::Message() << "Tab " << press << " from " << (before ? describe(before) : "none"));
            pressKey(VK_TAB);
            ASSERT_TRUE(waitUntil([&] { return focused() != before; }, 10s));
            ASSERT_TRUE(waitForIdle(window));
            HWND focus = focused();
            // A combo box's own edit has the focus for it.
            HWND control = GetParent(focus) == window ? focus : GetParent(focus);
            EXPECT_TRUE(liesInside(windowRectOf(control), clientRectOnScreen(window))) << describe(control);
            scrolled = scrolled || GetScrollPos(window, SB_VERT) > 0;
            if (control == first) break;  // round once
            if (!first) first = control;
        }
        EXPECT_TRUE(scrolled);
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(waitForWindowGone(window));
    });
}

// Puts the screen back at 1280x800 for the tests that follow, whatever happened.
struct RestoreScreen {
    ~RestoreScreen() { changePrimaryDisplaySize(1280, 800); }
};

TEST(Dpi144Dock, AScreenThatShrinksUnderTheBarBringsItBack) {
    RestoreScreen restore;
    struct Case {
        const char* name;
        IntPoint place;
        IntPoint onTheSmallScreen;
    };
    const Case cases[] = {
        {"at the bottom centre, still on the smaller screen", {541, 682}, {541, 682}},
        {"off the smaller screen", {1050, 100}, {(1024 - 198) / 2, 768 - 60 - 58}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveDock live(kBar);
        const int applied = live.dock().applyCount();
        SetWindowPos(live.hwnd(), nullptr, c.place.x, c.place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const ReceivedMessages told(live.hwnd(), WM_DISPLAYCHANGE);
        ASSERT_EQ(changePrimaryDisplaySize(1024, 768), DISP_CHANGE_SUCCESSFUL);
        const IntRect expected{c.onTheSmallScreen.x, c.onTheSmallScreen.y, c.onTheSmallScreen.x + 198,
                               c.onTheSmallScreen.y + 58};
        ASSERT_TRUE(pumpUntil([&] { return told.count() > 0; }, 5000));
        EXPECT_EQ(windowRectOf(live.hwnd()), expected);
        // Back to the larger screen, the bar is on it and stays.
        ASSERT_EQ(changePrimaryDisplaySize(1280, 800), DISP_CHANGE_SUCCESSFUL);
        ASSERT_TRUE(pumpUntil([&] { return told.count() > 1; }, 5000));
        EXPECT_EQ(windowRectOf(live.hwnd()), expected);
        EXPECT_EQ(live.dock().applyCount(), applied);
    }
}

}  // namespace
