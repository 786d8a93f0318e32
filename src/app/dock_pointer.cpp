// Hover spring, click bounce, group hover and the Alt-drag reorder.
#include <algorithm>

#include "app/dock_window.h"
#include "config/config_edit.h"
#include "dock/reorder.h"
#include "dock/tooltip.h"
#include "group/group_popup.h"
#include "launch/launch.h"

namespace {

// Turns mouse and Alt input into hover, tooltip, popup, click and reorder state, and steps the
// animation that shows it. onMouseMove sends each move to the drag, to the Alt reset or to the
// hover code. beginDrag, dragTo and endDrag share dragging and dragIndex. startFrameTimer starts
// the ticks, and onFrameTimer steps and draws until the animator is at rest. A popup opens on
// hover only if popupCandidateIndex and pendingPopupIndex still agree when the delay ends.
bool isGroupWithMembers(const DockItem* item) {
    return item && item->type == ItemType::group && !item->children.empty();
}

}  // namespace

// The dock rarely has the keyboard focus, so the asynchronous state is the one that tells.
bool altKeyDown() {
    return (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
}

double DockWindow::frameTime() const {
    if (counterAvailable) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart) / static_cast<double>(counterFrequency);
    }
    // This count wraps after about 49.7 days; the negative step that gives is raised to 0.001 s in
    // onFrameTimer.
    return GetTickCount() / 1000.0;
}

void DockWindow::startFrameTimer() {
    if (frameTimerRunning) return;
    SetTimer(hwnd, TIMER_FRAME, 8, nullptr);
    frameTimerRunning = true;
    // Restarted with the timer, so the first step does not span the time the dock stood idle.
    lastFrameTime = frameTime();
}

void DockWindow::unhover() {
    if (hoveredIndex == -1) return;
    animator.setHover(hoveredIndex, false);
    hoveredIndex = -1;
    startFrameTimer();
}

void DockWindow::cancelGroupHover() {
    // Both indexes are cleared because KillTimer leaves an already queued WM_TIMER in place;
    // onGroupHoverTimer then finds -1 and returns.
    popupCandidateIndex = -1;
    pendingPopupIndex = -1;
    KillTimer(hwnd, TIMER_GROUP_HOVER);
    closeGroupPopup();
}

// Windows drops the request once it has reported a leave, so the move handlers ask again on each
// move.
void DockWindow::trackLeave(bool nonClient) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE | (nonClient ? TME_NONCLIENT : 0);
    track.hwndTrack = hwnd;
    TrackMouseEvent(&track);
}

void DockWindow::onMouseMove(POINT client) {
    pointerArrived();
    // Tested before Alt: a drag starts with Alt held, and the Alt branch would swallow its moves.
    if (dragging) {
        dragTo(client.x);
        return;
    }
    if (altKeyDown()) {
        unhover();
        cancelGroupHover();
        trackLeave(false);
        return;
    }

    int slot = hitTest(client);
    if (slot != hoveredIndex) {
        if (hoveredIndex != -1) animator.setHover(hoveredIndex, false);
        if (slot != -1) animator.setHover(slot, true);
        hoveredIndex = slot;
        startFrameTimer();

        const DockItem* item = isValidSlot(slot) ? itemAtSlot(lay, config, slot) : nullptr;
        if (config.dock.showTooltip && item) {
            if (item->type == ItemType::group) {
                tooltipHide();
            } else {
                tooltipShowAt(hwnd, item->name, drawnScreenRect(slot, true));
            }
        } else {
            tooltipHide();
        }

        int candidate = isGroupWithMembers(item) ? slot : -1;
        if (candidate != popupCandidateIndex) {
            popupCandidateIndex = candidate;
            if (candidate == -1) {
                pendingPopupIndex = -1;
                KillTimer(hwnd, TIMER_GROUP_HOVER);
                closeGroupPopup();
            } else {
                pendingPopupIndex = candidate;
                // Going from group slot 2 to group slot 4 replaces the running timer, so the 120
                // ms start again for slot 4.
                SetTimer(hwnd, TIMER_GROUP_HOVER, 120, nullptr);
            }
        } else if (candidate != -1 && !isGroupPopupOpen() && pendingPopupIndex == -1) {
            // Leaving group slot 2 for its popup sets hoveredIndex to -1 but keeps the candidate
            // at 2. Coming back after the popup has closed finds the same candidate, so the delay
            // is armed here.
            pendingPopupIndex = candidate;
            SetTimer(hwnd, TIMER_GROUP_HOVER, 120, nullptr);
        }
    }
    trackLeave(false);
}

