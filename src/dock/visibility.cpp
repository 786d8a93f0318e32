/*
 * Computes the dock's window alphas, its position at the cursor, and whether a key event toggles
 * it. hookKeyEvent stamps a key message with the modifiers held, and hotkeyEvent matches the
 * result. The latch between presses belongs to the caller, so nothing here keeps state.
 */
#include "dock/visibility.h"

#include <windows.h>

#include <algorithm>

namespace {

constexpr int kFadeStep = 40;
constexpr int kCursorGap = 12;

}  // namespace

uint8_t inactiveAlpha(int32_t inactiveOpacity) {
    const int32_t percent = std::clamp<int32_t>(inactiveOpacity, 1, 100);
    return static_cast<uint8_t>(percent * 255 / 100);
}

uint8_t fadeStep(uint8_t current, uint8_t target) {
    // The arithmetic is done in int, so 240 + 40 = 280 stops at a target of 255, and 20 - 40 = -20
    // at a target of 0, instead of wrapping in a byte.
    if (current < target) return static_cast<uint8_t>(std::min<int>(current + kFadeStep, target));
    return static_cast<uint8_t>(std::max<int>(current - kFadeStep, target));
}

bool hotkeyEvent(const KeyEvent& event, int32_t hotkeyKey, int32_t hotkeyMod, bool& latched) {
    if (hotkeyKey == 0 || event.vkCode != static_cast<uint32_t>(hotkeyKey)) return false;
    if (!event.down) {
        // Any release of the key ends the press: people often let go of a
        // modifier a moment before the key, and that must not eat the next press.
        latched = false;
        return false;
    }
    // Modifiers must match exactly: with Alt and Ctrl set (3), also holding Shift gives 7 and no
    // toggle.
    if (event.modifiers != hotkeyMod || latched) return false;
    latched = true;
    return true;
}

int32_t currentHotkeyModifiers() {
    auto held = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; };
    int32_t mods = 0;
    if (held(VK_MENU)) mods |= kModAlt;
    if (held(VK_CONTROL)) mods |= kModCtrl;
    if (held(VK_SHIFT)) mods |= kModShift;
    if (held(VK_LWIN) || held(VK_RWIN)) mods |= kModWin;
    return mods;
}

KeyEvent hookKeyEvent(uint32_t message, uint32_t vkCode) {
    KeyEvent event;
    event.vkCode = vkCode;
    event.down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    event.modifiers = currentHotkeyModifiers();
    return event;
}

IntPoint showAtCursorPosition(IntPoint cursor, int width, int height, const IntRect* workArea) {
    IntPoint pos{cursor.x - width / 2, cursor.y - height - kCursorGap};
    if (workArea) {
        pos.x = std::max(pos.x, workArea->left);
        // Tested after the left edge, so a dock wider than the work area overflows on the left.
        if (pos.x + width > workArea->right) pos.x = workArea->right - width;
        pos.y = std::max(pos.y, workArea->top);
        if (pos.y + height > workArea->bottom) pos.y = workArea->bottom - height;
    }
    return pos;
}

bool autoHidesOnLeave(const DockSettings& dock) {
    return dock.mouseLeaveAutoHide && dock.toggleHotkeyKey != 0;
}
