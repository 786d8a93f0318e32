/*
 * Decides when the bar steps aside: coversMonitor judges the foreground window, and fullScreenStep
 * acts only when that verdict changes. The hidBar flag carries the promise to bring the bar back
 * from one change to the next, and a toggle by the user cancels it.
 */
#include "dock/fullscreen.h"

bool coversMonitor(const ForegroundWindow& window, const IntRect& monitor) {
    if (!window.present || window.ours || window.desktopOrShell || window.minimized) return false;
    if (monitor.right <= monitor.left || monitor.bottom <= monitor.top) return false;
    const IntRect& c = window.client;
    // Edges may overshoot: on a 1920 x 1080 monitor, a client height of 1080 or more from the top
    // counts, 1040 does not.
    return c.left <= monitor.left && c.top <= monitor.top && c.right >= monitor.right && c.bottom >= monitor.bottom;
}

FullScreenAction fullScreenStep(FullScreenState& state, bool fullScreenNow, bool barVisible) {
    if (fullScreenNow == state.active) return FullScreenAction::none;
    state.active = fullScreenNow;
    if (fullScreenNow) {
        state.hidBar = barVisible;
        return barVisible ? FullScreenAction::hide : FullScreenAction::none;
    }
    const bool comeBack = state.hidBar && !barVisible;
    state.hidBar = false;
    return comeBack ? FullScreenAction::show : FullScreenAction::none;
}

void fullScreenUserToggled(FullScreenState& state) {
    state.hidBar = false;
}
