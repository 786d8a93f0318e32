/*
 * Turns pointer events into hover, group panel and drag state, changes the animator and the live
 * order at once, and returns the rest as PointerActions. A panel opened by hovering takes two
 * steps: moved() notes the group in candidate_ and pending_ and asks for a timer, then
 * groupHoverElapsed() asks for the panel if both still agree. A drag runs from pressed() with Alt
 * through moved() to endDrag(), which a release or a lost capture reaches; hovering is suspended
 * meanwhile.
 */
#include "app/pointer_input.h"

#include "dock/reorder.h"

namespace {

// Hovering opens no panel for an empty group, while a click does ask for one: activateSlot() does
// not look at the members.
bool isGroupWithMembers(const DockItem* item) {
    return item && item->type == ItemType::group && !item->children.empty();
}

const DockItem* itemOf(const BarState& bar, int slot) {
    if (slot < 0 || slot >= slotCount(bar.lay)) return nullptr;
    return itemAtSlot(bar.lay, bar.config, slot);
}

int hitSlot(const BarState& bar, float x, float y) {
    return hitTestItem(bar.lay, bar.config.dock, bar.animator, x, y, bar.clientWidth, bar.clientHeight, bar.now);
}

}  // namespace

// Asks for a redraw only when an icon really lost its hover.
void PointerInput::unhover(const BarState& bar, PointerActions& actions) {
    if (hovered_ == -1) return;
    bar.animator.setHover(hovered_, false);
    hovered_ = -1;
    actions.animate = true;
}

// With pending_ cleared, a wait that elapses all the same opens nothing in groupHoverElapsed().
void PointerInput::cancelGroupHover(PointerActions& actions) {
    candidate_ = -1;
    pending_ = -1;
    actions.groupHover = TimerChange::stop;
    actions.closePanel = true;
}

PointerActions PointerInput::moved(const BarState& bar, float x, float y, bool altDown) {
    PointerActions actions;
    actions.pointerArrived = true;
    if (dragging_) {
        if (dragItemTo(bar.config, bar.lay, bar.animator, dragIndex_, x, bar.clientWidth)) {
            // Remembered until endDrag(), which saves an order only if some move changed it.
            dragChanged_ = true;
            actions.runningMoved = true;  // the dots move with their items
        }
        actions.animate = true;
        return actions;
    }
    actions.trackLeave = true;
    if (altDown) {
        unhover(bar, actions);
        cancelGroupHover(actions);
        return actions;
    }

    const int slot = hitSlot(bar, x, y);
    // Movement within one icon ends here, so the wait for a group's panel runs from entering the
    // icon and is not restarted by every move.
    if (slot == hovered_) return actions;
    if (hovered_ != -1) bar.animator.setHover(hovered_, false);
    if (slot != -1) bar.animator.setHover(slot, true);
    hovered_ = slot;
    actions.animate = true;

    const DockItem* item = itemOf(bar, slot);
    // A group shows its members in the panel, not a label.
    if (bar.config.dock.showTooltip && item && item->type != ItemType::group) {
        actions.labelFor = slot;
    } else {
        actions.hideLabel = true;
    }

    const int candidate = isGroupWithMembers(item) ? slot : -1;
    if (candidate != candidate_) {
        candidate_ = candidate;
        if (candidate == -1) {
            pending_ = -1;
            actions.groupHover = TimerChange::stop;
            actions.closePanel = true;
        } else {
            // Going straight from one group to another does not ask to close the open panel; the
            // next panel is asked for when the new wait elapses.
            pending_ = candidate;
            actions.groupHover = TimerChange::start;
        }
    } else if (candidate != -1 && !bar.panelOpen && pending_ == -1) {
        // Reached, for example, when the pointer returns to a group after left() kept candidate_
        // for the panel zone and the panel has closed since: the slot is new, the candidate is
        // not.
        pending_ = candidate;
        actions.groupHover = TimerChange::start;
    }
    return actions;
}

