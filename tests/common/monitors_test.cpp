/*
 * Checks the monitor geometry against fixed monitor sets and hand-computed rectangles, given as
 * left, top, right, bottom in one coordinate space that goes negative left of the primary. Lookups
 * answer with an index or a pointer into the caller's own list, and with -1 or null when the list
 * is empty. Placing a rectangle keeps its size, even where it does not fit.
 */
#include <gtest/gtest.h>

#include "common/monitors.h"
#include "support/monitor_sets.h"

namespace {

TEST(Monitors, BoundsAndPrimary) {
    EXPECT_EQ(boundsOf(kSideBySide), (IntRect{0, 0, 3200, 1080}));
    EXPECT_EQ(boundsOf(kLeftOfPrimary), (IntRect{-1280, 0, 1920, 1080}));
    EXPECT_EQ(boundsOf({}), IntRect{});

    std::vector<Monitor> unmarked = kSideBySide;
    // After the swap the marked monitor sits at index 1, so an answer that simply took the first
    // would fail.
    std::swap(unmarked[0], unmarked[1]);
    EXPECT_EQ(primaryMonitor(unmarked), &unmarked[1]);
    unmarked[1].primary = false;
    EXPECT_EQ(primaryMonitor(unmarked), &unmarked[0]);  // none marked: the first
    EXPECT_EQ(primaryMonitor({}), nullptr);
}

TEST(Monitors, RectangleBelongsToTheMonitorItOverlapsMostElseTheClosest) {
    struct Case {
        const char* name;
        IntRect rect;
        int expected;
    };
    const Case cases[] = {
        {"on the second", {2000, 500, 2198, 558}, 1},
        {"across the edge, mostly on the primary", {1100, 300, 1298, 358}, 0},
        {"across the edge, mostly on the second", {1200, 300, 1398, 358}, 1},
        {"in the strip below the primary", {100, 871, 298, 929}, 0},
        {"in the strip, closer to the second", {1100, 900, 1270, 958}, 1},
        {"far right of everything", {4000, 500, 4198, 558}, 1},
        {"a point on the second", {2000, 500, 2000, 500}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(monitorNearest(c.rect, kSideBySide), c.expected);
    }
    EXPECT_EQ(monitorNearest({0, 0, 10, 10}, {}), -1);
}

TEST(Monitors, FitInsideKeepsTheSizeAndTheTopLeftOfWhatIsTooLarge) {
    const IntRect bounds{0, 0, 1280, 760};
    struct Case {
        const char* name;
        IntRect rect, expected;
    };
    // Each axis is settled alone. {1200, 740, 1400, 798} is 200 by 58, so it moves to 1280 - 200 =
    // 1080 and 760 - 58 = 702. A size beyond the bounds starts at their left or top edge and
    // sticks out on the far side.
    const Case cases[] = {
        {"inside", {100, 100, 300, 158}, {100, 100, 300, 158}},
        {"left and above", {-50, -20, 150, 38}, {0, 0, 200, 58}},
        {"right and below", {1200, 740, 1400, 798}, {1080, 702, 1280, 760}},
        {"wider and taller", {-300, 50, 1500, 850}, {0, 0, 1800, 800}},
        {"too wide, right of the bounds", {2000, 100, 3500, 158}, {0, 100, 1500, 158}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitInside(c.rect, bounds), c.expected);
    }
}

TEST(Monitors, WindowIsCentredInTheWorkAreaWithItsCaptionInside) {
    struct Case {
        const char* name;
        IntRect work;
        int width, height;
        IntRect expected;
    };
    // On the second monitor the left edge is 1280 + (1920 - 400) / 2 = 2040. An axis without room
    // starts at the area's own edge: 867 in a height of 800 gives a top of 0, not -33.
    const Case cases[] = {
        {"primary", {0, 0, 1280, 760}, 400, 300, {440, 230, 840, 530}},
        {"second monitor", {1280, 0, 3200, 1040}, 400, 300, {2040, 370, 2440, 670}},
        {"left of the primary", {-1280, 280, 0, 1080}, 400, 300, {-840, 530, -440, 830}},
        {"odd room rounds down", {0, 0, 1281, 761}, 400, 300, {440, 230, 840, 530}},
        // The settings window at 144 DPI on a 1280x800 screen: its caption stays on the screen.
        {"taller than the area", {0, 0, 1280, 800}, 630, 867, {325, 0, 955, 867}},
        {"larger both ways", {1280, 0, 3200, 1040}, 2000, 1100, {1280, 0, 3280, 1100}},
        {"exactly the area", {0, 0, 1280, 760}, 1280, 760, {0, 0, 1280, 760}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centredIn(c.work, c.width, c.height), c.expected);
    }
}

}  // namespace
