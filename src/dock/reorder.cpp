/*
 * Turns a pointer position during a drag into a new place for the dragged item. dragItemTo reads
 * the item's old place from the layout, finds the partition under the pointer, gets an insertion
 * index from dragInsertionIndex and hands both places to moveItem. Only after a successful move is
 * the bar laid out again and searched for the item's new slot, which the animation record and
 * dragIndex then follow.
 */
#include "dock/reorder.h"

#include <cmath>
#include <string>

#include "config/config_edit.h"

int dragInsertionIndex(const Layout& lay, const DockConfig& config, int partition, float x, float clientWidth) {
    if (partition < 0 || static_cast<size_t>(partition) >= config.partitions.size() ||
        static_cast<size_t>(partition) >= lay.partitionOffsets.size()) {
        return 0;
    }
    const int n = static_cast<int>(config.partitions[partition].apps.size());
    if (n == 0) return 0;
    const float firstCell = contentLeft(lay, clientWidth) + lay.partitionOffsets[partition] + lay.partitionPadding;
    const float step = static_cast<float>(config.dock.iconGap) + static_cast<float>(config.dock.iconSize);
    // Adding a half rounds to the nearest cell boundary: with a step of 60, a pointer 25 past the
    // first cell gives 0 and one 35 past it gives 1.
    const float k = std::floor((x - firstCell) / step + 0.5f);
    // Limited in float first: a zero step gives an infinity or NaN, which no int holds.
    if (!(k > 0.0f)) return 0;
    if (k >= static_cast<float>(n)) return n;
    return static_cast<int>(k);
}

bool dragItemTo(DockConfig& config, Layout& lay, IconAnimator& animator, int& dragIndex, float x, float clientWidth) {
    if (slotCount(lay) == 0 || !isOverPartition(lay, x, clientWidth)) return false;
    const DockItem* dragged = itemAtSlot(lay, config, dragIndex);
    if (dragged == nullptr || dragged->id.empty()) return false;
    const int p = lay.slotPartition[dragIndex];
    const int j = lay.slotIndex[dragIndex];
    // Copied before moveItem edits the configuration, since dragged may no longer point at this
    // item afterwards.
    const std::wstring id = dragged->id;

    const int q = partitionAt(lay, x, clientWidth);
    if (q < 0) return false;
    const int k = dragInsertionIndex(lay, config, q, x, clientWidth);
    if (!moveItem(config, p, j, q, k)) return false;
    layout(config, lay);

    for (int s = 0; s < slotCount(lay); ++s) {
        const DockItem* item = itemAtSlot(lay, config, s);
        if (item != nullptr && sameId(item->id, id)) {
            animator.move(dragIndex, s);
            dragIndex = s;
            return true;
        }
    }
    return false;
}
