/*
 * Turns keys pressed on the bar into PointerActions: focus marks, bounces and the order of items
 * change at once, the rest is asked for in the returned fields. key() starts keyboard use if need
 * be, then passes the key to panelKey() while a panel row is focused and to barKey() otherwise.
 * The focus is held twice, as a slot to move from and as an item id by which itemsChanged() finds
 * the item again. focusOn() keeps slot, id and animator in step, and end() clears them.
 */
#include "app/keyboard_input.h"

#include <windows.h>

#include <algorithm>

#include "dock/reorder.h"

namespace {

// Null for a slot outside the layout, so callers can pass -1 or a slot from before the items
// changed and test only the result.
const DockItem* itemOf(const BarState& bar, int slot) {
    if (slot < 0 || slot >= slotCount(bar.lay)) return nullptr;
    return itemAtSlot(bar.lay, bar.config, slot);
}

// The keys that begin keyboard use. F10 counts even without Shift, though barKey() opens a menu
// only with it.
bool opensSomething(uint32_t vk) {
    switch (vk) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END:
        case VK_RETURN:
        case VK_SPACE:
        case VK_APPS:
        case VK_F10:
            return true;
        default:
            return false;
    }
}

}  // namespace

PointerActions KeyboardInput::start(const BarState& bar, int preferred) {
    active_ = true;
    const int slot = itemOf(bar, preferred) ? preferred : 0;
    // Forgetting the old slot makes focusOn() see a change and mark the animator, even when the
    // focus returns to the slot it had last time.
    focused_ = -1;
    return focusOn(bar, slot);
}

// Asking for the slot that already has the focus skips the animator but still reports focus and
// label; Esc in the panel relies on that to return to the icon.
PointerActions KeyboardInput::focusOn(const BarState& bar, int slot) {
    PointerActions actions;
    const DockItem* item = itemOf(bar, slot);
    if (!item) {
        // An empty bar: the keyboard is on it, on no item.
        focused_ = -1;
        focusedId_.clear();
        return actions;
    }
    if (slot != focused_) {
        bar.animator.setFocus(focused_, false);
        bar.animator.setFocus(slot, true);
        actions.animate = true;
    }
    focused_ = slot;
    focusedId_ = item->id;
    actions.focus = slot;
    // A group shows its members in the panel, not a label.
    if (bar.config.dock.showTooltip && item->type != ItemType::group) {
        actions.labelFor = slot;
    } else {
        actions.hideLabel = true;
    }
    return actions;
}

// The key that starts keyboard use only places the focus: with an item at preferred 2, Right lands
// on 2, not 3, and Enter launches nothing yet.
PointerActions KeyboardInput::key(const BarState& bar, const BarKey& key, int preferred) {
    if (!active_) {
        if (!opensSomething(key.vk)) return {};
        return start(bar, preferred);
    }
    if (bar.panelOpen && bar.panelRow >= 0) return panelKey(bar, key);
    return barKey(bar, key);
}

