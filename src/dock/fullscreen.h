// Stepping aside for full-screen programs: when the foreground window covers the
// bar's monitor, and what the bar does when that changes. Free of window handles.
#pragma once

#include "dock/layout.h"

// The foreground window as the rule sees it.
struct ForegroundWindow {
    bool present = false;         // there is a foreground window at all
    bool ours = false;            // it belongs to the dock's own process
    bool desktopOrShell = false;  // the desktop, its wallpaper or the shell's window
    bool minimized = false;
    IntRect client;  // its client area in screen coordinates
};

// Whether the window is a full-screen program on the monitor: its client area
// covers the whole monitor (so a maximised window with a caption does not).
bool coversMonitor(const ForegroundWindow& window, const IntRect& monitor);

enum class FullScreenAction { none, hide, show };

struct FullScreenState {
    bool active = false;  // a full-screen program is in the foreground
    bool hidBar = false;  // the bar was hidden for it and comes back when it goes
};

// Feeds the current full-screen state; says whether the bar hides or comes back.
// A bar already hidden (by the hotkey or auto-hide) stays as the user left it.
FullScreenAction fullScreenStep(FullScreenState& state, bool fullScreenNow, bool barVisible);
// The user showed or hid the bar meanwhile: that choice stands when the program goes.
void fullScreenUserToggled(FullScreenState& state);
