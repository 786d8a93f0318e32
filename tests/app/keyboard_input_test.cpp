// The bar's keyboard on its own: key sequences and what the dock window is asked to do, with a
// stand-in for the group panel that opens, moves its row and closes as the actions say.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/keyboard_input.h"
#include "dock/layout.h"
#include "support/model_items.h"

namespace {

// Two partitions: a, b, c and the group g (two members) in the first, d in the second.
struct KeyBar {
    KeyBar() {
        config.partitions.push_back(Partition{
            L"p",
            L"A",
            {testApp(L"a"), testApp(L"b"), testApp(L"c"), testGroup(L"g", {testApp(L"m1"), testApp(L"m2")})}});
        config.partitions.push_back(Partition{L"q", L"B", {testApp(L"d")}});
        normalize(config);
        layout(config, lay);
        animator.resize(lay.slotPartition.size());
    }
    BarState state() {
        BarState bar{config, lay, animator, 600.0f, 60.0f, 1000, panelOpen};
        bar.panelRow = panelRow;
        bar.panelRows = panelOpen ? 2 : 0;
        return bar;
    }
    // What the dock window does with the panel's part of the actions.
    void follow(const PointerActions& a) {
        if (a.closePanel) {
            panelOpen = false;
            panelRow = -1;
        }
        if (a.openPanel) {
            panelOpen = true;
            panelRow = a.panelByKeyboard ? 0 : -1;
        }
        if (a.panelRow) panelRow = *a.panelRow;
        if (a.launchRow) {
            launchedRow = *a.launchRow;
            panelOpen = false;
            panelRow = -1;
        }
    }
    std::wstring order() const {
        std::wstring text;
        for (const Partition& p : config.partitions) text += (text.empty() ? L"" : L"|") + itemIds(p.apps);
        return text;
    }