PointerActions KeyboardInput::barKey(const BarState& bar, const BarKey& key) {
    const int count = slotCount(bar.lay);
    PointerActions actions;
    const DockItem* item = itemOf(bar, focused_);
    if (key.vk == VK_ESCAPE) {
        // A panel the pointer opened closes first; the next Esc ends keyboard use.
        if (bar.panelOpen) {
            actions.closePanel = true;
        } else {
            actions.endKeyboard = true;
        }
        return actions;
    }
    // On an empty bar Esc is the only key that has an effect.
    if (!item) return actions;

    // Tested ahead of the plain arrows, which would move the focus and leave the item where it is.
    // If nothing moved, no order is saved.
    if (key.alt && (key.vk == VK_LEFT || key.vk == VK_RIGHT)) {
        int slot = focused_;
        if (!moveItemOnePlace(bar.config, bar.lay, bar.animator, slot, key.vk == VK_LEFT ? -1 : 1)) return actions;
        // focusOn() replaces the whole value, so the fields for the move must be set after it.
        actions = focusOn(bar, slot);
        actions.commitOrder = itemPlaceAt(bar.config, bar.lay, slot);
        actions.runningMoved = true;
        actions.reordered = true;
        actions.closePanel = bar.panelOpen;
        actions.animate = true;
        return actions;
    }

    int to = -1;
    switch (key.vk) {
        case VK_LEFT:
            // The ends hold and nothing wraps round: with 5 slots, Right on slot 4 gives min(5, 4)
            // = 4.
            to = std::max(focused_ - 1, 0);
            break;
        case VK_RIGHT:
            to = std::min(focused_ + 1, count - 1);
            break;
        case VK_HOME:
            to = 0;
            break;
        case VK_END:
            to = count - 1;
            break;
        case VK_RETURN:
        case VK_SPACE:
            actions = activateSlot(bar, focused_);
            // activateSlot() serves the pointer too, so the mark that the panel was opened by a
            // key is added here.
            actions.panelByKeyboard = actions.openPanel.has_value();
            return actions;
        case VK_APPS:
            actions.menuFor = focused_;
            return actions;
        case VK_F10:
            if (key.shift) actions.menuFor = focused_;
            return actions;
        default:
            return actions;
    }
    actions = focusOn(bar, to);
    // The panel of the group left behind closes.
    actions.closePanel = bar.panelOpen;
    return actions;
}

// The focused row is not kept in this class: it arrives in the BarState and the wanted one goes
// back in panelRow. With 4 rows, Down on row 3 stays on 3.
PointerActions KeyboardInput::panelKey(const BarState& bar, const BarKey& key) {
    PointerActions actions;
    const int last = bar.panelRows - 1;
    switch (key.vk) {
        case VK_UP:
            actions.panelRow = std::max(bar.panelRow - 1, 0);
            break;
        case VK_DOWN:
            actions.panelRow = std::min(bar.panelRow + 1, last);
            break;
        case VK_HOME:
            actions.panelRow = 0;
            break;
        case VK_END:
            actions.panelRow = last;
            break;
        case VK_RETURN:
        case VK_SPACE:
            actions.launchRow = bar.panelRow;
            break;
        case VK_APPS:
            actions.rowMenu = true;
            break;
        case VK_F10:
            actions.rowMenu = key.shift;
            break;
        case VK_ESCAPE:
            // Back to the group's icon on the bar.
            actions = focusOn(bar, focused_);
            actions.closePanel = true;
            break;
        case VK_LEFT:
        case VK_RIGHT:
            // Leaving the panel sideways moves on along the bar.
            return barKey(bar, key);
        default:
            break;
    }
    return actions;
}

// A second call returns empty actions, so ending twice neither redraws nor closes a panel.
PointerActions KeyboardInput::end(const BarState& bar) {
    PointerActions actions;
    if (!active_) return actions;
    active_ = false;
    bar.animator.setFocus(focused_, false);
    focused_ = -1;
    focusedId_.clear();
    actions.animate = true;
    actions.hideLabel = true;
    actions.closePanel = bar.panelOpen;
    return actions;
}

PointerActions KeyboardInput::itemsChanged(const BarState& bar) {
    if (!active_) return {};
    const int count = slotCount(bar.lay);
    // The fallback when the item's id is gone: focus on slot 4 with 4 slots left gives min(4, 3) =
    // 3, the new last one. With no slots it gives -1, and focusOn() then clears the focus.
    int slot = std::min(focused_, count - 1);
    for (int s = 0; s < count; ++s) {
        const DockItem* item = itemOf(bar, s);
        if (item && !focusedId_.empty() && sameId(item->id, focusedId_)) {
            slot = s;
            break;
        }
    }
    // The records went with the slots, not with the items: the old place lets go first.
    const int before = focused_;
    bar.animator.setFocus(focused_, false);
    focused_ = -1;
    PointerActions actions = focusOn(bar, slot);
    // Readers hear of a focus that moved, not of every read.
    if (slot == before) actions.focus.reset();
    return actions;
}
