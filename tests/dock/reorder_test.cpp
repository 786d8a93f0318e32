#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bar_fixture.h"
#include "dock/reorder.h"

namespace {

using Order = std::vector<std::vector<std::wstring>>;

Order orderOf(const DockConfig& config) {
    Order order;
    for (const Partition& p : config.partitions) {
        order.emplace_back();
        for (const DockItem& item : p.apps) order.back().push_back(item.id);
    }
    return order;
}

// Partitions of 3 and 2 items in a 352-pixel window: content left 9, first
// cells at 25 and 235, cells 56 apart; partition areas 0..198 and 210..352.
constexpr float kWidth = 352.0f;

TEST(Reorder, InsertionIndexFromThePointer) {
    Bar bar(barConfig({3, 2, 0}));
    struct Case {
        int partition;
        float x;
        int index;
    };
    const Case cases[] = {
        {0, -100.0f, 0}, {0, 25.0f, 0},  {0, 52.9f, 0},  {0, 53.0f, 1},  {0, 109.0f, 2},
        {0, 165.0f, 3},  {0, 900.0f, 3}, {1, 262.9f, 0}, {1, 263.0f, 1}, {2, 500.0f, 0},
    };
    // The third (empty) partition widens the bar; move the content back to the same place.
    const float width = kWidth + bar.lay.contentWidth - 334.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.partition << " @ " << c.x);
        EXPECT_EQ(dragInsertionIndex(bar.lay, bar.config, c.partition, c.x, width), c.index);
    }
}

// One drag step on a bar; checks the order, the record and the drag index.
void expectDrag(Bar& bar, int dragIndex, float x, float width, const Order& order, int newIndex) {
    for (size_t s = 0; s < bar.animator.records.size(); ++s) bar.animator.records[s].scale = 1.0f + 0.01f * s;
    const Order before = orderOf(bar.config);
    const float draggedScale = 1.0f + 0.01f * dragIndex;
    const bool moved = order != before;

    EXPECT_EQ(dragItemTo(bar.config, bar.lay, bar.animator, dragIndex, x, width), moved);
    EXPECT_EQ(orderOf(bar.config), order);
    EXPECT_EQ(dragIndex, newIndex);
    if (!moved) return;
    // The flat list and the slot tables were rebuilt, and the record went along.
    const DockItem* item = itemAtSlot(bar.lay, bar.config, dragIndex);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(bar.config.apps[dragIndex].id, item->id);
    EXPECT_FLOAT_EQ(bar.animator.records[dragIndex].scale, draggedScale);
}

TEST(Reorder, DragMovesTheItemItsRecordAndTheDragIndex) {
    const Order start = {{L"p0-0", L"p0-1", L"p0-2"}, {L"p1-0", L"p1-1"}};
    struct Case {
        const char* name;
        int dragIndex;
        float x;
        Order order;
        int newIndex;
    };
    const Case cases[] = {
        {"own cell", 0, 30.0f, start, 0},
        {"cell just after", 0, 108.9f, start, 0},
        {"one place right", 0, 109.0f, {{L"p0-1", L"p0-0", L"p0-2"}, {L"p1-0", L"p1-1"}}, 1},
        {"to the end of its partition", 0, 190.0f, {{L"p0-1", L"p0-2", L"p0-0"}, {L"p1-0", L"p1-1"}}, 2},
        {"one place left", 2, 108.9f, {{L"p0-0", L"p0-2", L"p0-1"}, {L"p1-0", L"p1-1"}}, 1},
        {"into the next partition", 0, 240.0f, {{L"p0-1", L"p0-2"}, {L"p0-0", L"p1-0", L"p1-1"}}, 2},
        {"back to the end of the first", 3, 190.0f, {{L"p0-0", L"p0-1", L"p0-2", L"p1-0"}, {L"p1-1"}}, 3},
        {"gap between partitions", 0, 204.0f, start, 0},
        {"left of every partition", 0, -1.0f, start, 0},
        {"no such slot", 9, 240.0f, start, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar bar(barConfig({3, 2}));
        expectDrag(bar, c.dragIndex, c.x, kWidth, c.order, c.newIndex);
    }
}

TEST(Reorder, IntoAnEmptyPartition) {
    // Partitions of 2 and 0 items in 240 pixels: the empty one's cell starts at 179.
    Bar bar(barConfig({2, 0}));
    expectDrag(bar, 0, 190.0f, 240.0f, {{L"p0-1"}, {L"p0-0"}}, 1);
}

TEST(Reorder, ItemWithoutAnIdStays) {
    DockConfig config = barConfig({3, 2});
    config.partitions[0].apps[0].id.clear();
    Bar bar(config);
    expectDrag(bar, 0, 240.0f, kWidth, {{L"", L"p0-1", L"p0-2"}, {L"p1-0", L"p1-1"}}, 0);
}

}  // namespace