    DockConfig config;
    Layout lay;
    IconAnimator animator;
    bool panelOpen = false;
    int panelRow = -1;
    std::optional<int> launchedRow;
};

BarKey plain(uint32_t vk) {
    return BarKey{vk, false, false};
}
BarKey shifted(uint32_t vk) {
    return BarKey{vk, true, false};
}
BarKey withAlt(uint32_t vk) {
    return BarKey{vk, false, true};
}

struct KeyCase {
    const char* name;
    std::vector<BarKey> keys;
    int focused = 0;                                // at the end
    std::optional<int> launch = std::nullopt;       // asked by the last key
    std::optional<int> openPanel = std::nullopt;    // asked by the last key
    std::optional<int> menuFor = std::nullopt;      // asked by the last key
    std::optional<int> launchedRow = std::nullopt;  // a panel row started on the way
    bool panelOpen = false;                         // at the end
    int panelRow = -1;                              // at the end
    bool endKeyboard = false;                       // asked by the last key
    const wchar_t* order = L"a,b,c,g|d";
    const wchar_t* committed = nullptr;  // the item whose place the last key saves
};

const KeyCase kKeyCases[] = {
    {.name = "Right twice and Enter start the third item",
     .keys = {plain(VK_RIGHT), plain(VK_RIGHT), plain(VK_RETURN)},
     .focused = 2,
     .launch = 2},
    {.name = "Space starts as Enter does", .keys = {plain(VK_SPACE)}, .focused = 0, .launch = 0},
    {.name = "Left stops at the first item", .keys = {plain(VK_LEFT), plain(VK_LEFT)}, .focused = 0},
    {.name = "Right crosses into the next partition and stops at the last item",
     .keys = {plain(VK_RIGHT), plain(VK_RIGHT), plain(VK_RIGHT), plain(VK_RIGHT), plain(VK_RIGHT), plain(VK_RIGHT)},
     .focused = 4},
    {.name = "End reaches the end of the bar", .keys = {plain(VK_END)}, .focused = 4},
    {.name = "Home after End", .keys = {plain(VK_END), plain(VK_HOME)}, .focused = 0},
    {.name = "Enter on a group opens its panel with the first row focused",
     .keys = {plain(VK_END), plain(VK_LEFT), plain(VK_RETURN)},
     .focused = 3,
     .openPanel = 3,
     .panelOpen = true,
     .panelRow = 0},
    {.name = "Down moves through the rows and stops at the last",
     .keys = {plain(VK_END), plain(VK_LEFT), plain(VK_RETURN), plain(VK_DOWN), plain(VK_DOWN)},
     .focused = 3,
     .panelOpen = true,
     .panelRow = 1},
    {.name = "Up goes back to the first row",
     .keys = {plain(VK_END), plain(VK_LEFT), plain(VK_RETURN), plain(VK_DOWN), plain(VK_UP), plain(VK_UP)},
     .focused = 3,
     .panelOpen = true,
     .panelRow = 0},
    {.name = "Enter in the panel starts the row and the panel closes",
     .keys = {plain(VK_END), plain(VK_LEFT), plain(VK_RETURN), plain(VK_DOWN), plain(VK_RETURN)},
     .focused = 3,
     .launchedRow = 1},
    {.name = "Esc closes the panel and keeps the keyboard on the group",
     .keys = {plain(VK_END), plain(VK_LEFT), plain(VK_RETURN), plain(VK_ESCAPE)},
     .focused = 3},
    {.name = "Right leaves the panel along the bar",
     .keys = {plain(VK_END), plain(VK_LEFT), plain(VK_RETURN), plain(VK_RIGHT)},
     .focused = 4},
    {.name = "Esc on the bar ends keyboard use",
     .keys = {plain(VK_RIGHT), plain(VK_ESCAPE)},
     .focused = 1,
     .endKeyboard = true},
    {.name = "the Menu key opens the focused item's menu",
     .keys = {plain(VK_RIGHT), plain(VK_APPS)},
     .focused = 1,
     .menuFor = 1},
    {.name = "Shift+F10 opens it too", .keys = {plain(VK_RIGHT), shifted(VK_F10)}, .focused = 1, .menuFor = 1},
    {.name = "F10 alone opens nothing", .keys = {plain(VK_F10)}, .focused = 0},
    {.name = "Alt+Right moves the item one place and the focus goes with it",
     .keys = {withAlt(VK_RIGHT)},
     .focused = 1,
     .order = L"b,a,c,g|d",
     .committed = L"a"},
    {.name = "Alt+Left from the start of a partition goes to the end of the one before",
     .keys = {plain(VK_END), withAlt(VK_LEFT)},
     .focused = 4,
     .order = L"a,b,c,g,d|",
     .committed = L"d"},
    {.name = "Alt+Left at the start of the bar moves nothing", .keys = {withAlt(VK_LEFT)}, .focused = 0},
    {.name = "other keys do nothing", .keys = {plain('A'), plain(VK_TAB), plain(VK_DOWN)}, .focused = 0},
};

}  // namespace

TEST(KeyboardInput, KeySequences) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        KeyBar bar;
        KeyboardInput input;
        PointerActions last = input.start(bar.state(), -1);
        EXPECT_EQ(last.focus, 0);
        for (const BarKey& key : c.keys) {
            last = input.key(bar.state(), key, -1);
            bar.follow(last);
        }
        EXPECT_EQ(input.focused(), c.focused);
        EXPECT_EQ(last.launch, c.launch);
        EXPECT_EQ(last.openPanel, c.openPanel);
        EXPECT_EQ(last.menuFor, c.menuFor);
        EXPECT_EQ(bar.launchedRow, c.launchedRow);
        EXPECT_EQ(bar.panelOpen, c.panelOpen);
        EXPECT_EQ(bar.panelRow, c.panelRow);
        EXPECT_EQ(last.endKeyboard, c.endKeyboard);
        EXPECT_EQ(bar.order(), c.order);
        if (c.committed) {
            ASSERT_TRUE(last.commitOrder.has_value());
            EXPECT_EQ(last.commitOrder->itemId, c.committed);
            EXPECT_TRUE(last.reordered);
        } else {
            EXPECT_FALSE(last.commitOrder.has_value());
        }
        // Only the focused icon grows for the keyboard.
        for (int s = 0; s < slotCount(bar.lay); ++s)
            EXPECT_EQ(bar.animator.records[static_cast<size_t>(s)].focused, s == c.focused) << "slot " << s;
    }
}

