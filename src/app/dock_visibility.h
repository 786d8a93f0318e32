// Whether the bar is shown, and how opaque: the fade between the inactive alpha and full
// opacity while the pointer is on the bar, auto-hide once it leaves, the show/hide hotkey,
// showing at the cursor, and stepping aside for full-screen programs. Decisions only: every
// call hands back what the dock window must do, and the window does it.
#pragma once

#include <cstdint>
#include <optional>

#include "config/config.h"
#include "dock/fullscreen.h"
#include "dock/layout.h"

enum class TimerChange { keep, start, stop };

struct VisibilityEffects {
    std::optional<uint8_t> alpha;  // give the window this alpha now
    TimerChange fade = TimerChange::keep;
    TimerChange autoHide = TimerChange::keep;
    std::optional<IntPoint> moveTo;  // place the window here first (no size, no z-order change)
    bool hide = false;               // hide it; nothing may stay hovered, labelled or open
    bool show = false;               // show it without activating it
    bool raise = false;              // then bring it to the top of its band
};

class DockVisibility {
public:
    // The settings it follows, after every apply.
    void follow(const DockSettings& dock, int32_t inactiveOpacity);
    // Where the bar lives when it is not shown at the cursor: a hide takes it back there.
    void storedPlace(IntPoint home) { home_ = home; }

    // The window was just made: it starts at the inactive alpha.
    VisibilityEffects created();
    // An apply: the pointer is or is not on the bar now.
    VisibilityEffects applied(bool pointerInside);
    VisibilityEffects pointerArrived();
    // Whether the pointer is on the bar, as found after a drag.
    VisibilityEffects pointerIs(bool inside);
    // The pointer left the window's client or frame; `stillInWindow` when it only moved
    // between a partition background and an icon.
    VisibilityEffects pointerLeft(bool stillInWindow);
    VisibilityEffects fadeTick();
    VisibilityEffects autoHideTick();

    // The hotkey. `visible`: the bar is shown now. `cursor`, `size` and `workArea` (of the
    // monitor under the cursor, if known) place a bar shown at the cursor.
    VisibilityEffects toggle(bool visible, IntPoint cursor, int width, int height, const IntRect* workArea);
    // What the foreground window is now: full screen on the bar's monitor or not.
    VisibilityEffects fullScreenCheck(bool fullScreenNow, bool visible);

    // While shown at the cursor, window moves are not the stored place.
    bool shownAtCursor() const { return shownAtCursor_; }
    bool pointerInside() const { return pointerInside_; }
    uint8_t alpha() const { return currentAlpha_; }
    bool autoHidePending() const { return autoHidePending_; }

private:
    uint8_t inactive() const;
    void setPointerInside(bool inside, VisibilityEffects& effects);
    void hide(VisibilityEffects& effects);
    void cancelAutoHide(VisibilityEffects& effects);

    DockSettings dock_;
    IntPoint home_;
    int32_t inactiveOpacity_ = 40;
    bool shownAtCursor_ = false;
    bool autoHidePending_ = false;
    bool pointerInside_ = false;
    uint8_t currentAlpha_ = 255;
    uint8_t targetAlpha_ = 255;
    FullScreenState fullScreen_;
};
