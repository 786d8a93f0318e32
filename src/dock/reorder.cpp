/*
 * Turns a pointer position or a direction into a partition and an insertion index, then changes
 * the live configuration through one shared move. That move edits the configuration, lays out
 * again and hands the animation record to the item's new slot, in that order, because the new slot
 * is known only after the layout. Insertion indexes count the items as they stand before the move,
 * the moved one included.
 */
#include "dock/reorder.h"

#include <cmath>
#include <string>

#include "config/config_edit.h"

// The index changes half a step past each cell's left edge. With size 48 and gap 12 the step is
// 60: a pointer 29 pixels past the first cell's edge gives floor(0.98) = 0, and 30 pixels gives 1.
// A partition that is out of range or empty gives 0.
int dragInsertionIndex(const Layout& lay, const DockConfig& config, int partition, float x, float clientWidth) {
    if (partition < 0 || static_cast<size_t>(partition) >= config.partitions.size() ||
        static_cast<size_t>(partition) >= lay.partitionOffsets.size()) {
        return 0;
    }
    const int n = static_cast<int>(config.partitions[partition].apps.size());
    if (n == 0) return 0;
    const float firstCell = contentLeft(lay, clientWidth) + lay.partitionOffsets[partition] + lay.partitionPadding;
    const float step = static_cast<float>(config.dock.iconGap) + static_cast<float>(config.dock.iconSize);
    const float k = std::floor((x - firstCell) / step + 0.5f);
    // Limited in float first: a zero step gives an infinity or NaN, which no int holds.
    if (!(k > 0.0f)) return 0;
    if (k >= static_cast<float>(n)) return n;
    return static_cast<int>(k);
}

namespace {

// Moves the item at the slot to index k of partition q, lays out again and follows it with its
// animation record.
bool moveSlotTo(DockConfig& config, Layout& lay, IconAnimator& animator, int& slot, int q, int k) {
    const DockItem* moved = itemAtSlot(lay, config, slot);
    if (moved == nullptr || moved->id.empty()) return false;
    // Copied, since moveItem changes the item lists that `moved` points into.
    const std::wstring id = moved->id;
    if (!moveItem(config, lay.slotPartition[slot], lay.slotIndex[slot], q, k)) return false;
    layout(config, lay);

    // The id finds the item again, because its slot number may differ after the new layout.
    for (int s = 0; s < slotCount(lay); ++s) {
        const DockItem* item = itemAtSlot(lay, config, s);
        if (item != nullptr && sameId(item->id, id)) {
            // Needs the old slot, so it runs before the slot is overwritten.
            animator.move(slot, s);
            slot = s;
            return true;
        }
    }
    return false;
}

}  // namespace

bool dragItemTo(DockConfig& config, Layout& lay, IconAnimator& animator, int& dragIndex, float x, float clientWidth) {
    if (slotCount(lay) == 0 || !isOverPartition(lay, x, clientWidth)) return false;
    if (itemAtSlot(lay, config, dragIndex) == nullptr) return false;
    const int q = partitionAt(lay, x, clientWidth);
    if (q < 0) return false;
    return moveSlotTo(config, lay, animator, dragIndex, q, dragInsertionIndex(lay, config, q, x, clientWidth));
}

bool moveItemOnePlace(DockConfig& config, Layout& lay, IconAnimator& animator, int& slot, int direction) {
    if (itemAtSlot(lay, config, slot) == nullptr || (direction != -1 && direction != 1)) return false;
    const int p = lay.slotPartition[slot];
    const int j = lay.slotIndex[slot];
    const int n = static_cast<int>(config.partitions[static_cast<size_t>(p)].apps.size());
    const int partitions = static_cast<int>(config.partitions.size());
    // moveItem takes the item out first: the index after the neighbour is j + 2.
    if (direction == 1 && j + 1 < n) return moveSlotTo(config, lay, animator, slot, p, j + 2);
    if (direction == -1 && j > 0) return moveSlotTo(config, lay, animator, slot, p, j - 1);
    const int q = p + direction;
    if (q < 0 || q >= partitions) return false;  // the end of the bar
    // Moving right lands before the next partition's first item, moving left after the previous
    // one's last; an empty partition gives 0 both ways.
    const int k = direction == 1 ? 0 : static_cast<int>(config.partitions[static_cast<size_t>(q)].apps.size());
    return moveSlotTo(config, lay, animator, slot, q, k);
}

ItemPlace itemPlaceAt(const DockConfig& config, const Layout& lay, int slot) {
    ItemPlace place;
    if (itemAtSlot(lay, config, slot) == nullptr) return place;
    const Partition& partition = config.partitions[static_cast<size_t>(lay.slotPartition[slot])];
    const size_t index = static_cast<size_t>(lay.slotIndex[slot]);
    place.itemId = partition.apps[index].id;
    place.partitionId = partition.id;
    // At either end of the partition the absent neighbour's id keeps its default value.
    if (index > 0) place.afterId = partition.apps[index - 1].id;
    if (index + 1 < partition.apps.size()) place.beforeId = partition.apps[index + 1].id;
    place.index = static_cast<int>(index);
    return place;
}
