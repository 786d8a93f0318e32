/*
 * Checks where the bar may stand on a given set of monitors. The first test measures the icon
 * cells that a window shows, the next two decide whether a stored position is kept or replaced by
 * a default one, and the last settles a bar after a move. The monitor lists are passed in, so the
 * results do not hang on the real screens. A stored place needs a whole icon cell in view, while
 * the end of a move goes by the bar's centre.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "bar_fixture.h"
#include "dock/placement.h"
#include "support/monitor_sets.h"

namespace {

// Defaults (icons 36, gap 20, height 58): three items make a window 198 x 58 with cells
// at x 25, 81 and 137, y 11 to 47; one item makes it 86 wide with its cell at x 25.
TEST(ShownCells, EveryCellAndEachEmptyPartitionsPlaceholderCutToTheWindow) {
    Bar bar(barConfig({2, 0}));
    const int width = dockWindowWidth(bar.lay);
    ASSERT_EQ(width, 240);
    const std::vector<IntRect> whole = {{25, 11, 61, 47}, {81, 11, 117, 47}, {179, 11, 215, 47}};
    EXPECT_EQ(shownCells(bar.config, bar.lay, width, 58), whole);

    // A window lower than the icons shows their middles; one narrower than the content
    // (icons so large that the window reaches its greatest width) loses the outer cells.
    const std::vector<IntRect> cut = {{11, 0, 47, 20}};
    // Centring in 100 instead of 240 pixels moves the cells by -70, to -45, 11 and 109, so just
    // the middle one is in view. In 20 rows instead of 58 it runs from -8 to 28, which is cut to 0
    // to 20.
    EXPECT_EQ(shownCells(bar.config, bar.lay, 100, 20), cut);

    Bar none(barConfig({}));
    EXPECT_TRUE(shownCells(none.config, none.lay, dockWindowWidth(none.lay), 58).empty());

    // Half pixels round outwards: gap 15 puts the cell at 18.5 to 54.5.
    Bar half(barConfig({1}));
    half.config.dock.iconGap = 15;
    // The layout was made with the old gap, so it has to be made again before anything is
    // measured.
    half.relayout();
    const std::vector<IntRect> rounded = {{18, 11, 55, 47}};
    EXPECT_EQ(shownCells(half.config, half.lay, dockWindowWidth(half.lay), 58), rounded);
}

TEST(StoredPlace, KeptWhileTheMonitorsShowAWholeIconCell) {
    struct Case {
        const char* name;
        int items;  // in the bar's one partition; -1 for a bar without partitions
        const std::vector<Monitor>* monitors;
        int x, y;
        // When true, the place is taken without asking whether a cell is in view, but still held
        // within 16384 pixels of the monitors.
        bool skipCheck;
        IntPoint expected;
    };
    const IntPoint primaryDefault{541, 682};  // bottom centre of the 1280 x 800 primary
    // Cells start 25 in and 11 down. At y 753 they end at 800, just on the primary; at 760 they
    // would end at 807. At x 3100 the first cell ends at 3161 of 3200, at 3150 it would end at
    // 3211. Two monitors may show a cell together, as with 1265 to 1301. An x of -1 means never
    // placed, while -30 is a real position.
    const Case cases[] = {
        {"never placed", 3, &kSideBySide, -1, 500, false, primaryDefault},
        {"on the second monitor", 3, &kSideBySide, 2000, 900, false, {2000, 900}},
        {"across the edge between the monitors", 3, &kSideBySide, 1200, 300, false, {1200, 300}},
        {"its one cell across that edge", 1, &kSideBySide, 1240, 300, false, {1240, 300}},
        {"its one cell across that edge and the strip", 1, &kSideBySide, 1240, 760, false, {597, 682}},
        {"a 10-pixel sliver above the strip", 3, &kSideBySide, 100, 790, false, primaryDefault},
        {"centre on, icons cut by the bottom edge", 3, &kSideBySide, 100, 760, false, primaryDefault},
        {"icons just inside the bottom edge", 3, &kSideBySide, 100, 753, false, {100, 753}},
        {"one whole cell at the right edge", 3, &kSideBySide, 3100, 500, false, {3100, 500}},
        {"no whole cell at the right edge", 3, &kSideBySide, 3150, 500, false, primaryDefault},
        {"one whole cell past the left edge", 3, &kSideBySide, -30, 100, false, {-30, 100}},
        {"on a removed monitor", 3, &kSideBySide, -2000, 300, false, primaryDefault},
        {"removed, during a DPI change", 3, &kSideBySide, -2000, 300, true, {-2000, 300}},
        {"far beyond the int range", 3, &kSideBySide, 2147483600, 2147483600, false, primaryDefault},
        {"taken as it is, held within reach", 3, &kSideBySide, INT_MAX, INT_MIN, true, {3200 + 16384, -16384}},
        {"on the monitor left of the primary", 3, &kLeftOfPrimary, -1000, 900, false, {-1000, 900}},
        {"above the monitor left of the primary", 3, &kLeftOfPrimary, -1000, 100, false, {861, 962}},
        {"its monitor gone", 3, &kSingle, 2000, 900, false, {861, 962}},
        // Without a cell the window's centre and corners decide, as they always did.
        {"no partitions, over the corner of both", -1, &kSideBySide, 1275, 795, false, {1275, 795}},
        {"no partitions, in the strip", -1, &kSideBySide, 100, 810, false, {615, 682}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty list gives no partitions, whereas a count of 0 gives one empty partition with a
        // placeholder cell.
        Bar bar(c.items < 0 ? barConfig({}) : barConfig({c.items}));
        bar.config.dock.x = c.x;
        bar.config.dock.y = c.y;
        EXPECT_EQ(storedDockPlace(bar.config, bar.lay, *c.monitors, c.skipCheck), c.expected);
    }
}

TEST(StoredPlace, WithoutMonitorsNothingIsJudged) {
    Bar bar(barConfig({3}));
    bar.config.dock.x = 5000;
    bar.config.dock.y = 5000;
    EXPECT_EQ(storedDockPlace(bar.config, bar.lay, {}, false), (IntPoint{5000, 5000}));
    // x alone marks the bar as never placed: y is still 5000, yet the answer is the origin.
    bar.config.dock.x = -1;
    EXPECT_EQ(storedDockPlace(bar.config, bar.lay, {}, false), (IntPoint{0, 0}));
}

TEST(EndOfMove, BarOffEveryMonitorGoesTheShortestWayIntoAWorkArea) {
    struct Case {
        const char* name;
        IntRect bar;
        IntPoint expected;
    };
    // A centre on a monitor leaves the bar alone even over the task bar: 770 to 828 has its centre
    // at 799, within 800. Otherwise the nearer work area wins: from 1150, 900 it is 130 right to
    // 1280 but 198 up to 702. A bar too wide to fit starts at the left edge.
    const Case cases[] = {
        {"centre on the primary", {100, 700, 298, 758}, {100, 700}},
        {"centre over the primary's task bar", {100, 770, 298, 828}, {100, 770}},
        {"centre on the second, the rest over the strip", {1200, 900, 1398, 958}, {1200, 900}},
        {"71 pixels into the strip", {100, 871, 298, 929}, {100, 702}},
        {"in the strip, nearer the second", {1150, 900, 1348, 958}, {1280, 900}},
        {"beyond the right edge", {3300, 500, 3498, 558}, {3002, 500}},
        {"above the top", {500, -100, 698, -42}, {500, 0}},
        {"beyond a corner", {3300, 1200, 3498, 1258}, {3002, 982}},
        {"wider than the work areas", {-2500, 100, -500, 158}, {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settledDockPlace(c.bar, kSideBySide), c.expected);
    }
    EXPECT_EQ(settledDockPlace({5000, 5000, 5198, 5058}, {}), (IntPoint{5000, 5000}));
}

}  // namespace