PointerActions PointerInput::left(const BarState& bar, bool inPanelZone) {
    PointerActions actions;
    // A drag outlives the pointer's leaving the window, as it holds the capture.
    if (dragging_) return actions;
    unhover(bar, actions);
    actions.hideLabel = true;
    pending_ = -1;
    actions.groupHover = TimerChange::stop;
    // The pointer may travel from a group icon into its open panel.
    if (!inPanelZone) {
        actions.closePanel = true;
        candidate_ = -1;
    }
    actions.pointerLeft = true;
    return actions;
}

PointerActions PointerInput::altPressed(const BarState& bar) {
    return reset(bar);
}

PointerActions PointerInput::pressed(const BarState& bar, float x, float y, bool altDown) {
    PointerActions actions;
    // A press without Alt does nothing; ordinary clicks act in released().
    if (!altDown) return actions;
    const int slot = hitSlot(bar, x, y);
    if (slot == -1) return actions;
    dragging_ = true;
    dragIndex_ = slot;
    dragChanged_ = false;
    if (hovered_ != -1) bar.animator.setHover(hovered_, false);
    hovered_ = -1;
    cancelGroupHover(actions);
    actions.hideLabel = true;
    actions.capture = true;
    return actions;
}

// Shared with the keyboard, so it works on the given slot alone and leaves the hover and group
// state of PointerInput to the caller.
PointerActions activateSlot(const BarState& bar, int slot) {
    PointerActions actions;
    const DockItem* item = itemOf(bar, slot);
    if (!item) return actions;
    bar.animator.startBounce(slot, bar.now);
    actions.animate = true;
    if (item->type == ItemType::group) {
        actions.hideLabel = true;
        actions.openPanel = slot;
    } else {
        actions.launch = slot;
    }
    return actions;
}

// Goes by the slot under the release; where the button went down is not remembered.
PointerActions PointerInput::released(const BarState& bar, float x, float y) {
    if (dragging_) return endDrag(bar);
    const int slot = hitSlot(bar, x, y);
    PointerActions actions = activateSlot(bar, slot);
    // Without this, a group clicked while it was no candidate, such as an empty one, would keep
    // its panel when the pointer moves on to an ordinary icon: moved() would see no change of
    // candidate.
    if (actions.openPanel) candidate_ = slot;
    return actions;
}

PointerActions PointerInput::captureLost(const BarState& bar) {
    return dragging_ ? endDrag(bar) : PointerActions{};
}

PointerActions PointerInput::endDrag(const BarState& bar) {
    PointerActions actions;
    // Cleared before the caller gives up the capture, so the loss that follows finds no drag in
    // captureLost() and the order is not committed twice.
    dragging_ = false;
    actions.releaseCapture = true;
    // The live model already holds the new order; the file takes it as a place among
    // neighbours, so that items a hand edit added meanwhile stay where the edit put them.
    if (dragChanged_ && itemOf(bar, dragIndex_)) actions.commitOrder = itemPlaceAt(bar.config, bar.lay, dragIndex_);
    dragIndex_ = -1;
    dragChanged_ = false;
    // Hover was off during the drag, so the caller is asked to look again at what lies under the
    // pointer.
    actions.recheckPointer = true;
    actions.animate = true;
    return actions;
}

PointerActions PointerInput::groupHoverElapsed(const BarState& bar) {
    PointerActions actions;
    actions.groupHover = TimerChange::stop;
    // The items may have changed during the wait, so the slot must still hold a group with
    // members. With pending_ and candidate_ both 3, panel 3 opens; after left() has set pending_
    // to -1, none does.
    if (pending_ == -1 || pending_ != candidate_ || !isGroupWithMembers(itemOf(bar, pending_))) return actions;
    actions.hideLabel = true;
    actions.openPanel = pending_;
    return actions;
}

// Ends hover and the group wait but not a drag: dragging_ and dragIndex_ keep their values.
PointerActions PointerInput::reset(const BarState& bar) {
    PointerActions actions;
    unhover(bar, actions);
    actions.hideLabel = true;
    cancelGroupHover(actions);
    return actions;
}