void DockWindow::onMouseLeave() {
    if (dragging) return;
    unhover();
    tooltipHide();
    pendingPopupIndex = -1;
    KillTimer(hwnd, TIMER_GROUP_HOVER);
    POINT cursor{};
    GetCursorPos(&cursor);
    // The pointer may travel from a group icon into its open popup.
    if (!isInGroupPopupZone(cursor)) {
        closeGroupPopup();
        popupCandidateIndex = -1;
    }
    pointerLeft();
}

void DockWindow::onNcMouseMove() {
    pointerArrived();
    trackLeave(true);
}

void DockWindow::onAltKey() {
    unhover();
    tooltipHide();
    cancelGroupHover();
}

void DockWindow::activateItemAt(POINT client) {
    int slot = hitTest(client);
    if (!isValidSlot(slot)) return;
    DockItem* item = itemAtSlot(lay, config, slot);
    animator.startBounce(slot, GetTickCount());
    startFrameTimer();
    if (item->type == ItemType::group) {
        RECT anchor = drawnScreenRect(slot, false);
        tooltipHide();
        openGroupPopup(hwnd, *item, config, anchor);
        popupCandidateIndex = slot;
    } else {
        launchItem(*item);
    }
}

// When this returns without setting dragging, handleMessage passes the press on to the default
// handling.
void DockWindow::beginDrag(POINT client) {
    if (!altKeyDown()) return;
    int slot = hitTest(client);
    if (slot == -1) return;
    dragging = true;
    dragIndex = slot;
    dragChanged = false;
    if (hoveredIndex != -1) animator.setHover(hoveredIndex, false);
    hoveredIndex = -1;
    cancelGroupHover();
    tooltipHide();
    SetCapture(hwnd);
}

void DockWindow::dragTo(int x) {
    if (dragItemTo(config, lay, animator, dragIndex, static_cast<float>(x), static_cast<float>(clientSize().cx))) {
        // Stays set even if the item is dragged back to where it began, so endDrag saves then too.
        dragChanged = true;
        refreshRunningSlots();  // the dots move with their items
    }
    startFrameTimer();
}

void DockWindow::endDrag() {
    dragging = false;
    ReleaseCapture();
    // The live model already holds the new order; the file takes it as a place among neighbours,
    // so that items a hand edit added meanwhile stay where the edit put them.
    if (dragChanged && isValidSlot(dragIndex)) {
        const Partition& partition = config.partitions[static_cast<size_t>(lay.slotPartition[dragIndex])];
        const size_t index = static_cast<size_t>(lay.slotIndex[dragIndex]);
        ItemPlace place;
        place.itemId = partition.apps[index].id;
        place.partitionId = partition.id;
        if (index > 0) place.afterId = partition.apps[index - 1].id;
        if (index + 1 < partition.apps.size()) place.beforeId = partition.apps[index + 1].id;
        place.index = static_cast<int>(index);
        commitOwnChange([place](DockConfig& file) { return placeItem(file, place); });
    }
    dragIndex = -1;
    dragChanged = false;
    updatePointerFromCursor();
    startFrameTimer();
}

void DockWindow::onFrameTimer() {
    double now = frameTime();
    float dt = static_cast<float>(now - lastFrameTime);
    lastFrameTime = now;
    // A 2 s stall moves the animation by 0.1 s instead of making it jump.
    dt = std::clamp(dt, 0.001f, 0.1f);

    animator.step(dt, GetTickCount());
    renderFrame(false);

    if (config.dock.showTooltip && isValidSlot(hoveredIndex) && tooltipIsVisible()) {
        const DockItem* item = itemAtSlot(lay, config, hoveredIndex);
        if (item->type != ItemType::group) tooltipShowAt(hwnd, item->name, drawnScreenRect(hoveredIndex, true));
    }
    // An idle dock runs no timer.
    if (frameTimerRunning && !animator.animating) {
        KillTimer(hwnd, TIMER_FRAME);
        frameTimerRunning = false;
    }
}

void DockWindow::onGroupHoverTimer() {
    // SetTimer repeats until killed, and one popup needs one tick.
    KillTimer(hwnd, TIMER_GROUP_HOVER);
    if (!isValidSlot(pendingPopupIndex) || pendingPopupIndex != popupCandidateIndex) return;
    DockItem* item = itemAtSlot(lay, config, pendingPopupIndex);
    if (!isGroupWithMembers(item)) return;
    RECT anchor = drawnScreenRect(pendingPopupIndex, false);
    tooltipHide();
    openGroupPopup(hwnd, *item, config, anchor);
}
