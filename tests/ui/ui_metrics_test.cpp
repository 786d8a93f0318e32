/*
 * Checks the DPI arithmetic as plain functions, then the life of the shared UI fonts against real
 * GDI handles and windows. The fonts belong to module-wide state read through uiMetrics(): uiScale
 * or refreshUiMetrics fills it, releaseUiFonts empties it, and holdUiFontsFor ties the current
 * fonts to a window. As the tests share that state, the lazy-build test releases the fonts before
 * it looks.
 */
#include "ui/ui_metrics.h"

#include <gtest/gtest.h>

#include <string>

#include "common/owned.h"

TEST(UiScaleRounding, MultiplyDivideToNearest) {
    struct Case {
        int32_t dpi;
        int32_t value;
        int32_t scaled;
    };
    // Scaling is value * dpi / 96, rounded to nearest with halves going up: 3 at 120 is 3.75 and
    // gives 4, 14 at 120 is 17.5 and gives 18, 5 at 144 is 7.5 and gives 8. Plain integer division
    // would give 3, 17 and 7.
    const Case cases[] = {{96, 14, 14}, {120, 3, 4}, {120, 14, 18}, {144, 14, 21}, {144, 5, 8}, {192, 12, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.dpi);
        EXPECT_EQ(scaleForDpi(c.value, c.dpi), c.scaled);
    }
    // A point is 1/72 inch, so 10 points at 96 DPI are 13.33 pixels, rounded to 13. The minus sign
    // makes GDI match the character height instead of the cell height.
    const std::pair<int32_t, int32_t> heights[] = {{96, -13}, {120, -17}, {144, -20}};
    for (auto [dpi, height] : heights) {
        SCOPED_TRACE(dpi);
        EXPECT_EQ(fontHeightForPoints(10, dpi), height);
    }
    EXPECT_EQ(fontHeightForPoints(9, 96), -12);  // the tooltip's 9 points
}

namespace {

LOGFONTW fontOf(HFONT font) {
    // Zeroed first, so a handle GetObjectW cannot read yields height 0 and an empty face name
    // instead of stack garbage.
    LOGFONTW lf{};
    GetObjectW(font, sizeof(lf), &lf);
    return lf;
}

}  // namespace

// Wine reports the system DPI of its prefix (96) for every window and monitor.
TEST(UiMetrics, BuildsThreeFontsLazilyAndReleasesThem) {
    releaseUiFonts();
    EXPECT_FALSE(uiMetrics().ready);
    EXPECT_EQ(uiMetrics().bodyFont, nullptr);

    EXPECT_EQ(uiScale(14), 14);  // builds the fonts for the primary monitor
    const UiMetrics& m = uiMetrics();
    ASSERT_TRUE(m.ready);
    EXPECT_EQ(m.dpi, 96);
    ASSERT_NE(m.bodyFont, nullptr);
    ASSERT_NE(m.headingFont, nullptr);
    ASSERT_NE(m.buttonFont, nullptr);
    // Body and button fonts have the same height and weight, so the handles are what tells them
    // apart.
    EXPECT_NE(m.bodyFont, m.buttonFont);

    const std::pair<HFONT, LONG> fonts[] = {{m.bodyFont, 400}, {m.headingFont, 600}, {m.buttonFont, 400}};
    for (auto [font, weight] : fonts) {
        const LOGFONTW lf = fontOf(font);
        EXPECT_EQ(lf.lfHeight, -13);
        EXPECT_EQ(lf.lfWeight, weight);
        EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
        EXPECT_EQ(std::wstring(lf.lfFaceName), L"Microsoft YaHei UI");
    }

    releaseUiFonts();
    EXPECT_FALSE(uiMetrics().ready);
    EXPECT_EQ(uiMetrics().headingFont, nullptr);
}

TEST(UiMetrics, RefreshTakesTheWindowDpi) {
    OwnedWindow window(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(window);
    refreshUiMetrics(window.get());
    EXPECT_EQ(uiMetrics().dpi, static_cast<int32_t>(GetDpiForWindow(window.get())));
    EXPECT_TRUE(uiMetrics().ready);

    // A handle that is gone no longer reads as DPI 0.
    HWND gone = window.get();
    window.reset();
    refreshUiMetrics(gone);
    // GetDpiForWindow returns 0 for a destroyed window; taken as it is, that would scale 14 to 0.
    EXPECT_EQ(uiMetrics().dpi, 96);
    EXPECT_EQ(uiScale(14), 14);
    releaseUiFonts();
}

TEST(UiFonts, AWindowKeepsItsFontsWhenTheModuleMovesOn) {
    OwnedWindow window(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(window);
    refreshUiMetrics(window.get());
    ASSERT_TRUE(holdUiFontsFor(window.get()));
    ASSERT_TRUE(holdUiFontsFor(window.get()));  // a second hold is the same hold
    const HFONT body = uiMetrics().bodyFont;
    const HFONT heading = uiMetrics().headingFont;

    // What opening and closing another dialog does to the module's fonts.
    refreshUiMetrics(nullptr);
    releaseUiFonts();
    refreshUiMetrics(nullptr);
    releaseUiFonts();

    EXPECT_EQ(std::wstring(fontOf(body).lfFaceName), L"Microsoft YaHei UI");
    EXPECT_EQ(fontOf(body).lfHeight, fontHeightForPoints(10, 96));
    EXPECT_EQ(fontOf(heading).lfWeight, FW_SEMIBOLD);

    // The last hold goes with the window, and the fonts with it.
    window.reset();
    // GetObjectType returns 0 once a handle names no GDI object, which shows the fonts were really
    // deleted.
    EXPECT_EQ(GetObjectType(body), 0u);
    EXPECT_EQ(GetObjectType(heading), 0u);
}