TEST(KeyboardInput, TheSavedPlaceNamesTheNeighbours) {
    KeyBar bar;
    KeyboardInput input;
    input.start(bar.state(), 1);
    const PointerActions a = input.key(bar.state(), withAlt(VK_RIGHT), -1);
    ASSERT_TRUE(a.commitOrder.has_value());
    EXPECT_EQ(a.commitOrder->partitionId, L"p");
    EXPECT_EQ(a.commitOrder->afterId, L"c");
    EXPECT_EQ(a.commitOrder->beforeId, L"g");
    EXPECT_EQ(a.commitOrder->index, 2);
    EXPECT_TRUE(a.runningMoved);
}

TEST(KeyboardInput, StartsOnThePointersItemLabelsItAndEndsWithNothingLeft) {
    KeyBar bar;
    KeyboardInput input;
    // A bar with the keyboard but no keyboard use yet: a letter starts nothing, an arrow does.
    EXPECT_FALSE(input.key(bar.state(), plain('A'), 2).focus.has_value());
    EXPECT_FALSE(input.active());
    PointerActions a = input.key(bar.state(), plain(VK_RIGHT), 2);
    EXPECT_EQ(a.focus, 2);
    EXPECT_EQ(a.labelFor, 2);
    EXPECT_EQ(input.focused(), 2);
    EXPECT_EQ(bar.animator.records[2].targetScale, bar.animator.hoverScale);

    // The group shows its panel, not a label.
    a = input.key(bar.state(), plain(VK_RIGHT), -1);
    EXPECT_TRUE(a.hideLabel);
    EXPECT_FALSE(a.labelFor.has_value());

    // The pointer's hover and the keyboard's focus each keep the icon grown.
    bar.animator.setHover(3, true);
    a = input.end(bar.state());
    EXPECT_TRUE(a.hideLabel);
    EXPECT_FALSE(input.active());
    EXPECT_EQ(input.focused(), -1);
    EXPECT_EQ(bar.animator.records[3].targetScale, bar.animator.hoverScale);
    bar.animator.setHover(3, false);
    EXPECT_EQ(bar.animator.records[3].targetScale, 1.0f);
    EXPECT_FALSE(input.end(bar.state()).animate);  // a second end is nothing
}

TEST(KeyboardInput, TheFocusFollowsItsItemThroughARead) {
    KeyBar bar;
    KeyboardInput input;
    input.start(bar.state(), 2);  // c
    // A hand edit put two items first and removed b.
    std::vector<DockItem>& apps = bar.config.partitions[0].apps;
    apps.erase(apps.begin() + 1);
    apps.insert(apps.begin(), {testApp(L"n1"), testApp(L"n2")});
    normalize(bar.config);
    layout(bar.config, bar.lay);
    bar.animator.resize(bar.lay.slotPartition.size());
    PointerActions a = input.itemsChanged(bar.state());
    EXPECT_EQ(a.focus, 3);
    EXPECT_EQ(itemAtSlot(bar.lay, bar.config, input.focused())->id, L"c");

    // Its item gone, the focus keeps the place, within the bar.
    bar.config.partitions.resize(1);
    bar.config.partitions[0].apps.resize(2);
    normalize(bar.config);
    layout(bar.config, bar.lay);
    bar.animator.resize(bar.lay.slotPartition.size());
    a = input.itemsChanged(bar.state());
    EXPECT_EQ(input.focused(), 1);
    for (size_t s = 0; s < bar.animator.records.size(); ++s)
        EXPECT_EQ(bar.animator.records[s].focused, static_cast<int>(s) == 1);
}
