/*
 * Checks the bar's geometry: slot tables, cell rectangles, hit tests, partition areas and the
 * window's size and place. A test builds a DockConfig, often with barConfig, and wraps it in a
 * Bar, whose constructor runs layout() to fill the Layout and size the animator. The functions
 * under test then read that Layout together with the dock settings and a client width. Layout is a
 * snapshot, so a test that changes a size afterwards calls relayout() before it measures. The
 * placement tests take screens as plain numbers, rectangles or a callback, so no result depends on
 * the monitors of the machine.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "bar_fixture.h"
#include "dock/layout.h"

namespace {

// With the default 36-pixel icons a cell is centred in this height: (58 - 36) / 2 = 11, so cells
// span y 11 to 47 in the tests below.
constexpr float kHeight = 58.0f;

TEST(Layout, DerivedSpacingFollowsTheGap) {
    struct Case {
        int gap;
        float separator, outset, padding;
    };
    // The separator is one and a half gaps. The outset comes out whole: gap 4 gives a separator of
    // 6 and an outset of 1. The padding stays at 8 for the small gaps and at 18 for the large one.
    const Case cases[] = {
        {20, 30.0f, 9.0f, 16.0f}, {0, 0.0f, 0.0f, 8.0f}, {40, 60.0f, 18.0f, 18.0f}, {4, 6.0f, 1.0f, 8.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        Bar bar(barConfig({1}));
        bar.config.dock.iconGap = c.gap;
        // The constructor has already laid the bar out with the default gap, so outset and padding
        // would keep their old values without this second pass.
        bar.relayout();
        EXPECT_FLOAT_EQ(separatorWidth(bar.config.dock), c.separator);
        EXPECT_FLOAT_EQ(bar.lay.partitionOutset, c.outset);
        EXPECT_FLOAT_EQ(bar.lay.partitionPadding, c.padding);
    }
}

TEST(Layout, PartitionWidthsOffsetsAndWindowWidth) {
    struct Case {
        const char* name;
        DockConfig config;
        std::vector<float> offsets, widths;
        float content;
        int32_t window;
    };
    DockConfig wideGapEmpty;
    wideGapEmpty.dock.iconGap = 60;  // 2 x outset (2 x 27) beats the minimum of 50
    // A partition is two paddings of 16, 36 per item and 20 between items: three items give 32 +
    // 108 + 40 = 180. The next partition starts one separator of 30 further on, at 68 + 30 = 98.
    // The window adds an outset of 9 on both sides, so 166 of content becomes 184. Without content
    // the outsets alone would give 18, and the minimum of 50 applies.
    const Case cases[] = {
        {"defaults, three items", barConfig({3}), {0}, {180}, 180, 198},
        {"two one-item partitions", barConfig({1, 1}), {0, 98}, {68, 68}, 166, 184},
        {"empty partition is one cell wide", barConfig({0, 2}), {0, 98}, {68, 124}, 222, 240},
        {"no partitions", DockConfig{}, {}, {}, 0, 50},
        {"no partitions, wide gap", wideGapEmpty, {}, {}, 0, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar bar(c.config);
        // Vectors are compared exactly, without the tolerance of EXPECT_FLOAT_EQ. That holds
        // because the expected sizes are whole numbers, which a float stores exactly.
        EXPECT_EQ(bar.lay.partitionOffsets, c.offsets);
        EXPECT_EQ(bar.lay.partitionWidths, c.widths);
        EXPECT_FLOAT_EQ(bar.lay.contentWidth, c.content);
        EXPECT_EQ(dockWindowWidth(bar.lay), c.window);
    }
}

// Slots number the items across partitions in order. The empty middle partition takes no slot but
// keeps its index, so slot 2 maps to partition 2, position 0. The flat list must be rebuilt rather
// than appended to, or the five stale entries would survive.
TEST(Layout, SlotTablesAndFlatListFollowThePartitions) {
    DockConfig config = barConfig({2, 0, 1});
    config.apps.assign(5, DockItem{});  // stale copies from an earlier layout
    Bar bar(config);
    EXPECT_EQ(bar.lay.slotPartition, (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(bar.lay.slotIndex, (std::vector<int32_t>{0, 1, 0}));
    ASSERT_EQ(bar.config.apps.size(), 3u);
    EXPECT_EQ(bar.config.apps[2].id, L"p2-0");
    EXPECT_EQ(slotCount(bar.lay), 3);
}

TEST(Layout, ItemRectPlacesCellsInTheirPartitions) {
    Bar bar(barConfig({1, 2}));  // widths 68 and 124, content 222
    const float width = 300.0f;  // content left 39
    struct Case {
        int slot;
        float left;
    };
    // A cell's left edge is the content's left, the partition's offset, the padding of 16 and 56
    // (icon plus gap) per position. The content is centred: (300 - 222) / 2 = 39.
    const Case cases[] = {{0, 39 + 16}, {1, 39 + 98 + 16}, {2, 39 + 98 + 16 + 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const RectF r = itemRect(bar.lay, bar.config.dock, c.slot, width, kHeight);
        EXPECT_FLOAT_EQ(r.left, c.left);
        EXPECT_FLOAT_EQ(r.right, c.left + 36);
        EXPECT_FLOAT_EQ(r.top, 11.0f);
        EXPECT_FLOAT_EQ(r.bottom, 47.0f);
    }
}

// A slot with a bad partition or no position is still placed, by its number in a single row over
// all slots, instead of reading outside the tables. Slot 0 has valid entries and keeps its normal
// place: content left (200 - 180) / 2 = 10 plus the padding of 16.
TEST(Layout, ItemRectFallsBackToOneCentredRowWhenTablesAreOutOfStep) {
    Bar bar(barConfig({3}));
    bar.lay.slotPartition[1] = 7;  // no such partition
    bar.lay.slotIndex.resize(2);   // slot 2 has no position
    const float width = 200.0f;
    // Three slots: row of 3 x 36 + 2 x 20 = 148, starting at 26.
    EXPECT_FLOAT_EQ(itemRect(bar.lay, bar.config.dock, 1, width, kHeight).left, 26.0f + 56.0f);
    EXPECT_FLOAT_EQ(itemRect(bar.lay, bar.config.dock, 2, width, kHeight).left, 26.0f + 112.0f);
    EXPECT_FLOAT_EQ(itemRect(bar.lay, bar.config.dock, 0, width, kHeight).left, 10.0f + 16.0f);

    // With no slots there is no row to fall back on, and the result is an all-zero rectangle.
    Bar empty(DockConfig{});
    const RectF none = itemRect(empty.lay, empty.config.dock, 0, width, kHeight);
    EXPECT_EQ(none.left + none.top + none.right + none.bottom, 0.0f);
}

TEST(Layout, AnimatedRectScalesAboutTheCentreAndAddsTheBounce) {
    // The centre is (28, 38) and the half size 18 grows to 27, giving 1 to 55 across and 11 to 65
    // down. The bounce is added after scaling and is not multiplied by it.
    const RectF r = animatedRect(RectF{10, 20, 46, 56}, 1.5f, -4.0f);
    EXPECT_FLOAT_EQ(r.left, 1.0f);
    EXPECT_FLOAT_EQ(r.right, 55.0f);
    EXPECT_FLOAT_EQ(r.top, 11.0f - 4.0f);
    EXPECT_FLOAT_EQ(r.bottom, 65.0f - 4.0f);
}

TEST(HitTest, CellEdgesBelongToTheCell) {
    Bar bar(barConfig({2}));  // 124 wide: cells at 16..52 and 72..108
    const float w = 124.0f;
    struct Case {
        float x, y;
        int slot;
    };
    // Both edges are inclusive: x 16 and 52 hit, as do y 11 and 47. The 20 pixels between cells
    // and the padding before the first one hit no slot.
    const Case cases[] = {
        {16.0f, 29.0f, 0},  {52.0f, 29.0f, 0},  {52.5f, 29.0f, -1}, {71.9f, 29.0f, -1}, {72.0f, 29.0f, 1},
        {108.0f, 11.0f, 1}, {108.0f, 47.0f, 1}, {90.0f, 10.9f, -1}, {90.0f, 47.1f, -1}, {5.0f, 29.0f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(hitTestItem(bar.lay, bar.config.dock, bar.animator, c.x, c.y, w, kHeight, 0), c.slot);
    }
}

TEST(HitTest, BounceMovesTheHitAreaAndHoverScaleDoesNot) {
    Bar bar(barConfig({1}));  // client 68: cell 16..52 x 11..47
    const float w = 68.0f;
    bar.animator.records[0].scale = 1.5f;
    // At scale 1.5 the drawn icon would reach from 7 to 61, so x 14 lies on it but outside the
    // resting cell. Ignoring the scale keeps the hit area from changing as an icon grows under the
    // pointer.
    EXPECT_EQ(hitTestItem(bar.lay, bar.config.dock, bar.animator, 14.0f, 29.0f, w, kHeight, 0), -1);

    bar.animator.startBounce(0, 1000);
    // 100 ms into the 200 ms bounce the icon is at its peak, 6 pixels up.
    const uint32_t peak = 1100;
    // At the peak the cell covers y 5 to 41 instead of 11 to 47, so 7 hits and 44 misses. The
    // checks at 1300, after the bounce has ended, expect the reverse.
    EXPECT_EQ(hitTestItem(bar.lay, bar.config.dock, bar.animator, 30.0f, 7.0f, w, kHeight, peak), 0);
    EXPECT_EQ(hitTestItem(bar.lay, bar.config.dock, bar.animator, 30.0f, 44.0f, w, kHeight, peak), -1);
    // Landed: back in place.
    EXPECT_EQ(hitTestItem(bar.lay, bar.config.dock, bar.animator, 30.0f, 44.0f, w, kHeight, 1300), 0);
    EXPECT_EQ(hitTestItem(bar.lay, bar.config.dock, bar.animator, 30.0f, 7.0f, w, kHeight, 1300), -1);
}

// The point is the middle of a minimum-width window. partitionAt falls back to a neighbour only
// when a partition exists, so callers must expect -1 here.
TEST(HitTest, NoPartitionsHitNothing) {
    Bar bar(DockConfig{});
    EXPECT_EQ(hitTestItem(bar.lay, bar.config.dock, bar.animator, 25.0f, 29.0f, 50.0f, kHeight, 0), -1);
    EXPECT_EQ(dockHitArea(bar.lay, bar.config.dock, bar.animator, 25.0f, 29.0f, 50.0f, kHeight, 0), DockHitArea::none);
    EXPECT_FALSE(isOverPartition(bar.lay, 25.0f, 50.0f));
    EXPECT_EQ(partitionAt(bar.lay, 25.0f, 50.0f), -1);
}

TEST(Partitions, AreasGapsAndTheFallbackPartition) {
    Bar bar(barConfig({1, 1, 1}));  // widths 68, separators 30: content 264
    const float w = 282.0f;         // window width: content left 9, outset 9
    // Areas: 0..86, 98..184, 196..282.
    const RectF second = partitionArea(bar.lay, 1, w, kHeight);
    EXPECT_FLOAT_EQ(second.left, 98.0f);
    EXPECT_FLOAT_EQ(second.right, 184.0f);
    EXPECT_FLOAT_EQ(second.bottom, kHeight);
    struct Case {
        float x;
        bool over;
        int partition;
        DockHitArea area;
    };
    // partitionAt answers even where isOverPartition is false: left of the bar it gives the first
    // partition, while the 12-pixel gaps between areas and the space to the right give the last
    // one, so x 90 yields 2 and not a neighbour. Both outer edges of an area count as inside. The
    // item at x 30 is the first cell, 25 to 61.
    const Case cases[] = {
        {-5.0f, false, 0, DockHitArea::none},  {0.0f, true, 0, DockHitArea::partition},
        {30.0f, true, 0, DockHitArea::item},   {86.0f, true, 0, DockHitArea::partition},
        {90.0f, false, 2, DockHitArea::none},  {98.0f, true, 1, DockHitArea::partition},
        {190.0f, false, 2, DockHitArea::none}, {282.0f, true, 2, DockHitArea::partition},
        {300.0f, false, 2, DockHitArea::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(isOverPartition(bar.lay, c.x, w), c.over);
        EXPECT_EQ(partitionAt(bar.lay, c.x, w), c.partition);
        EXPECT_EQ(dockHitArea(bar.lay, bar.config.dock, bar.animator, c.x, 29.0f, w, kHeight, 0), c.area);
    }
}

// The pointer leads into the partition's own list, not to the copy in config.apps, so an edit
// through it reaches the partition. It is valid only until that list changes.
TEST(Layout, ItemAtSlotIsTheLiveItem) {
    Bar bar(barConfig({1, 2}));
    DockItem* item = itemAtSlot(bar.lay, bar.config, 2);
    ASSERT_NE(item, nullptr);
    item->name = L"edited";
    EXPECT_EQ(bar.config.partitions[1].apps[1].name, L"edited");
    EXPECT_EQ(itemAtSlot(bar.lay, bar.config, 3), nullptr);
    EXPECT_EQ(itemAtSlot(bar.lay, bar.config, -1), nullptr);
    bar.config.partitions[1].apps.pop_back();  // edited without a new layout
    // The tables still send slot 2 to partition 1, position 1, but one item is left there. The
    // position must be checked against the live list, not just against the slot count.
    EXPECT_EQ(itemAtSlot(bar.lay, bar.config, 2), nullptr);
}

TEST(Placement, DefaultIsBottomCentreOfThePrimaryScreen) {
    DockSettings dock;
    struct Case {
        int cx, cy;
        int32_t width;
        int x, y;
    };
    // Normally x is half the spare width, rounded down for an odd width, and y is 1080 - 58 - 60 =
    // 962. At height 90 the margin no longer fits (90 - 118 = -28), so the top stops at 0. At
    // height 40 the bar itself does not fit, and y is 40 - 58 = -18.
    const Case cases[] = {
        {1920, 1080, 184, 868, 962}, {1921, 1080, 184, 868, 962},
        {100, 100, 184, -84, 0},  // wider than the screen: its right edge on the screen's
        {1920, 90, 184, 868, 0},     {1920, 40, 184, 868, -18},  // lower than the bar: its bottom on the screen's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
        const IntPoint p = defaultDockPosition(c.cx, c.cy, c.width, dock);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(Placement, CentreThenFourCornersAreAsked) {
    DockSettings dock;
    dock.x = 10;
    dock.y = 20;
    std::vector<std::pair<int, int>> asked;
    // The callback rejects every point, so the search cannot stop early and all five are recorded;
    // only then is the place off screen.
    EXPECT_TRUE(isPositionOffScreen(dock, 185, [&](int x, int y) {
        asked.emplace_back(x, y);
        return false;
    }));
    // Corners are the last pixels inside the window, hence 10 + 185 - 1 = 194 and 20 + 58 - 1 =
    // 77. The centre uses whole-number halves: 10 + 92 and 20 + 29.
    const std::vector<std::pair<int, int>> expected = {{102, 49}, {10, 20}, {194, 20}, {10, 77}, {194, 77}};
    EXPECT_EQ(asked, expected);
}

// Sizes from a hand-edited file may be anything; the window asks for no more than the system
// can make, and its place stays within reach of the screen.
TEST(Placement, AbsurdSizesGiveAWindowTheSystemCanMake) {
    struct Case {
        const char* name;
        int32_t iconSize, iconGap, height, bottomMargin;
        int32_t width, windowHeight;
        int x, y;  // default place on a 1920 x 1080 screen
    };
    // Window width and height are capped at 16,384. One more icon pixel than 5,431 adds three to
    // the width, 16,386, which is cut to the cap. The place follows from the capped size: 1920 -
    // 16384 = -14464. Negative sizes give the minimum width and height 0, and a negative margin
    // does not push the bar below the screen's bottom.
    const Case cases[] = {
        {"defaults", 36, 20, 58, 60, 198, 58, 861, 962},
        // Three cells of 5,431 and two gaps, both paddings and both outsets: 16,383 wide.
        {"just below the ceiling", 5431, 20, 16383, 60, 16383, 16383, -14463, -15303},
        {"just above the ceiling", 5432, 20, 16385, 60, 16384, 16384, -14464, -15304},
        {"huge icons", INT32_MAX, 20, 58, 60, 16384, 58, -14464, 962},
        {"huge gap", 36, INT32_MAX, 58, 60, 16384, 58, -14464, 962},
        {"huge height", 36, 20, INT32_MAX, 60, 198, 16384, 861, -15304},
        {"everything huge", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 16384, 16384, -14464, -15304},
        {"negative sizes", INT32_MIN, 20, INT32_MIN, INT32_MIN, 50, 0, 935, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar bar(barConfig({3}));
        DockSettings& dock = bar.config.dock;
        dock.iconSize = c.iconSize;
        dock.iconGap = c.iconGap;
        dock.height = c.height;
        dock.bottomMargin = c.bottomMargin;
        bar.relayout();
        const int32_t width = dockWindowWidth(bar.lay);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(dockWindowHeight(dock), c.windowHeight);
        EXPECT_EQ(dock.height, c.height);  // the settings keep the file's value

        const IntPoint p = defaultDockPosition(1920, 1080, width, dock);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }

    // A stored place partly on the monitor is judged by the window's own height.
    DockSettings tall;
    tall.height = INT32_MAX;
    tall.x = 100;
    tall.y = 1000;
    auto onMonitor = [](int x, int y) { return x >= 0 && x < 1920 && y >= 0 && y < 1080; };
    EXPECT_FALSE(isPositionOffScreen(tall, 184, onMonitor));
    tall.y = -16383;  // its bottom row is the screen's top row
    EXPECT_FALSE(isPositionOffScreen(tall, 184, onMonitor));
    // The bottom row is now at -16384 + 16383 = -1, one pixel above the monitor, so none of the
    // five points is on it.
    tall.y = -16384;
    EXPECT_TRUE(isPositionOffScreen(tall, 184, onMonitor));
}

TEST(Placement, StoredPlaceTakenAsItIsStaysWithinReach) {
    const IntRect screen{-1920, 0, 1920, 1080};
    struct Case {
        IntPoint stored, expected;
    };
    // Each coordinate may lie up to 16,384 beyond the screen's edges. The third row sits exactly
    // on that limit and is unchanged; the extreme values are clamped to it.
    const Case cases[] = {
        {{100, 900}, {100, 900}},
        {{3000, -500}, {3000, -500}},  // a removed monitor's place is not this rule's business
        {{-1920 - 16384, 1080 + 16384}, {-1920 - 16384, 1080 + 16384}},
        {{INT32_MAX, INT32_MIN}, {1920 + 16384, -16384}},
        {{INT32_MIN, INT32_MAX}, {-1920 - 16384, 1080 + 16384}},
    };
    for (const Case& c : cases) {
        const IntPoint p = withinReach(c.stored, screen);
        EXPECT_EQ(p.x, c.expected.x) << c.stored.x;
        EXPECT_EQ(p.y, c.expected.y) << c.stored.y;
    }
}

TEST(Placement, MovingKeepsTheWindowInsideTheVirtualScreen) {
    const IntRect screen{-1920, 0, 1920, 1080};
    struct Case {
        IntRect proposed, expected;
    };
    // The rectangle is shifted, never shrunk: -2000 to -1800 moves right by 80 and stays 200 wide.
    // Each axis is corrected on its own, so the third row moves by 80 left and 28 up.
    const Case cases[] = {
        {{100, 100, 300, 158}, {100, 100, 300, 158}},
        {{-2000, 100, -1800, 158}, {-1920, 100, -1720, 158}},
        {{1800, 1050, 2000, 1108}, {1720, 1022, 1920, 1080}},
        {{0, -30, 200, 28}, {0, 0, 200, 58}},
    };
    for (const Case& c : cases) {
        const IntRect r = keepInside(c.proposed, screen);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

}  // namespace
