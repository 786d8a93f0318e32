// Fade, hotkey matching and show-at-cursor placement, free of window handles.
#pragma once

#include <cstdint>

#include "dock/layout.h"

// inactiveOpacity limited to 1..100, as a window alpha (2..255).
uint8_t inactiveAlpha(int32_t inactiveOpacity);
// One fade tick: 40 toward the target without passing it.
uint8_t fadeStep(uint8_t current, uint8_t target);

enum HotkeyModifier : int32_t { kModAlt = 1, kModCtrl = 2, kModShift = 4, kModWin = 8 };

struct KeyEvent {
    uint32_t vkCode = 0;
    bool down = false;      // WM_KEYDOWN / WM_SYSKEYDOWN, else a key-up
    int32_t modifiers = 0;  // HotkeyModifier bits held now
};

// Feeds one low-level keyboard event to the hotkey matcher; true when the dock
// must be toggled. The latch makes auto-repeat toggle once.
// Any key-up of the hotkey's key releases the latch, whatever modifiers are
// still held.
bool hotkeyEvent(const KeyEvent& event, int32_t hotkeyKey, int32_t hotkeyMod, bool& latched);

// Win32 edge for the keyboard hook: the HotkeyModifier bits held now (from the
// asynchronous key state), and a hook event (WM_KEYDOWN, WM_SYSKEYUP, ...) of
// a key with those modifiers.
int32_t currentHotkeyModifiers();
KeyEvent hookKeyEvent(uint32_t message, uint32_t vkCode);

// Whether leaving the dock hides it. Only the hotkey shows a hidden dock again, so without
// one (key 0, whatever the modifiers) a dock that hid itself could never come back.
bool autoHidesOnLeave(const DockSettings& dock);

// Where the dock shows at the cursor: centred, bottom 12 px above the pointer,
// kept inside the work area when one is given.
IntPoint showAtCursorPosition(IntPoint cursor, int width, int height, const IntRect* workArea);
