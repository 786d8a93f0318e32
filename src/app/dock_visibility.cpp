#include "app/dock_visibility.h"

#include "dock/visibility.h"

void DockVisibility::follow(const DockSettings& dock, int32_t inactiveOpacity) {
    dock_ = dock;
    inactiveOpacity_ = inactiveOpacity;
    home_ = IntPoint{dock.x, dock.y};
}

uint8_t DockVisibility::inactive() const {
    return inactiveAlpha(inactiveOpacity_);
}

VisibilityEffects DockVisibility::created() {
    VisibilityEffects effects;
    pointerInside_ = false;
    currentAlpha_ = targetAlpha_ = inactive();
    effects.alpha = currentAlpha_;
    return effects;
}

VisibilityEffects DockVisibility::applied(bool pointerInside) {
    VisibilityEffects effects;
    pointerInside_ = pointerInside;
    targetAlpha_ = pointerInside ? 255 : inactive();
    if (targetAlpha_ == currentAlpha_) {
        effects.alpha = currentAlpha_;
    } else {
        effects.fade = TimerChange::start;
    }
    return effects;
}

void DockVisibility::setPointerInside(bool inside, VisibilityEffects& effects) {
    if (pointerInside_ == inside) return;
    pointerInside_ = inside;
    targetAlpha_ = inside ? 255 : inactive();
    effects.fade = currentAlpha_ == targetAlpha_ ? TimerChange::stop : TimerChange::start;
}

void DockVisibility::cancelAutoHide(VisibilityEffects& effects) {
    if (!autoHidePending_) return;
    autoHidePending_ = false;
    effects.autoHide = TimerChange::stop;
}

void DockVisibility::hide(VisibilityEffects& effects) {
    if (shownAtCursor_) {
        effects.moveTo = home_;
        shownAtCursor_ = false;
    }
    effects.hide = true;
    // A hidden bar is under no pointer: the next show starts at the inactive alpha.
    setPointerInside(false, effects);
}

VisibilityEffects DockVisibility::pointerArrived() {
    VisibilityEffects effects;
    cancelAutoHide(effects);
    setPointerInside(true, effects);
    return effects;
}

VisibilityEffects DockVisibility::pointerIs(bool inside) {
    VisibilityEffects effects;
    setPointerInside(inside, effects);
    return effects;
}

VisibilityEffects DockVisibility::pointerLeft(bool stillInWindow) {
    VisibilityEffects effects;
    // Moving between a partition background and an icon is not leaving.
    if (stillInWindow) return effects;
    setPointerInside(false, effects);
    if (autoHidesOnLeave(dock_)) {
        cancelAutoHide(effects);
        hide(effects);
    }
    return effects;
}

VisibilityEffects DockVisibility::fadeTick() {
    VisibilityEffects effects;
    if (currentAlpha_ != targetAlpha_) {
        currentAlpha_ = fadeStep(currentAlpha_, targetAlpha_);
        effects.alpha = currentAlpha_;
    }
    if (currentAlpha_ == targetAlpha_) effects.fade = TimerChange::stop;
    return effects;
}

VisibilityEffects DockVisibility::autoHideTick() {
    VisibilityEffects effects;
    autoHidePending_ = false;
    effects.autoHide = TimerChange::stop;
    hide(effects);
    return effects;
}

VisibilityEffects DockVisibility::toggle(bool visible, IntPoint cursor, int width, int height,
                                         const IntRect* workArea) {
    VisibilityEffects effects;
    // Shown or hidden by hand: a full-screen program going no longer brings the bar back.
    fullScreenUserToggled(fullScreen_);
    if (visible) {
        cancelAutoHide(effects);
        hide(effects);
        return effects;
    }
    if (dock_.hotkeyShowAtCursor) {
        effects.moveTo = showAtCursorPosition(cursor, width, height, workArea);
        shownAtCursor_ = true;
    }
    effects.show = true;
    // Over a full-screen program a bar that is not topmost would come back behind it: the
    // hotkey brings it to the top of its band, leaving the topmost setting as it is.
    effects.raise = fullScreen_.active && !dock_.alwaysOnTop;
    if (autoHidesOnLeave(dock_)) {
        autoHidePending_ = true;
        effects.autoHide = TimerChange::start;
    }
    return effects;
}

VisibilityEffects DockVisibility::fullScreenCheck(bool fullScreenNow, bool visible) {
    VisibilityEffects effects;
    switch (fullScreenStep(fullScreen_, fullScreenNow, visible)) {
        case FullScreenAction::hide:
            cancelAutoHide(effects);
            hide(effects);
            break;
        case FullScreenAction::show:
            // At its own place, topmost or not as the settings say.
            effects.show = true;
            break;
        case FullScreenAction::none:
            break;
    }
    return effects;
}
