// Which entries a right click on the bar gets, by what lies under the point.
#include "dock/context_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "bar_fixture.h"

namespace {

// Used both to choose the points and to hit-test them; two different heights could make a point
// miss its cell.
constexpr float kHeight = 58.0f;

// Cells are numbered by slot along the whole bar, backgrounds by partition.
enum class Where { cell0, cell1, background0, background1, gapBetween };

struct Point {
    float x, y;
};

// Derives the point from the bar's own geometry rather than fixed pixels, so the cases survive a
// change of cell size or spacing. The gap needs a bar with at least two partitions.
Point pointAt(const Bar& bar, Where where) {
    const float width = static_cast<float>(dockWindowWidth(bar.lay));
    auto cellCentre = [&](int slot) {
        const RectF cell = itemRect(bar.lay, bar.config.dock, slot, width, kHeight);
        return Point{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    };
    // Left of the first cell, inside the rounded background.
    auto background = [&](int partition) {
        // Half the height keeps the point clear of the rounded corners, where 3 pixels from the
        // edge could fall outside the shape.
        return Point{partitionArea(bar.lay, partition, width, kHeight).left + 3.0f, kHeight / 2};
    };
    switch (where) {
        case Where::cell0:
            return cellCentre(0);
        case Where::cell1:
            return cellCentre(1);
        case Where::background0:
            return background(0);
        case Where::background1:
            return background(1);
        case Where::gapBetween:
            break;
    }
    // Only the gap case leaves the switch. Its point lies midway between the right edge of the
    // first partition and the left edge of the second.
    return Point{(partitionArea(bar.lay, 0, width, kHeight).right + partitionArea(bar.lay, 1, width, kHeight).left) / 2,
                 kHeight / 2};
}

// Separators stay in the list as command 0, so their positions are compared too.
std::vector<UINT> commandsOf(const std::vector<MenuEntry>& entries) {
    std::vector<UINT> commands;
    for (const MenuEntry& entry : entries) commands.push_back(entry.command);
    return commands;
}

}  // namespace

// Each case goes the whole way: lay out a bar, pick a point, resolve it to a target, and build the
// entries from that target. A wrong menu can therefore come from the hit test or from the choice
// of entries; the place and id checks before the last comparison tell which.
TEST(ContextMenu, EntriesFollowWhatLiesUnderThePoint) {
    // An app and a group in the first partition, one app in the second.
    DockConfig twoPartitions = barConfig({2, 1});
    // Slot 1 turns into a group by its type alone; it has no children and still gets the group
    // menu.
    twoPartitions.partitions[0].apps[1].type = ItemType::group;
    DockConfig onePartition = barConfig({1});
    DockConfig noId = barConfig({1, 1});
    // Without an id the partition is still hit as a partition, but its menu offers neither rename
    // nor merge.
    noId.partitions[1].id.clear();

    // The plain background menu, with 0 for each separator. The two lists below add to its
    // partition section: rename for a partition with an id, and merge as well when there is a
    // second partition.
    const std::vector<UINT> background{
        kCommandAddApp, kCommandAddGroup,    0,           kCommandAddPartition, 0, kCommandSettings, 0,
        kCommandAbout,  kCommandCheckUpdate, kCommandExit};
    const std::vector<UINT> withRename{kCommandAddApp,
                                       kCommandAddGroup,
                                       0,
                                       kCommandAddPartition,
                                       kCommandRenamePartition,
                                       0,
                                       kCommandSettings,
                                       0,
                                       kCommandAbout,
                                       kCommandCheckUpdate,
                                       kCommandExit};
    const std::vector<UINT> withMerge{kCommandAddApp,
                                      kCommandAddGroup,
                                      0,
                                      kCommandAddPartition,
                                      kCommandRenamePartition,
                                      kCommandMergePartition,
                                      0,
                                      kCommandSettings,
                                      0,
                                      kCommandAbout,
                                      kCommandCheckUpdate,
                                      kCommandExit};
    struct Case {
        const char* name;
        // A reference, so the configurations must outlive the table; they are locals declared
        // before it.
        const DockConfig& config;
        Where where;
        MenuPlace place;
        std::vector<UINT> commands;
        const wchar_t* partitionId;
        const wchar_t* itemId;
    };
    const Case cases[] = {
        {"an app", twoPartitions, Where::cell0, MenuPlace::app, {kCommandEditApp, kCommandDelete}, L"part0", L"p0-0"},
        {"a group",
         twoPartitions,
         Where::cell1,
         MenuPlace::group,
         {kCommandEditGroup, kCommandDelete},
         L"part0",
         L"p0-1"},
        {"the only partition", onePartition, Where::background0, MenuPlace::partition, withRename, L"part0", L""},
        {"the second of two partitions", twoPartitions, Where::background1, MenuPlace::partition, withMerge, L"part1",
         L""},
        {"a partition with an empty id", noId, Where::background1, MenuPlace::partition, background, L"", L""},
        {"the gap between partitions", twoPartitions, Where::gapBetween, MenuPlace::none, {}, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bar takes its own copy and lays it out at once, so no case sees the layout or animator
        // state of another.
        Bar bar(c.config);
        const Point p = pointAt(bar, c.where);
        const MenuTarget target = contextMenuTarget(bar.lay, bar.config, bar.animator, p.x, p.y,
                                                    static_cast<float>(dockWindowWidth(bar.lay)), kHeight, 0);
        EXPECT_EQ(target.place, c.place);
        EXPECT_EQ(target.item.id, c.itemId);
        // In the gap only the place, an empty item id and an empty menu are required; what the
        // partition field holds there is left open.
        if (c.place != MenuPlace::none) {
            EXPECT_EQ(target.partition.id, c.partitionId);
        }
        EXPECT_EQ(commandsOf(contextMenuEntries(target)), c.commands);
    }
}

TEST(ContextMenu, EntriesCarryTheirTexts) {
    MenuTarget target;
    target.place = MenuPlace::partition;
    target.partition.id = L"p";
    // The target is built by hand, with no layout behind it. A count of 2 together with a
    // non-empty id brings in both rename and merge, so the list shows the longest menu.
    target.partitionCount = 2;
    // A separator is command 0 with a null text, so code that reads the texts must expect null.
    const std::vector<MenuEntry> expected{{kCommandAddApp, L"添加 对象"},
                                          {kCommandAddGroup, L"添加 分组"},
                                          {0, nullptr},
                                          {kCommandAddPartition, L"新增分区"},
                                          {kCommandRenamePartition, L"重命名分区"},
                                          {kCommandMergePartition, L"删除分区(合并)"},
                                          {0, nullptr},
                                          {kCommandSettings, L"设置"},
                                          {0, nullptr},
                                          {kCommandAbout, L"关于"},
                                          {kCommandCheckUpdate, L"检查更新"},
                                          {kCommandExit, L"退出"}};
    EXPECT_EQ(contextMenuEntries(target), expected);
    // Only the place changes. The partition id and count stay set, yet no partition entries may
    // appear in an app's or a group's menu.
    target.place = MenuPlace::app;
    EXPECT_EQ(contextMenuEntries(target),
              (std::vector<MenuEntry>{{kCommandEditApp, L"编辑"}, {kCommandDelete, L"删除"}}));
    target.place = MenuPlace::group;
    EXPECT_EQ(contextMenuEntries(target),
              (std::vector<MenuEntry>{{kCommandEditGroup, L"编辑组"}, {kCommandDelete, L"删除"}}));
}
