/*
 * Draws the bar into a canvas in memory and compares single pixels with colours worked out
 * beforehand. A test builds a bar from a configuration, sets the style or animation values it
 * needs, draws, and samples points inside, on and just outside the expected shape. The icon tests
 * feed bitmaps through a lookup function that records what was asked for. The last test uses a
 * real window's target instead and follows it through creation, resizing, release and renewal.
 * Canvas pixels are premultiplied, so expected colours are converted before they are compared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bar_fixture.h"
#include "common/owned.h"
#include "dock/icon_cache.h"
#include "dock/icons.h"
#include "dock/render.h"
#include "support/test_icons.h"
#include "support/test_support.h"
#include "wic_canvas.h"

namespace {

constexpr uint32_t kBarHeight = 58;
const Pixel kClear{};
const RgbaColor kNoColor{0.0f, 0.0f, 0.0f, 0.0f};
const wchar_t kGroupFolder[] = L"C:\\dock\\resources\\icons\\groups\\";

// Builds a new frame on each call, so a style changed between two calls reaches the second, while
// the brushes stay those of the canvas. Without a lookup function an app is drawn as its
// placeholder square. Check the result before reading pixels, since they mean nothing after a
// failed draw.
HRESULT drawBar(WicCanvas& canvas, Bar& bar, bool altDown = false, IconLookupFunction icons = nullptr) {
    const DockFrame frame{bar.config, bar.lay, bar.animator, altDown, 0, std::move(icons), kGroupFolder};
    return canvas.draw([&](ID2D1RenderTarget& target) { drawDock(target, canvas.brushes(), frame); });
}

// Uses EXPECT and not ASSERT, so one wrong pixel does not hide the others of the same test.
void expectPixel(const WicCanvas& canvas, uint32_t x, uint32_t y, const Pixel& expected) {
    const Pixel actual = canvas.at(x, y);
    EXPECT_TRUE(closeTo(actual, expected))
        << "pixel " << x << "," << y << " is " << describe(actual) << ", expected " << describe(expected);
}

// Style colours are straight and canvas pixels premultiplied: 0.2, 0.4, 0.6 at alpha 0.5 becomes
// 0.1, 0.2, 0.3 at alpha 0.5.
Pixel premultipliedOf(const RgbaColor& c) {
    return premultiplied(c.r, c.g, c.b, c.a);
}

// A premultiplied pixel drawn over another.
Pixel over(const Pixel& top, const Pixel& below) {
    // The sum stays within 255 because a premultiplied channel is not greater than its alpha. Red
    // 46 at alpha 46 over red 26 gives 46 + 26 * 209 / 255 = 67.
    auto channel = [&](uint8_t t, uint8_t b) { return static_cast<uint8_t>(t + b * (255 - top.a) / 255); };
    return Pixel{channel(top.b, below.b), channel(top.g, below.g), channel(top.r, below.r), channel(top.a, below.a)};
}

TEST(Render, PartitionBackgroundIsSnappedAndRounded) {
    // Three items in 201 pixels: the area runs from 1.5 to 199.5 and is drawn from 2 to 200.
    WicCanvas canvas(201, kBarHeight);
    ASSERT_TRUE(canvas.ok());
    Bar bar(barConfig({3}));
    bar.config.style.backgroundColor = RgbaColor{0.2f, 0.4f, 0.6f, 0.5f};
    ASSERT_HRESULT_SUCCEEDED(drawBar(canvas, bar));
    const Pixel fill = premultipliedOf(bar.config.style.backgroundColor);
    // Both halves round up, so the filled columns are 2 to 199. Their neighbours 1 and 200 must be
    // fully clear; without snapping the edge columns would be half covered.
    expectPixel(canvas, 1, 29, kClear);
    expectPixel(canvas, 2, 29, fill);
    expectPixel(canvas, 199, 29, fill);
    expectPixel(canvas, 200, 29, kClear);
    expectPixel(canvas, 100, 0, fill);
    expectPixel(canvas, 100, 57, fill);
    // Corner radius 8: the corner pixels stay clear, the straight edge starts 8 in.
    expectPixel(canvas, 2, 0, kClear);
    expectPixel(canvas, 199, 57, kClear);
    expectPixel(canvas, 12, 0, fill);
}

TEST(Render, BorderOnlyWithAPositiveWidth) {
    struct Case {
        float borderWidth;
        Pixel outside, edge;
    };
    const RgbaColor background{0.2f, 0.4f, 0.6f, 0.5f};
    const Pixel red = premultiplied(1.0f, 0.0f, 0.0f, 1.0f);
    // A stroke of 2 around x = 2 covers columns 1 and 2. With width 0 nothing is stroked, so
    // column 1 stays clear and column 2 shows the plain background. The red is opaque, so no
    // background mixes into the expected value.
    const Case cases[] = {{0.0f, kClear, premultipliedOf(background)}, {2.0f, red, red}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.borderWidth);
        WicCanvas canvas(201, kBarHeight);
        ASSERT_TRUE(canvas.ok());
        Bar bar(barConfig({3}));
        bar.config.style.backgroundColor = background;
        bar.config.style.borderColor = RgbaColor{1.0f, 0.0f, 0.0f, 1.0f};
        bar.config.style.borderWidth = c.borderWidth;
        ASSERT_HRESULT_SUCCEEDED(drawBar(canvas, bar));
        // The stroke is centred on the snapped edge at x = 2.
        expectPixel(canvas, 1, 29, c.outside);
        expectPixel(canvas, 2, 29, c.edge);
        // Row 5 is well inside the stroke along the top, so the fill must look the same with and
        // without a border.
        expectPixel(canvas, 100, 5, premultipliedOf(background));
    }
}

TEST(Render, BrushesMadeOnceTakeTheLiveStyleInEveryFrame) {
    // Partitions of one and no item in 185 pixels, drawn twice with the same brushes.
    WicCanvas canvas(185, kBarHeight);
    ASSERT_TRUE(canvas.ok());
    Bar bar(barConfig({1, 0}));
    bar.config.style.backgroundColor = RgbaColor{0.2f, 0.4f, 0.6f, 0.5f};
    bar.config.style.borderColor = RgbaColor{1.0f, 0.0f, 0.0f, 1.0f};
    bar.config.style.borderWidth = 2.0f;
    ASSERT_HRESULT_SUCCEEDED(drawBar(canvas, bar));
    // Kept to compare addresses after the second frame: the same address means the brush was
    // reused and only its colour changed.
    ID2D1SolidColorBrush* const fill = canvas.brushes().fill.Get();
    expectPixel(canvas, 5, 29, premultipliedOf(bar.config.style.backgroundColor));
    expectPixel(canvas, 0, 29, premultiplied(1.0f, 0.0f, 0.0f, 1.0f));
    // The empty partition's outline at 123 lies over its background.
    expectPixel(canvas, 123, 29,
                over(premultiplied(1.0f, 0.0f, 0.0f, 0.18f), premultipliedOf(bar.config.style.backgroundColor)));

    // The new style changes colour and alpha of both background and border, so a value left in a
    // brush from the first frame would show.
    bar.config.style.backgroundColor = RgbaColor{0.0f, 1.0f, 0.0f, 1.0f};
    bar.config.style.borderColor = RgbaColor{0.0f, 0.0f, 1.0f, 0.1f};
    ASSERT_HRESULT_SUCCEEDED(drawBar(canvas, bar));
    EXPECT_EQ(canvas.brushes().fill.Get(), fill);
    expectPixel(canvas, 5, 29, premultiplied(0.0f, 1.0f, 0.0f, 1.0f));
    // Column 0 lies outside the background. Blue at 0.1 over a clear pixel therefore also shows
    // that the first frame's opaque red was wiped.
    expectPixel(canvas, 0, 29, over(premultiplied(0.0f, 0.0f, 1.0f, 0.1f), Pixel{}));
    // The border's alpha of 0.1 is below the outline's limit of 0.18, so here the outline takes it
    // unchanged.
    expectPixel(canvas, 123, 29, over(premultiplied(0.0f, 0.0f, 1.0f, 0.1f), premultiplied(0.0f, 1.0f, 0.0f, 1.0f)));
}

TEST(Render, EmptyPartitionOutlineIsFaint) {
    struct Case {
        float borderAlpha, outlineAlpha;
    };
    // The outline follows the border's alpha up to 0.18: 0.1 stays as it is, while 0.4 and 1.0 are
    // both held at the limit.
    const Case cases[] = {{0.1f, 0.1f}, {0.4f, 0.18f}, {1.0f, 0.18f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.borderAlpha);
        // Partitions of one and no item in 185 pixels: the empty one's cell starts at 123.5.
        WicCanvas canvas(185, kBarHeight);
        ASSERT_TRUE(canvas.ok());
        Bar bar(barConfig({1, 0}));
        bar.config.style.backgroundColor = kNoColor;
        bar.config.style.borderColor = RgbaColor{1.0f, 0.0f, 0.0f, c.borderAlpha};
        // The outline does not depend on the border's width and must appear even when the border
        // itself is not drawn.
        bar.config.style.borderWidth = 0.0f;
        ASSERT_HRESULT_SUCCEEDED(drawBar(canvas, bar));
        const Pixel outline = premultiplied(1.0f, 0.0f, 0.0f, c.outlineAlpha);
        // The cell runs from 123.5 to 159.5, so a one-pixel line centred on its sides fills
        // columns 123 and 159 exactly. Column 141 in the middle stays clear because the cell is
        // outlined, not filled.
        expectPixel(canvas, 123, 29, outline);
        expectPixel(canvas, 159, 29, outline);
        expectPixel(canvas, 141, 29, kClear);
        // 0.18 of 255 is 45.9, so 46 is the greatest alpha allowed. This bound holds without the
        // tolerance of the colour comparison.
        EXPECT_LE(canvas.at(123, 29).a, 46);
        // The partition with an item has no outline beside its cell.
        expectPixel(canvas, 24, 29, kClear);
    }
}

TEST(Render, NoPartitionsFillTheWholeWindow) {
    WicCanvas canvas(50, kBarHeight);
    ASSERT_TRUE(canvas.ok());
    // There is no partition to carry a background, so the window itself gets the fill and the
    // border. Its corners are rounded too, which is why pixel 0, 0 is expected clear.
    Bar bar(DockConfig{});
    bar.config.style.backgroundColor = RgbaColor{0.2f, 0.4f, 0.6f, 0.5f};
    bar.config.style.borderColor = RgbaColor{1.0f, 0.0f, 0.0f, 1.0f};
    bar.config.style.borderWidth = 2.0f;
    ASSERT_HRESULT_SUCCEEDED(drawBar(canvas, bar));
    expectPixel(canvas, 25, 29, premultipliedOf(bar.config.style.backgroundColor));
    expectPixel(canvas, 0, 29, premultiplied(1.0f, 0.0f, 0.0f, 1.0f));
    expectPixel(canvas, 49, 29, premultiplied(1.0f, 0.0f, 0.0f, 1.0f));
    expectPixel(canvas, 0, 0, kClear);
}

TEST(Render, AppWithoutIconIsATranslucentSquareAtItsAnimatedRect) {
    const Pixel square = premultiplied(1.0f, 1.0f, 1.0f, 0.5f);
    // Each colour belongs to one probe. Column 9 is reached only by the scaled square, row 6 lies
    // above the resting cell that starts at 11, and row 45 is covered down to 50 without Alt but
    // not when the square ends at 41.
    struct Case {
        bool altDown;
        Pixel scaledOut, raisedTop, cellBottom;
    };
    // Scale 1.5 and a bounce of 6 up: drawn from 7 to 61 and from -4 to 50;
    // with Alt the scale is 1: 16 to 52 and 5 to 41.
    const Case cases[] = {{false, square, square, square}, {true, kClear, square, kClear}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.altDown);
        WicCanvas canvas(68, kBarHeight);
        ASSERT_TRUE(canvas.ok());
        Bar bar(barConfig({1}));
        bar.config.style.backgroundColor = kNoColor;
        // The record is set directly and no animation step runs, so the rect follows from these
        // two values. A side of 36 * 1.5 = 54 around the centre 34, 29 gives 7 to 61 across and 2
        // to 56 down, and the bounce lifts the latter to -4 to 50.
        bar.animator.records[0].scale = 1.5f;
        bar.animator.records[0].bounceOffset = -6.0f;
        ASSERT_HRESULT_SUCCEEDED(drawBar(canvas, bar, c.altDown));
        expectPixel(canvas, 34, 25, square);
        expectPixel(canvas, 9, 25, c.scaledOut);
        expectPixel(canvas, 34, 6, c.raisedTop);
        expectPixel(canvas, 34, 45, c.cellBottom);
        // Without the bounce the scaled square would end at 56 and cover this row.
        expectPixel(canvas, 34, 55, kClear);
    }
}

TEST(Render, TheKeyboardsItemWearsARingJustOutsideItsIcon) {
    const Pixel square = premultiplied(1.0f, 1.0f, 1.0f, 0.5f);
    // With -1 no item has the keyboard, so the same four points must then show no ring.
    for (const int focused : {-1, 0}) {
        SCOPED_TRACE(focused);
        WicCanvas canvas(68, kBarHeight);
        ASSERT_TRUE(canvas.ok());
        Bar bar(barConfig({1}));
        bar.config.style.backgroundColor = kNoColor;
        // Built here because drawBar has no parameter for the focused item.
        const DockFrame frame{bar.config, bar.lay, bar.animator, false, 0, nullptr, kGroupFolder, nullptr, focused};
        ASSERT_HRESULT_SUCCEEDED(
            canvas.draw([&](ID2D1RenderTarget& target) { drawDock(target, canvas.brushes(), frame); }));
        // The icon from 16 to 52 and 11 to 47; the ring three pixels out, two wide.
        expectPixel(canvas, 34, 29, square);
        // The ring's middle line lies 3 pixels outside the icon: 16 - 3 = 13, 52 + 3 = 55, 11 - 3
        // = 8 and 47 + 3 = 50. Only alpha is tested, so the ring may take another colour as long
        // as it stays nearly opaque.
        for (const auto& [x, y] : {std::pair{13u, 29u}, std::pair{55u, 29u}, std::pair{34u, 8u}, std::pair{34u, 50u}}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(canvas.at(x, y).a > 200, focused == 0) << describe(canvas.at(x, y));
        }
        expectPixel(canvas, 10, 29, kClear);  // nothing further out
    }
}

struct Sample {
    uint32_t x, y;
    Pixel color;
};

// Characteristic points of each built-in shape drawn into (0.5, 0.5, 100.5, 100.5).
std::vector<Sample> shapeSamples(const std::wstring& shape) {
    // The argument is a shape from the test's table and not a group's name, so it is compared
    // exactly; whatever is neither folder nor tools gets the gear's samples.
    if (shape == L"folder") {
        const Pixel fill = premultiplied(0.95f, 0.8f, 0.4f, 0.95f);
        const Pixel line = premultiplied(0.8f, 0.65f, 0.3f, 1.0f);
        return {{50, 70, fill}, {30, 28, fill},   {8, 70, line},    {92, 70, line}, {70, 40, line},
                {30, 18, line}, {70, 28, kClear}, {50, 97, kClear}, {4, 4, kClear}};
    }
    if (shape == L"tools") {
        const Pixel handle = premultiplied(0.85f, 0.85f, 0.95f, 1.0f);
        const Pixel bar = premultiplied(0.95f, 0.8f, 0.4f, 1.0f);
        const Pixel jaw = premultiplied(0.95f, 0.65f, 0.25f, 1.0f);
        return {{50, 80, handle}, {50, 30, handle}, {25, 50, bar},    {50, 50, bar},
                {70, 40, jaw},    {59, 50, jaw},    {30, 30, kClear}, {90, 90, kClear}};
    }
    const Pixel body = premultiplied(0.85f, 0.9f, 1.0f, 0.95f);
    const Pixel tooth = premultiplied(0.7f, 0.8f, 1.0f, 1.0f);
    const Pixel ring = premultiplied(0.15f, 0.2f, 0.35f, 1.0f);
    const Pixel hub = premultiplied(0.95f, 0.97f, 1.0f, 1.0f);
    return {{50, 50, hub},   {65, 50, ring},  {72, 72, body},  {50, 10, tooth}, {10, 50, tooth},
            {90, 50, tooth}, {50, 90, tooth}, {50, 4, kClear}, {5, 5, kClear}};
}

TEST(Render, BuiltinGroupIconsByName) {
    // Names match as a whole and regardless of case. Others, such as the empty name or one with a
    // letter too many, fall back to the gear.
    const std::map<std::wstring, std::wstring> names = {
        {L"folder", L"folder"}, {L"Folder", L"folder"}, {L"FOLDER", L"folder"}, {L"tools", L"tools"},
        {L"TOOLS", L"tools"},   {L"", L"gear"},         {L"gear", L"gear"},     {L"folders", L"gear"},
    };
    for (const auto& [name, shape] : names) {
        SCOPED_TRACE(narrow(L"'" + name + L"' -> " + shape));
        WicCanvas canvas(101, 101);
        ASSERT_TRUE(canvas.ok());
        // The rect starts at 0.5 and is 100 wide, so n percent of the shape falls on the centre of
        // pixel n: the point 50, 70 lies at 50.5, 70.5. Clearing first gives the points outside
        // the shape a known value.
        ASSERT_HRESULT_SUCCEEDED(canvas.draw([&](ID2D1RenderTarget& target) {
            target.Clear(D2D1::ColorF(0, 0, 0, 0));
            drawBuiltinGroupIcon(target, canvas.brush(), name, D2D1::RectF(0.5f, 0.5f, 100.5f, 100.5f));
        }));
        for (const Sample& s : shapeSamples(shape)) expectPixel(canvas, s.x, s.y, s.color);
    }
}

// Solid PNGs made at start and decoded into bitmaps of the canvas's target;
// an item's text finds one through `files`.
class RenderIcons : public testing::Test {
protected:
    // A failed ASSERT in SetUp makes the test body be skipped, so no test draws with bitmaps that
    // were not made.
    void SetUp() override {
        ASSERT_TRUE(canvas.ok());
        // Pixel's fields run blue, green, red, alpha, so 0, 0, 255, 255 is opaque red.
        for (const auto& [name, colour] : std::map<std::wstring, Pixel>{
                 {L"red.png", {0, 0, 255, 255}}, {L"blue.png", {255, 0, 0, 255}}, {L"tools.png", {0, 255, 0, 255}}}) {
            ASSERT_TRUE(writeSolidPng(dir.path(name), 54, 54, colour));
            // A Direct2D bitmap belongs to the target that made it, so these can be drawn on this
            // canvas but not on an unrelated target.
            ASSERT_HRESULT_SUCCEEDED(
                loadImageFileBitmap(dir.path(name), &canvas.target(), 54, 54, bitmaps[dir.path(name)].GetAddressOf()));
        }
    }

    // The returned function reads the fixture's sets at the time of each call, so a test can
    // change them between two frames. A text that is loading wins over a known file, and one found
    // in neither gets an empty answer, which stands for failure. The bitmaps stay owned by the
    // fixture; callers get bare pointers.
    IconLookupFunction lookup() {
        return [this](const std::wstring& text) {
            requested.push_back(text);
            if (loading.count(text)) return IconLookup{IconState::loading, nullptr};
            auto known = files.find(text);
            if (known == files.end()) return IconLookup{};
            return IconLookup{IconState::ready, bitmaps.at(known->second).Get()};
        };
    }

    TempFolder dir;
    // Must stay declared before the bitmaps: members are destroyed in reverse order, so the
    // bitmaps are released before the canvas whose target made them.
    WicCanvas canvas{348, kBarHeight};
    std::map<std::wstring, ComPtr<ID2D1Bitmap>> bitmaps;  // PNG -> bitmap
    std::map<std::wstring, std::wstring> files;           // text the item carries -> PNG
    std::set<std::wstring> loading;                       // texts still being decoded
    std::vector<std::wstring> requested;
};

TEST_F(RenderIcons, EachItemDrawsItsBitmapOrItsFallback) {
    // Six one-item cells in one partition: cells 56 apart from 16, each 36 wide.
    DockConfig config = barConfig({6});
    auto& items = config.partitions[0].apps;
    items[0].icon = L"red.png";   // app icon with a bitmap: its path is not needed
    items[1].icon = L"gone.png";  // app icon without one: the path's bitmap
    items[1].path = L"blue.exe";
    items[2].type = ItemType::group;  // group icon file
    items[2].path.clear();
    items[2].icon = L"blue.png";
    items[3].type = ItemType::group;  // group by its built-in name: the groups folder first
    items[3].path.clear();
    items[3].builtinIcon = L"tools";
    items[4].type = ItemType::group;  // no file: the built-in folder
    items[4].path.clear();
    items[4].builtinIcon = L"Folder";
    // The path from barConfig, app0-5.exe, is still there and is asked for, but no file answers to
    // it.
    items[5].icon = L"";  // nothing at all: the placeholder
    files = {{L"red.png", dir.path(L"red.png")},
             {L"blue.exe", dir.path(L"blue.png")},
             {L"blue.png", dir.path(L"blue.png")},
             {std::wstring(kGroupFolder) + L"tools.png", dir.path(L"tools.png")}};
    Bar bar(config);
    bar.config.style.backgroundColor = kNoColor;
    ASSERT_HRESULT_SUCCEEDED(drawBar(canvas, bar, false, lookup()));

    const std::vector<std::wstring> expected = {L"red.png",
                                                L"gone.png",
                                                L"blue.exe",
                                                L"blue.png",
                                                std::wstring(kGroupFolder) + L"tools.png",
                                                std::wstring(kGroupFolder) + L"Folder.png",
                                                L"app0-5.exe"};
    // The order counts as well. An app turns to its path only after its icon failed, as with
    // gone.png and then blue.exe, while item 0 stops at red.png. A group's name goes into the file
    // name with its case kept, and an empty icon text is not asked for.
    EXPECT_EQ(requested, expected);

    const Pixel red = premultiplied(1, 0, 0, 1);
    const Pixel blue = premultiplied(0, 0, 1, 1);
    const Pixel green = premultiplied(0, 1, 0, 1);
    const uint32_t cellLeft[] = {16, 72, 128, 184, 240, 296};
    const Pixel centres[] = {
        red, blue, blue, green, premultiplied(0.95f, 0.8f, 0.4f, 0.95f), premultiplied(1, 1, 1, 0.5f)};
    for (int s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        // Inside the cell, by its edges, and just outside it.
        expectPixel(canvas, cellLeft[s] + 17, 38, centres[s]);
        // The first four cells hold bitmaps, which reach into the corners of the cell. The
        // built-in folder leaves its corners clear, so these probes would not fit it.
        if (s < 4) {
            expectPixel(canvas, cellLeft[s] + 1, 12, centres[s]);
            expectPixel(canvas, cellLeft[s] + 34, 45, centres[s]);
        }
        expectPixel(canvas, cellLeft[s] - 2, 29, kClear);
        expectPixel(canvas, cellLeft[s] + 17, 9, kClear);
    }
}

TEST_F(RenderIcons, WhileAnIconLoadsTheCellShowsWhatAFailureWould) {
    // An app whose own icon loads does not fall back to its path yet; a group
    // shows its built-in shape until its file is there.
    DockConfig config = barConfig({2});
    auto& items = config.partitions[0].apps;
    items[0].icon = L"red.png";
    items[0].path = L"blue.exe";
    items[1].type = ItemType::group;
    items[1].path.clear();
    items[1].builtinIcon = L"tools";
    const std::wstring toolsFile = std::wstring(kGroupFolder) + L"tools.png";
    files = {
        {L"red.png", dir.path(L"red.png")}, {L"blue.exe", dir.path(L"blue.png")}, {toolsFile, dir.path(L"tools.png")}};
    // Files for both texts are known too, but the lookup tests loading first, so the first frame
    // gets no bitmap for either.
    loading = {L"red.png", toolsFile};
    Bar bar(config);
    bar.config.style.backgroundColor = kNoColor;
    ASSERT_HRESULT_SUCCEEDED(drawBar(canvas, bar, false, lookup()));
    // The path blue.exe must not be asked for although its bitmap is ready; otherwise the cell
    // would flash blue before turning red.
    EXPECT_EQ(requested, (std::vector<std::wstring>{L"red.png", toolsFile}));
    // 124 pixels of content centred in 348: the cells start at 128 and 184.
    expectPixel(canvas, 146, 38, premultiplied(1, 1, 1, 0.5f));
    expectPixel(canvas, 197, 29, premultiplied(0.95f, 0.8f, 0.4f, 1.0f));  // the tools' bar

    // Now the same lookup answers with bitmaps, and the next frame must pick them up with no other
    // change to the bar.
    loading.clear();
    requested.clear();
    ASSERT_HRESULT_SUCCEEDED(drawBar(canvas, bar, false, lookup()));
    expectPixel(canvas, 146, 38, premultiplied(1, 0, 0, 1));
    expectPixel(canvas, 197, 29, premultiplied(0, 1, 0, 1));
}

TEST_F(RenderIcons, WindowTargetIsMadeOnceFittedAndReleasedOnALostDevice) {
    // A popup without a border has a client area as large as the window, so 68 by 58 is also the
    // size expected of the target.
    OwnedWindow window(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 68, 58, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window);
    RenderResources res;
    ASSERT_HRESULT_SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, res.window.factory.GetAddressOf()));
    ASSERT_HRESULT_SUCCEEDED(createDockTarget(res, window.get()));
    ASSERT_TRUE(res.window.target);
    ASSERT_TRUE(res.brushes.shared);
    // Kept only to compare addresses later; this pointer holds no reference of its own.
    ID2D1HwndRenderTarget* first = res.window.target.Get();
    float dpiX = 0, dpiY = 0;
    // At 96 DPI one Direct2D unit is one pixel, so a layout measured in pixels is drawn unscaled.
    res.window.target->GetDpi(&dpiX, &dpiY);
    EXPECT_EQ(dpiX, 96.0f);
    EXPECT_EQ(dpiY, 96.0f);
    EXPECT_EQ(res.window.target->GetPixelSize().width, 68u);
    EXPECT_EQ(prepareWindowTarget(res.window, window.get(), 96.0f), TargetState::kept);
    EXPECT_EQ(res.window.target.Get(), first);

    // A wider window: the same target, fitted, and its pixels undefined.
    SetWindowPos(window.get(), nullptr, 0, 0, 124, 58, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(prepareWindowTarget(res.window, window.get(), 96.0f), TargetState::resized);
    EXPECT_EQ(res.window.target->GetPixelSize().width, 124u);
    EXPECT_EQ(res.window.target.Get(), first);

    TestIconSource source;
    source.add(L"a", 0, 0, 255);
    IconCache cache(source.decoder());
    // This first request starts the decoding and its answer is ignored; the bitmap is made later,
    // when the bar is drawn.
    iconBitmap(cache, L"a", res.window.target.Get(), 54);
    // Waits until an icon has arrived and none is still loading. After ten seconds the test fails
    // instead of hanging.
    ASSERT_TRUE(
        waitUntil([&] { return awaitIcons(cache, 100).any() && !iconsLoading(cache); }, std::chrono::seconds(10)));
    Bar bar(barConfig({1}));
    // Answers with the one test icon whatever text the item carries, and takes the target from res
    // at the time of the call.
    IconLookupFunction icons = [&](const std::wstring&) {
        return iconBitmap(cache, L"a", res.window.target.Get(), 54);
    };
    const DockFrame frame{bar.config, bar.lay, bar.animator, false, 0, icons, kGroupFolder};
    // Direct2D holds drawing errors back until EndDraw, so that call's result tells whether the
    // whole frame succeeded.
    res.window.target->BeginDraw();
    drawDock(*res.window.target.Get(), res.brushes, frame);
    EXPECT_HRESULT_SUCCEEDED(res.window.target->EndDraw());
    EXPECT_TRUE(cache.entries.at(L"a").bitmap);

    EXPECT_FALSE(isDeviceLost(S_OK));
    EXPECT_TRUE(isDeviceLost(D2DERR_RECREATE_TARGET));
    // Drops what is tied to the device: the icon's bitmap, the brushes and the target. The factory
    // does not depend on the device and stays, so the next target can be made from it.
    releaseDeviceResources(res, cache);
    EXPECT_FALSE(cache.entries.at(L"a").bitmap);
    EXPECT_FALSE(res.brushes.shared);
    EXPECT_FALSE(res.window.target);
    EXPECT_TRUE(res.window.factory);
    EXPECT_HRESULT_SUCCEEDED(createDockTarget(res, window.get()));
    EXPECT_TRUE(res.brushes.shared);
    // The kept pixels make the bitmap again on the new target: no decode.
    EXPECT_NE(iconBitmap(cache, L"a", res.window.target.Get(), 54).bitmap, nullptr);
    // A single decode has served both targets, since releasing the device's resources left the
    // cache's decoded pixels in place.
    EXPECT_EQ(source.calls(L"a"), 1);
}

}  // namespace
