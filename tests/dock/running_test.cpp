// The running rule as a table, the dot's place and colours, and the dot in the
// pixels of a rendered bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bar_fixture.h"
#include "dock/render.h"
#include "dock/running.h"
#include "wic_canvas.h"

namespace {

// Passed to runningTarget as the program folder. Relative item paths resolve against it, so the
// table expects "tools\\tool.exe" to match C:\\Dock\\tools\\tool.exe, and "..\\tool.exe" to match
// C:\\tool.exe.
const std::wstring kFolder = L"C:\\Dock\\";

// Shortcuts and folders of a pretend file system.
TargetProbe pretendFiles() {
    // Both lookups are answered from literals, so the rule cases give the same result whatever
    // files exist on the machine that runs them.
    TargetProbe probe;
    // Only two links resolve. Any other one, Broken.lnk included, gives an empty target.
    probe.shortcutTarget = [](const std::wstring& link) -> std::wstring {
        if (samePath(link, L"C:\\Links\\Editor.lnk")) return L"C:\\Apps\\Editor\\editor.exe";
        if (samePath(link, L"C:\\Links\\Games.lnk")) return L"D:\\Games";
        return {};  // unreadable, or a shell location such as "This PC"
    };
    // The one folder, reached directly by the "folder" case and through Games.lnk by the "shortcut
    // to a folder" case. Both must come out as not running, even with a window whose image equals
    // the folder path.
    probe.isFolder = [](const std::wstring& path) { return samePath(path, L"D:\\Games"); };
    return probe;
}

// The type keeps DockItem's default; the group case changes it afterwards.
DockItem app(const std::wstring& path, bool useRelativePath = false) {
    DockItem item;
    item.path = path;
    item.useRelativePath = useRelativePath;
    return item;
}

// The two flags are visible and owned, in that order. Both are bool and set by position, so
// swapping the fields of ProgramWindow would still compile and quietly change what the cases test.
ProgramWindow shown(const std::wstring& image) {
    return ProgramWindow{true, false, image};
}

// One row of the rule: a single item, the windows open at that moment, and whether the item must
// count as running.
struct RuleCase {
    const char* name;
    DockItem item;
    std::vector<ProgramWindow> windows;
    bool running;
};

TEST(RunningRule, ItemsAgainstTheWindowsOnTheScreen) {
    // Has the same path as the window it is tested against, so nothing but its type can make the
    // result false.
    DockItem group = app(L"C:\\Apps\\tool.exe");
    group.type = ItemType::group;
    // Both rejected windows carry the matching image, so a false result can come only from the
    // owned or the visible flag.
    const ProgramWindow owned{true, true, L"C:\\Apps\\tool.exe"};
    const ProgramWindow invisible{false, false, L"C:\\Apps\\tool.exe"};
    const RuleCase cases[] = {
        {"same path", app(L"C:\\Apps\\tool.exe"), {shown(L"C:\\Apps\\tool.exe")}, true},
        {"letter case differs", app(L"c:\\apps\\TOOL.EXE"), {shown(L"C:\\Apps\\tool.exe")}, true},
        {"case beyond A to Z", app(L"C:\\Apps\\\u00dcber.exe"), {shown(L"C:\\apps\\\u00fcber.exe")}, true},
        {"forward slashes and dots", app(L"C:/Apps/./old/../tool.exe"), {shown(L"C:\\Apps\\tool.exe")}, true},
        {"relative to the program folder", app(L"tools\\tool.exe"), {shown(L"C:\\Dock\\tools\\tool.exe")}, true},
        {"relative flag", app(L"..\\tool.exe", true), {shown(L"C:\\tool.exe")}, true},
        {"another program", app(L"C:\\Apps\\tool.exe"), {shown(L"C:\\Apps\\tool2.exe")}, false},
        {"one of several windows",
         app(L"C:\\Apps\\tool.exe"),
         {invisible, shown(L"C:\\Other\\x.exe"), shown(L"C:\\Apps\\tool.exe")},
         true},
        {"owned window ignored", app(L"C:\\Apps\\tool.exe"), {owned}, false},
        {"invisible window ignored", app(L"C:\\Apps\\tool.exe"), {invisible}, false},
        {"no window", app(L"C:\\Apps\\tool.exe"), {}, false},
        {"shortcut through its target", app(L"C:\\Links\\Editor.lnk"), {shown(L"C:\\Apps\\Editor\\EDITOR.exe")}, true},
        {"shortcut is not its own program", app(L"C:\\Links\\Editor.lnk"), {shown(L"C:\\Links\\Editor.lnk")}, false},
        {"unreadable shortcut", app(L"C:\\Links\\Broken.lnk"), {shown(L"C:\\Links\\Broken.lnk")}, false},
        {"shortcut to a folder", app(L"C:\\Links\\Games.lnk"), {shown(L"D:\\Games")}, false},
        {"folder", app(L"D:\\Games"), {shown(L"D:\\Games")}, false},
        {"web address", app(L"https://example.com/tool.exe"), {shown(L"https://example.com/tool.exe")}, false},
        {"shell location", app(L"shell:MyComputerFolder"), {shown(L"shell:MyComputerFolder")}, false},
        {"group", group, {shown(L"C:\\Apps\\tool.exe")}, false},
        {"empty path", app(L""), {shown(L"")}, false},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule runs in two steps: the item is first resolved to a target path, through the
        // probe for links and folders, and then that target is compared with the windows. The
        // table checks the outcome of both together.
        const std::wstring target = runningTarget(c.item, kFolder, pretendFiles());
        const std::vector<uint8_t> flags = runningFlags({target}, c.windows);
        // Stops before flags[0] is read from an empty result. A failure here ends the whole test,
        // so the remaining rows are not run.
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_EQ(flags[0] != 0, c.running);
    }
}

TEST(RunningRule, TargetsAreMatchedEachOnItsOwn) {
    // The first and last targets are the same program in different letter case, and a single
    // window must mark both: a match is not used up. The empty target gets 0 but keeps its slot,
    // so flag i still belongs to target i.
    const std::vector<std::wstring> targets = {L"C:\\A\\a.exe", L"", L"C:\\B\\b.exe", L"c:\\a\\A.EXE"};
    const std::vector<uint8_t> flags = runningFlags(targets, {shown(L"C:\\A\\a.exe")});
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 0, 1}));
}

