// The bar from the keyboard, while it has it: a focus that Left, Right, Home and End move
// across the items of every partition (the focused icon grows and shows its name label as a
// hovered one does), Enter or Space starting the focused item with its bounce or opening a
// group's panel with its first row focused (Up, Down, Home, End, Enter and Esc in there),
// Shift+F10 and the Menu key opening the item's menu at the item, Alt+Left and Alt+Right moving
// it one place and saving the order as an Alt-drag does, and Esc ending it all. The same
// actions as the pointer's come back, for the dock window to carry out.
#pragma once

#include <cstdint>
#include <string>

#include "app/pointer_input.h"

struct BarKey {
    uint32_t vk = 0;  // virtual-key code
    bool shift = false;
    bool alt = false;
};

class KeyboardInput {
public:
    // The bar took the keyboard: the focus goes to `preferred` when that is an item (the one
    // under the pointer), else to the first.
    PointerActions start(const BarState& bar, int preferred);
    // A key went down while the bar had the keyboard. A bar that has it without keyboard use
    // (after a click) starts it with the first key that moves, starts or opens something.
    PointerActions key(const BarState& bar, const BarKey& key, int preferred);
    // Keyboard use ended: no focus, label or keyboard panel stays.
    PointerActions end(const BarState& bar);
    // The items were read again: the focus stays with its item wherever it is now, else on
    // the place it had.
    PointerActions itemsChanged(const BarState& bar);

    bool active() const { return active_; }
    // The focused slot; -1 while the keyboard is elsewhere.
    int focused() const { return active_ ? focused_ : -1; }

private:
    PointerActions focusOn(const BarState& bar, int slot);
    PointerActions barKey(const BarState& bar, const BarKey& key);
    PointerActions panelKey(const BarState& bar, const BarKey& key);

    bool active_ = false;
    int focused_ = -1;
    std::wstring focusedId_;  // the focused item, found again after a read of the file
};
