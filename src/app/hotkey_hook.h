// The show/hide hotkey as a low-level keyboard hook: it watches every key of the session,
// swallows none, and posts a message to the dock window when the hotkey goes down.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/owned.h"

class HotkeyHook {
public:
    HotkeyHook() = default;
    ~HotkeyHook() { remove(); }
    HotkeyHook(const HotkeyHook&) = delete;
    HotkeyHook& operator=(const HotkeyHook&) = delete;

    // Watches for the key (0: no hotkey, nothing is installed) with the modifiers, and posts
    // `message` to `window` when it goes down. Installed again when it was already.
    void install(HWND window, UINT message, int32_t key, int32_t modifiers);
    void remove();
    bool installed() const { return static_cast<bool>(hook_); }

private:
    static LRESULT CALLBACK proc(int code, WPARAM wp, LPARAM lp);

    OwnedHook hook_;
    HWND window_ = nullptr;
    UINT message_ = 0;
    int32_t key_ = 0;
    int32_t modifiers_ = 0;
    bool latched_ = false;  // auto-repeat toggles once
};
