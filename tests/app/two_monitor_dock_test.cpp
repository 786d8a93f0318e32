// The live bar on two monitors side by side, (0,0)-(1280,800) primary and (1280,0)-(3200,1080),
// with the strip below the primary on no monitor: a real drag into that strip, display
// changes, and the windows the bar opens.
#include <gtest/gtest.h>

#include "app/live_dock.h"
#include "common/monitors.h"
#include "config/config_file.h"
#include "dock/layout.h"
#include "sessions/session_support.h"
#include "support/monitor_sets.h"

using namespace std::chrono_literals;

namespace {

// Three apps with the defaults: 198 x 58.
const std::string kBar = barDocument(3);
constexpr int kBarWidth = 198;
constexpr int kBarHeight = 58;

// Moves the bar for this run only (the file keeps its place).
void moveBarTo(const LiveDock& live, IntPoint place) {
    SetWindowPos(live.hwnd(), nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpPending();
}

// Moves the bar to a place on a monitor as the end of a move does, saved.
void placeBarAt(LiveDock& live, IntPoint place) {
    moveBarTo(live, place);
    SendMessageW(live.hwnd(), WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(live.waitForSaves());
    ASSERT_EQ(loadConfig(live.dock().configFile()).dock.x, place.x);
}

IntPoint topLeftOf(HWND window) {
    const IntRect r = windowRectOf(window);
    return IntPoint{r.left, r.top};
}

// The bottom centre of the primary's whole screen, where a bar with no place of its own goes.
IntPoint defaultPlace() {
    return IntPoint{(1280 - kBarWidth) / 2, 800 - 60 - kBarHeight};
}

// Wine's own move loop holds the pointer inside the work area of the monitor the drag began
// on, so the drag begins on the second monitor and pulls the bar by its right end until most
// of it hangs over the strip below the primary.
TEST(TwoMonitorDock, ADragIntoTheStripBelowThePrimaryEndsOnAMonitor) {
    const std::vector<Monitor> monitors = currentMonitors();
    ASSERT_EQ(monitors.size(), 2u);
    LiveDock live(kBar);
    placeBarAt(live, IntPoint{1400, 900});

    // Right of the last cell (which ends 173 in), on the partition's background.
    const POINT grip = live.toScreen(190, 29);
    const POINT drop{1282, 1000};
    const IntPoint dropped{drop.x - 190, drop.y - 29};
    IntRect inTheStrip{};
    whileServing([&] {
        moveMouseTo(grip);
        mouseButton(true);
        for (int step = 1; step <= 10; ++step)
            moveMouseTo(POINT{grip.x + (drop.x - grip.x) * step / 10, grip.y + (drop.y - grip.y) * step / 10});
        // On a busy machine the move loop may miss the last of the moves, and a move to where
        // the pointer already is makes no message: it goes a pixel off and back until the bar
        // has followed it.
        EXPECT_TRUE(waitUntil(
            [&] {
                inTheStrip = windowRectOf(live.hwnd());
                if (IntPoint{inTheStrip.left, inTheStrip.top} == dropped) return true;
                moveMouseTo(POINT{drop.x, drop.y - 1});
                moveMouseTo(drop);
                return false;
            },
            10s));
        mouseButton(false);
    });
    ASSERT_TRUE(live.waitForSaves());
    EXPECT_FALSE(onSomeMonitor(inTheStrip.left + kBarWidth / 2, inTheStrip.top + kBarHeight / 2, monitors));

    // The shortest way back is 188 to the right onto the second monitor (229 up onto the primary).
    const IntRect end = windowRectOf(live.hwnd());
    EXPECT_EQ(end.left, 1280);
    EXPECT_EQ(end.top, dropped.y);
    EXPECT_TRUE(liesInside(end, monitors[1].work));
    const DockConfig saved = loadConfig(live.dock().configFile());
    EXPECT_EQ(saved.dock.x, end.left);
    EXPECT_EQ(saved.dock.y, end.top);
    EXPECT_EQ(live.dock().liveConfig().dock.x, end.left);
    EXPECT_EQ(live.dock().liveConfig().dock.y, end.top);
}

// Here only the current mode can be set, so the bar is put off screen by hand; a display
// change or a new work area then places it as a full apply would, with its icons kept.
TEST(TwoMonitorDock, ADisplayChangeBringsAnOffScreenBarBackAndLeavesAnOnScreenOne) {
    enum class Change { display, workArea };
    struct Case {
        const char* name;
        IntPoint place;
        Change change;
        IntPoint expected;
    };
    const Case cases[] = {
        {"on the second monitor", {2000, 500}, Change::display, {2000, 500}},
        {"across both monitors", {1200, 300}, Change::display, {1200, 300}},
        // Its cells run from 11 to 47 down the bar: they end at 797, the bar at 808.
        {"a whole cell on the primary, the rest beyond its foot", {100, 750}, Change::display, {100, 750}},
        {"in the strip below the primary", {100, 900}, Change::display, defaultPlace()},
        {"beyond the second monitor", {3300, 200}, Change::display, defaultPlace()},
        {"only a sliver without a whole cell on the primary", {10 - kBarWidth, 300}, Change::display, defaultPlace()},
        {"in the strip, the work area changed", {600, 950}, Change::workArea, defaultPlace()},
        {"on the second monitor, the work area changed", {2500, 100}, Change::workArea, {2500, 100}},
    };
    LiveDock live(kBar);
    const int applied = live.dock().applyCount();
    DEVMODEW mode = currentPrimaryMode();
    ASSERT_EQ(mode.dmPelsWidth, 1280u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moveBarTo(live, c.place);
        ASSERT_EQ(topLeftOf(live.hwnd()), c.place);
        const ReceivedMessages told(live.hwnd(), c.change == Change::display ? WM_DISPLAYCHANGE : WM_SETTINGCHANGE);
        if (c.change == Change::display) {
            ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
        } else {
            SendMessageW(live.hwnd(), WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
        }
        ASSERT_TRUE(pumpUntil([&] { return told.count() > 0; }, 5000));
        EXPECT_EQ(topLeftOf(live.hwnd()), c.expected);
        EXPECT_EQ(windowRectOf(live.hwnd()).right - c.expected.x, kBarWidth);
        EXPECT_EQ(live.dock().liveConfig().dock.x, c.expected.x);
        EXPECT_EQ(live.dock().liveConfig().dock.y, c.expected.y);
    }
    EXPECT_EQ(live.dock().applyCount(), applied);  // placed only: nothing was read or reloaded
}

TEST(TwoMonitorDock, WindowsOpenedFromABarOnTheSecondMonitorOpenCentredInIt) {
    const std::vector<Monitor> monitors = currentMonitors();
    ASSERT_EQ(monitors.size(), 2u);
    const IntRect& work = monitors[1].work;
    LiveDock live(kBar);
    placeBarAt(live, IntPoint{2900, 1000});
    for (const MenuWindow& c : kMenuWindows) {
        SCOPED_TRACE(narrow(c.className));
        IntRect opened{};
        inspectFromMenu(live, c.command, c.className, [&](HWND window) { opened = windowRectOf(window); });
        EXPECT_EQ(opened, centredIn(work, c.width, c.height));
        EXPECT_TRUE(liesInside(opened, work));
    }
    EXPECT_EQ(topLeftOf(live.hwnd()), (IntPoint{2900, 1000}));
}

}  // namespace
