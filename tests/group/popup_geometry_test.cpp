// The group popup's size, place, zone and rows.
#include "group/popup_geometry.h"

#include <gtest/gtest.h>

// Beside the type (the global namespace), where EXPECT_EQ looks for a printer.
static std::ostream& operator<<(std::ostream& out, const IntRect& r) {
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

TEST(GroupPopupGeometry, SizeAndPlaceInTheWorkArea) {
    // At 96 DPI the metrics are unscaled: width 220, rows of 26 with 4 between them, 4 of padding
    // and a gap of 8 to the icon.
    const PopupMetrics m = popupMetrics(96);
    const IntRect screen{0, 0, 1280, 1000};
    const IntRect shortScreen{0, 0, 1280, 200};
    struct Case {
        const char* name;
        size_t members;
        IntRect anchor, work, expected;
    };
    // With three members the panel is 94 high: above, its top is 900 - 8 - 94 = 798; below an icon
    // ending at 56 it starts at 56 + 8 = 64. At the right edge, centring would give 1265 - 110 =
    // 1155 and end at 1375, so the left edge moves to 1280 - 220 = 1060. Ten members need 304,
    // more than the 200 available, so the panel is cut to the work area's height.
    const Case cases[] = {
        // One member: 26 + 2 x 4 high, 8 above the icon, centred on it.
        {"one member above", 1, {600, 900, 636, 936}, screen, {508, 858, 728, 892}},
        {"three members above", 3, {600, 900, 636, 936}, screen, {508, 798, 728, 892}},
        {"no room above: below", 3, {600, 20, 636, 56}, screen, {508, 64, 728, 158}},
        {"right edge: right-aligned", 1, {1250, 900, 1280, 936}, screen, {1060, 858, 1280, 892}},
        {"left edge: held inside", 1, {0, 900, 30, 936}, screen, {0, 858, 220, 892}},
        // Six members (184 high) fit neither above nor below a bar on a 200-high work area:
        // the side with more room is chosen and the panel moved inside.
        {"neither way, more room above", 6, {600, 110, 636, 146}, shortScreen, {508, 0, 728, 184}},
        {"neither way, more room below", 6, {600, 40, 636, 76}, shortScreen, {508, 16, 728, 200}},
        {"taller than the work area", 10, {600, 110, 636, 146}, shortScreen, {508, 0, 728, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeGroupPopup(c.anchor, m.width, popupHeight(m, c.members), m.anchorGap, c.work), c.expected);
    }

    // Gaps lie only between rows: one row is 26 + 8 = 34, three are 3 x 26 + 2 x 4 + 8 = 94.
    EXPECT_EQ(popupHeight(m, 1), 34);
    EXPECT_EQ(popupHeight(m, 3), 94);
    const PopupMetrics large = popupMetrics(144);
    EXPECT_EQ(large.width, 330);
    EXPECT_EQ(popupHeight(large, 1), 39 + 2 * 6);
    // At 144 DPI each part is scaled by 1.5 before adding: rows of 39, two gaps of 6 and two
    // paddings of 6 give 141.
    EXPECT_EQ(popupHeight(large, 3), 3 * 39 + 2 * 6 + 2 * 6);
    EXPECT_EQ(large.bridge, 18);
}

TEST(GroupPopupGeometry, TheZoneBridgesTheGapToTheIcon) {
    const IntRect anchor{600, 900, 636, 936};
    const IntRect panel{508, 798, 728, 892};
    const IntRect zeroAnchor{600, 900, 600, 900};
    struct Case {
        const char* name;
        IntPoint point;
        // Null stands for no open panel; then the icon alone forms the zone.
        const IntRect* panel;
        const IntRect& anchor;
        bool inside;
    };
    // Edges count as inside, as the corner points show. The band reaches 12 to each side of the
    // icon, so x = 588 is in and 587 is out. It covers the gap but does not run alongside the icon
    // when the panel is above: (648, 920) is within 12 of the icon, yet outside.
    const Case cases[] = {
        {"on the panel", {510, 800}, &panel, anchor, true},
        {"on the panel's corner", {728, 892}, &panel, anchor, true},
        {"in the gap above the icon", {618, 896}, &panel, anchor, true},
        {"in the gap, 12 beside the icon", {588, 896}, &panel, anchor, true},
        {"in the gap, 13 beside the icon", {587, 896}, &panel, anchor, false},
        {"on the icon", {636, 936}, &panel, anchor, true},
        {"beside the icon", {648, 920}, &panel, anchor, false},
        {"no panel: the icon only", {618, 920}, nullptr, anchor, true},
        {"no panel: no band", {618, 896}, nullptr, anchor, false},
        {"an empty anchor has no band", {600, 896}, &panel, zeroAnchor, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isInPopupZone(c.point, c.panel, c.anchor, 12), c.inside);
    }
    // A panel below its icon: the band runs from the icon's top down to the panel's bottom.
    const IntRect below{508, 64, 728, 158};
    // 590 is left of the icon but within 12 of it, and 60 lies in the gap between 56 and 64, so
    // only the band can hold this point. At y = 10, above the icon's top of 20, the same x is
    // outside.
    EXPECT_TRUE(isInPopupZone({590, 60}, &below, IntRect{600, 20, 636, 56}, 12));
    EXPECT_FALSE(isInPopupZone({590, 10}, &below, IntRect{600, 20, 636, 56}, 12));
}

TEST(GroupPopupGeometry, RowsAndTheirHits) {
    // Row i covers y from 4 + 30i to 30 + 30i and x from 4 to width - 4, both ends included. For
    // row 2 that is 64 to 90. A miss gives -1, also for a place where a row would be if there were
    // more members.
    EXPECT_EQ(popupRowAt(4, 4, 220, 3), 0);
    EXPECT_EQ(popupRowAt(216, 30, 220, 3), 0);
    EXPECT_EQ(popupRowAt(216.5f, 10, 220, 3), -1);
    EXPECT_EQ(popupRowAt(3.5f, 10, 220, 3), -1);
    EXPECT_EQ(popupRowAt(100, 32, 220, 3), -1);  // between rows
    EXPECT_EQ(popupRowAt(100, 34, 220, 3), 1);
    EXPECT_EQ(popupRowAt(100, 90, 220, 3), 2);
    EXPECT_EQ(popupRowAt(100, 95, 220, 3), -1);
    EXPECT_EQ(popupRowAt(100, 64, 220, 2), -1);  // no third row

    // Row 1 starts at 34. The 16-high icon is centred in the 26-high row, so its top is 34 + 5 =
    // 39. The label starts 6 after the icon's right edge, 12 + 16 + 6 = 34, and ends with the row
    // at 220 - 4 = 216.
    const RectF icon = popupIconRect(1);
    EXPECT_FLOAT_EQ(icon.left, 12);
    EXPECT_FLOAT_EQ(icon.top, 39);
    EXPECT_FLOAT_EQ(icon.bottom, 55);
    const RectF label = popupLabelRect(1, 220);
    EXPECT_FLOAT_EQ(label.left, 34);
    EXPECT_FLOAT_EQ(label.right, 216);
    EXPECT_FLOAT_EQ(label.top, 34);
}