TEST(RunningDot, SitsBelowTheIconInsideTheBarAndGrowsWithIt) {
    struct Case {
        int iconSize;
        float height;
    };
    // The free space under the icon is half of height minus size: 11 for 36 in 58, 14 for 72 in
    // 100, 24 for 72 in 120, 21 for 16 in 58, and only 1 for 36 in 38. The last of these is the
    // tight case, where the dot must still end inside the bar.
    for (const Case& c : {Case{36, 58.0f}, Case{72, 100.0f}, Case{72, 120.0f}, Case{36, 38.0f}, Case{16, 58.0f}}) {
        SCOPED_TRACE(c.iconSize);
        const float size = static_cast<float>(c.iconSize);
        // The icon is centred vertically: size 36 in a bar of 58 spans 11 to 47, and the dot's
        // centre is then expected at x = 118.
        const RectF cell{100.0f, (c.height - size) * 0.5f, 100.0f + size, (c.height + size) * 0.5f};
        const RunningDot dot = runningDot(cell, c.height, c.iconSize);
        EXPECT_FLOAT_EQ(dot.cx, 100.0f + size * 0.5f);
        EXPECT_GE(dot.radius, 1.5f);
        EXPECT_LE(dot.cy + dot.radius, c.height);
        // Clear of the icon hovered to 1.2 times its size, where the bar has room.
        const float hoveredBottom = cell.bottom + size * 0.1f;
        // Growing to 1.2 times about the centre adds a tenth of the size at the bottom: 47 + 3.6 =
        // 50.6 for 36 in 58, which leaves 7.4 for the dot. In the bar of 38 the hovered icon ends
        // at 40.6, past the bar, so the check is skipped there.
        if (c.height - hoveredBottom >= 2.0f * dot.radius + 3.0f) {
            EXPECT_GT(dot.cy - dot.radius, hoveredBottom);
        }
        const RectF bounds = runningDotBounds(dot);
        // The bounds must reach at least one unit past the radius. The redraw test below compares
        // the repainted area with these bounds, so bounds that hug the dot would weaken it too.
        EXPECT_LE(bounds.left, dot.cx - dot.radius - 1.0f);
        EXPECT_GE(bounds.bottom, dot.cy + dot.radius + 1.0f);
    }
    // Only the radii are compared, so the large cell need not be centred in its bar.
    const RectF small{0, 11, 36, 47};
    const RectF large{0, 0, 72, 72};
    EXPECT_GT(runningDot(large, 100.0f, 72).radius, runningDot(small, 58.0f, 36).radius);
}

