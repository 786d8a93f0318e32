// The settings window's rules over plain values: the hotkey's text and capture, and how
// settings are shown in its fields and taken back from them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"

struct Hotkey {
    int32_t modifiers = 0;  // 1 Alt, 2 Ctrl, 4 Shift, 8 Windows key
    int32_t key = 0;        // virtual-key code; 0: no hotkey
};

// As stored: a hotkey without a key carries no modifiers either.
Hotkey storedHotkey(int32_t modifiers, int32_t key);
// Only a key makes a hotkey: the dock installs no hook for key 0.
inline bool isHotkeySet(const Hotkey& hotkey) {
    return hotkey.key != 0;
}

// The switches that only make sense with a hotkey: auto-hide needs one to bring the bar back,
// and showing at the cursor belongs to auto-hide. The hotkey itself as stored.
void settleHotkeySwitches(DockSettings& dock);

// "Ctrl + Alt + D", "Shift + :", "F5", "Key(108)"; "无" without a key.
std::wstring hotkeyText(const Hotkey& hotkey);
// A key pressed in the hotkey field while the modifiers are held: the hotkey it makes, or
// nothing for a modifier key on its own. Esc or Backspace without modifiers clear it.
std::optional<Hotkey> capturedHotkey(uint32_t virtualKey, int32_t heldModifiers);

// A number field's text: at most 31 characters, leading blanks, a sign, then digits (none: 0),
// held within the int32 range.
int32_t parseNumberField(std::wstring_view text);
// Decimal text; a float shows its value truncated toward zero.
std::wstring numberFieldText(int32_t value);
std::wstring numberFieldText(float value);

// A colour as its swatch: each component times 255, rounded and held in 0..255.
COLORREF swatchColor(const RgbaColor& color);
RgbaColor colorFromSwatch(COLORREF swatch, float alpha);
// An alpha as the percentage shown, rounded to the nearest: 0.29 shows 29, not 28.
int32_t alphaPercent(float alpha);
