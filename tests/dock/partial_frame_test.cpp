// Frames that redraw only what changed: which areas a frame plans, and a
// scripted run of hover, bounce, Alt, icon arrival, running-dot, keyboard-focus and drag frames
// whose partial drawing leaves exactly the pixels of whole frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bar_fixture.h"
#include "dock/render.h"
#include "dock/reorder.h"
#include "wic_canvas.h"

namespace {

constexpr float kWidth = 400.0f;
constexpr float kHeight = 58.0f;

IconPicture iconAt(float left, ID2D1Bitmap* bitmap = nullptr) {
    return IconPicture{RectF{left, 11.0f, left + 36.0f, 47.0f},
                       ItemIcon{bitmap, bitmap ? IconFallback::none : IconFallback::placeholder}};
}

BarPicture picture(std::vector<IconPicture> icons) {
    BarPicture p;
    p.width = kWidth;
    p.height = kHeight;
    p.backgrounds = {RectF{9.0f, 0.0f, 200.0f, 58.0f}, RectF{230.0f, 0.0f, 391.0f, 58.0f}};
    p.icons = std::move(icons);
    return p;
}

bool sameArea(const IntRect& a, const IntRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(FramePlan, OnlyTheMovedIconsOldAndNewPixels) {
    const BarPicture before = picture({iconAt(25.0f), iconAt(81.0f), iconAt(300.0f)});
    EXPECT_TRUE(planFrame(before, before).drawsNothing());

    // The middle icon grows about its centre: one area over both rectangles,
    // with two pixels for the antialiased edges.
    BarPicture grown = before;
    grown.icons[1].rect = RectF{77.4f, 7.4f, 120.6f, 50.6f};
    FramePlan plan = planFrame(before, grown);
    ASSERT_FALSE(plan.full);
    ASSERT_EQ(plan.areas.size(), 1u);
    EXPECT_TRUE(sameArea(plan.areas[0], IntRect{75, 5, 123, 53}));

    // Two far-apart icons give two areas; one raised above the window is clipped to it.
    BarPicture two = grown;
    two.icons[2].rect.top -= 12.0f;
    two.icons[2].rect.bottom -= 12.0f;
    plan = planFrame(before, two);
    ASSERT_EQ(plan.areas.size(), 2u);
    EXPECT_TRUE(sameArea(plan.areas[1], IntRect{298, 0, 338, 49}));

    // A new bitmap in the same place redraws that cell.
    WicCanvas canvas(8, 8);
    ASSERT_TRUE(canvas.ok());
    ComPtr<ID2D1Bitmap> decoded;
    ASSERT_HRESULT_SUCCEEDED(bitmapFromPixels(canvas.target(), IconPixels{1, 1, {0, 0, 0, 255}}, &decoded));
    BarPicture arrived = before;
    arrived.icons[0].icon = ItemIcon{decoded, IconFallback::none};
    plan = planFrame(before, arrived);
    ASSERT_EQ(plan.areas.size(), 1u);
    EXPECT_TRUE(sameArea(plan.areas[0], IntRect{23, 9, 63, 49}));
}

TEST(FramePlan, AnythingButIconsDrawsTheWholeBar) {
    const BarPicture before = picture({iconAt(25.0f), iconAt(81.0f)});
    struct Case {
        const char* name;
        void (*change)(BarPicture&);
    };
    const Case cases[] = {
        {"wider window", [](BarPicture& p) { p.width += 56.0f; }},
        {"partition moved", [](BarPicture& p) { p.backgrounds[1].left += 56.0f; }},
        {"partition emptied",
         [](BarPicture& p) {
             p.outlines.push_back(RectF{246, 11, 282, 47});
         }},
        {"an item more", [](BarPicture& p) { p.icons.push_back(iconAt(137.0f)); }},
        {"no partitions", [](BarPicture& p) { p.wholeWindow = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarPicture after = before;
        c.change(after);
        EXPECT_TRUE(planFrame(before, after).full);
    }
}

// A 54-pixel picture with a soft round edge and colours that change across it,
// so that any difference in scaling or edges shows.
IconPixels patterned(uint8_t hue) {
    IconPixels p{54, 54, {}};
    for (uint32_t y = 0; y < 54; ++y) {
        for (uint32_t x = 0; x < 54; ++x) {
            const float d = std::hypot(static_cast<float>(x) - 26.5f, static_cast<float>(y) - 26.5f);
            const float alpha = std::clamp(25.0f - d, 0.0f, 1.0f);
            auto channel = [alpha](int v) { return static_cast<uint8_t>(std::lround((v & 255) * alpha)); };
            p.bgra.insert(p.bgra.end(),
                          {channel(hue), channel(static_cast<int>(x) * 4), channel(255 - static_cast<int>(y) * 4),
                           static_cast<uint8_t>(std::lround(alpha * 255.0f))});
        }
    }
    return p;
}

// One canvas with its own bitmaps for the texts of the bar.
struct Screen {
    Screen(uint32_t width, const std::map<std::wstring, IconPixels>& icons) : canvas(width, 58) {
        for (const auto& [text, pixels] : icons)
            bitmapFromPixels(canvas.target(), pixels, bitmaps[text].GetAddressOf());
    }
    IconLookupFunction lookup(const std::set<std::wstring>& loading) {
        return [this, &loading](const std::wstring& text) {
            if (loading.count(text)) return IconLookup{IconState::loading, nullptr};
            const auto found = bitmaps.find(text);
            return found == bitmaps.end() ? IconLookup{} : IconLookup{IconState::ready, found->second.Get()};
        };
    }
    WicCanvas canvas;
    std::map<std::wstring, ComPtr<ID2D1Bitmap>> bitmaps;
};

TEST(PartialFrames, AScriptedSequenceEqualsWholeFramesPixelForPixel) {
    // Two partitions: three apps, then an app and two groups (a built-in gear
    // and one with an icon file); one app never has an icon.
    DockConfig config = barConfig({3, 3});
    auto& right = config.partitions[1].apps;
    right[1].type = ItemType::group;
    right[1].path.clear();
    right[1].children.push_back(config.partitions[0].apps[0]);
    right[2].type = ItemType::group;
    right[2].path.clear();
    right[2].icon = L"group.png";
    config.style.backgroundColor = RgbaColor{0.2f, 0.3f, 0.5f, 0.6f};
    config.style.borderColor = RgbaColor{1.0f, 1.0f, 1.0f, 0.7f};
    config.style.borderWidth = 1.5f;
    Bar bar(config);

    const std::map<std::wstring, IconPixels> icons = {{L"app0-0.exe", patterned(30)},
                                                      {L"app0-1.exe", patterned(90)},
                                                      {L"app1-0.exe", patterned(150)},
                                                      {L"group.png", patterned(210)}};
    const uint32_t width = static_cast<uint32_t>(dockWindowWidth(bar.lay));
    Screen whole(width, icons);
    Screen partial(width, icons);
    ASSERT_TRUE(whole.canvas.ok());
    ASSERT_TRUE(partial.canvas.ok());
    std::set<std::wstring> loading = {L"app1-0.exe"};  // arrives at frame 50
    const std::wstring groupFolder = L"C:\\dock\\resources\\icons\\groups\\";

    std::vector<uint8_t> running(6, 0);
    std::optional<BarPicture> last;
    int partialFrames = 0;
    int skippedFrames = 0;
    double drawnArea = 0.0;
    bool alt = false;
    int focused = -1;  // the keyboard's item, ringed
    uint32_t now = 1000;
    auto hover = [&](int from, int to) {
        bar.animator.setHover(from, false);
        bar.animator.setHover(to, true);
    };
    for (int f = 0; f < 120; ++f) {
        SCOPED_TRACE(f);
        if (f == 0) hover(-1, 0);
        if (f == 30) hover(0, 1);
        if (f == 40) bar.animator.startBounce(1, now);
        if (f == 45) bar.animator.startBounce(4, now);  // the gear group
        if (f == 50) loading.clear();
        if (f == 60) alt = true;
        if (f == 70) alt = false;
        int dragIndex = 0;
        if (f == 75) {  // within the partition: the first app goes last
            ASSERT_TRUE(dragItemTo(bar.config, bar.lay, bar.animator, dragIndex, 9.0f + 16.0f + 56.0f * 2.5f + 18.0f,
                                   static_cast<float>(width)));
        }
        if (f == 90) {  // across: into the second partition
            dragIndex = 2;
            ASSERT_TRUE(dragItemTo(bar.config, bar.lay, bar.animator, dragIndex, static_cast<float>(width) - 20.0f,
                                   static_cast<float>(width)));
        }
        if (f == 95) hover(1, 5);
        // The keyboard's focus comes, moves into the next partition and goes.
        auto focus = [&](int to) {
            bar.animator.setFocus(focused, false);
            bar.animator.setFocus(to, true);
            focused = to;
        };
        if (f == 10) focus(2);
        if (f == 25) focus(3);
        if (f == 110) focus(-1);
        // Running dots come and go, one under the hovered and bouncing icon.
        if (f == 20) running[1] = 1;
        if (f == 35) running[0] = 1;
        if (f == 55) running[1] = 0;
        if (f == 100) running[5] = 1;
        bar.animator.step(0.008f, now);

        const DockFrame wholeFrame{bar.config,  bar.lay,  bar.animator, alt, now, whole.lookup(loading),
                                   groupFolder, &running, focused};
        ASSERT_HRESULT_SUCCEEDED(
            whole.canvas.draw([&](ID2D1RenderTarget& t) { drawDock(t, whole.canvas.brushes(), wholeFrame); }));

        const DockFrame partFrame{bar.config,  bar.lay,  bar.animator, alt, now, partial.lookup(loading),
                                  groupFolder, &running, focused};
        const D2D1_SIZE_F size = partial.canvas.target().GetSize();
        BarPicture next = composeBar(partFrame, size.width, size.height);
        const FramePlan plan = last ? planFrame(*last, next) : FramePlan{};
        if (plan.drawsNothing()) {
            ++skippedFrames;
        } else {
            if (!plan.full) ++partialFrames;
            for (const IntRect& a : plan.areas) drawnArea += (a.right - a.left) * (a.bottom - a.top);
            ASSERT_HRESULT_SUCCEEDED(partial.canvas.draw([&](ID2D1RenderTarget& t) {
                drawBarPicture(t, partial.canvas.brushes(), bar.config.style, next, plan);
            }));
        }
        last = std::move(next);

        const std::vector<uint8_t> expected = whole.canvas.pixels();
        const std::vector<uint8_t> actual = partial.canvas.pixels();
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(actual.size(), expected.size());
        size_t differing = 0;
        size_t first = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (actual[i] == expected[i]) continue;
            if (differing++ == 0) first = i / 4;
        }
        ASSERT_EQ(differing, 0u) << "first at " << first % width << "," << first / width;
        now += 8;
    }
    // The partial path did the work: most frames drew a small part of the bar.
    EXPECT_GT(partialFrames, 80);
    EXPECT_GT(skippedFrames, 0);
    EXPECT_LT(drawnArea / partialFrames, 0.25 * width * 58);
}

}  // namespace