TEST(RunningDot, ColoursStandOutAgainstTheBackground) {
    struct Case {
        const char* name;
        RgbaColor background;
        bool darkFill;
    };
    // The translucent rows expect the same answer as their opaque partners: white at 0.3 alpha
    // still takes a dark fill, black at 0.3 a light one.
    const Case cases[] = {
        {"opaque white", {1.0f, 1.0f, 1.0f, 1.0f}, true},
        {"default translucent white", {1.0f, 1.0f, 1.0f, 0.3f}, true},
        {"opaque black", {0.0f, 0.0f, 0.0f, 1.0f}, false},
        {"translucent black", {0.0f, 0.0f, 0.0f, 0.3f}, false},
        {"opaque blue", {0.0f, 0.0f, 1.0f, 1.0f}, false},
        {"opaque yellow", {1.0f, 1.0f, 0.0f, 1.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunningDotColors colors = runningDotColors(c.background);
        // The sum of three channels runs from 0 to 3, so 1.5 separates dark from light. Fill and
        // ring must fall on opposite sides, which keeps one of them visible on whatever lies
        // behind the bar.
        const float fill = colors.fill.r + colors.fill.g + colors.fill.b;
        const float ring = colors.ring.r + colors.ring.g + colors.ring.b;
        EXPECT_EQ(fill < 1.5f, c.darkFill);
        EXPECT_EQ(ring < 1.5f, !c.darkFill);
        EXPECT_FLOAT_EQ(colors.fill.a, 1.0f);
    }
}

// A bar of three items drawn with the given slots running; the pixel at each dot's centre.
std::vector<Pixel> dotCentres(const RgbaColor& background, const std::vector<uint8_t>& running, bool setting) {
    // The redraw test at the end composes its three-item bar at the same 201 by 58.
    constexpr uint32_t kWidth = 201;
    constexpr uint32_t kHeight = 58;
    WicCanvas canvas(kWidth, kHeight);
    // ASSERT macros cannot be used in a function that returns a value, so the code carries on
    // after a failure; draw then returns E_POINTER without painting.
    EXPECT_TRUE(canvas.ok());
    Bar bar(barConfig({3}));
    bar.config.style.backgroundColor = background;
    bar.config.dock.showRunningIndicator = setting;
    const std::wstring groupFolder = L"C:\\dock\\resources\\icons\\groups\\";
    // The flags go in by pointer, so the vector must outlive the frame.
    DockFrame frame{bar.config, bar.lay, bar.animator, false, 0, nullptr, groupFolder, &running};
    EXPECT_HRESULT_SUCCEEDED(
        canvas.draw([&](ID2D1RenderTarget& target) { drawDock(target, canvas.brushes(), frame); }));
    std::vector<Pixel> centres;
    for (int s = 0; s < 3; ++s) {
        // The sample point comes from runningDot, not from fixed coordinates, so it follows a
        // change of the geometry. The casts cut off the fraction and pick the pixel that holds the
        // centre.
        const RectF cell = itemRect(bar.lay, bar.config.dock, s, kWidth, kHeight);
        const RunningDot dot = runningDot(cell, kHeight, bar.config.dock.iconSize);
        centres.push_back(canvas.at(static_cast<uint32_t>(dot.cx), static_cast<uint32_t>(dot.cy)));
    }
    return centres;
}

TEST(RunningDot, DrawnUnderRunningItemsOnly) {
    struct Case {
        const char* name;
        RgbaColor background;
        Pixel dot;
    };
    const Case cases[] = {
        {"light bar, dark dot", {1.0f, 1.0f, 1.0f, 1.0f}, premultiplied(0.08f, 0.08f, 0.1f, 1.0f)},
        {"dark bar, white dot", {0.1f, 0.1f, 0.2f, 1.0f}, premultiplied(1.0f, 1.0f, 1.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both backgrounds are opaque, so a slot without a dot must show exactly this colour.
        const Pixel bar = premultiplied(c.background.r, c.background.g, c.background.b, c.background.a);
        // The idle slot sits between two running ones, which shows that flags are applied by
        // index.
        const std::vector<Pixel> on = dotCentres(c.background, {1, 0, 1}, true);
        EXPECT_TRUE(closeTo(on[0], c.dot, 3)) << describe(on[0]);
        EXPECT_TRUE(closeTo(on[1], bar)) << describe(on[1]);
        EXPECT_TRUE(closeTo(on[2], c.dot, 3)) << describe(on[2]);

        // With the setting off, the flags must have no effect.
        for (const Pixel& p : dotCentres(c.background, {1, 1, 1}, false)) EXPECT_TRUE(closeTo(p, bar)) << describe(p);
        // A list shorter than the number of items must read as nothing running.
        for (const Pixel& p : dotCentres(c.background, {}, true)) EXPECT_TRUE(closeTo(p, bar)) << describe(p);
    }
}

TEST(RunningDot, ComingOrGoingRedrawsTheDotAlone) {
    Bar bar(barConfig({3}));
    const std::wstring groupFolder = L"C:\\dock\\resources\\icons\\groups\\";
    // The frame points at the by-value parameter, which lives until composeBar has returned. The
    // bar is captured by reference, so the change of setting further down reaches later calls.
    auto pictureWith = [&](std::vector<uint8_t> running) {
        const DockFrame frame{bar.config, bar.lay, bar.animator, false, 0, nullptr, groupFolder, &running};
        return composeBar(frame, 201.0f, 58.0f);
    };
    const BarPicture none = pictureWith({0, 0, 0});
    const BarPicture one = pictureWith({0, 1, 0});
    // Taken from the picture in which slot 1 is running, and used for both directions: a vanishing
    // dot must clear the same area that an appearing one fills.
    const RectF dot = runningDotBounds(one.icons[1].dot);
    for (const FramePlan& plan : {planFrame(none, one), planFrame(one, none)}) {
        ASSERT_FALSE(plan.full);
        ASSERT_EQ(plan.areas.size(), 1u);
        const IntRect& area = plan.areas[0];
        EXPECT_LE(area.left, dot.left);
        EXPECT_GE(area.right, dot.right);
        EXPECT_LE(area.top, dot.top);
        EXPECT_GE(area.bottom, std::min(dot.bottom, 58.0f));  // clipped to the bar
        // The icon above is left alone.
        EXPECT_GT(area.top, static_cast<int>(one.icons[1].rect.top) + 20);
    }
    // With the indicator off, three running items must compose to the same picture as none running
    // with it on, so there is nothing to repaint.
    bar.config.dock.showRunningIndicator = false;
    EXPECT_TRUE(planFrame(none, pictureWith({1, 1, 1})).drawsNothing());
}

}  // namespace
