#include "app/hotkey_hook.h"

#include "common/diagnostics.h"
#include "dock/visibility.h"

namespace {

// The hook that is installed; a hook procedure has no other way to find its object.
HotkeyHook* current = nullptr;

}  // namespace

void HotkeyHook::install(HWND window, UINT message, int32_t key, int32_t modifiers) {
    remove();
    if (key == 0) return;
    window_ = window;
    message_ = message;
    key_ = key;
    modifiers_ = modifiers;
    current = this;
    hook_.reset(SetWindowsHookExW(WH_KEYBOARD_LL, &HotkeyHook::proc, GetModuleHandleW(nullptr), 0));
    if (!hook_) {
        noteLastError(L"install the keyboard hook");
        current = nullptr;
    }
}

void HotkeyHook::remove() {
    hook_.reset();
    latched_ = false;
    if (current == this) current = nullptr;
}

LRESULT CALLBACK HotkeyHook::proc(int code, WPARAM wp, LPARAM lp) {
    HotkeyHook* self = current;
    if (code == HC_ACTION && self) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
        if (hotkeyEvent(hookKeyEvent(static_cast<uint32_t>(wp), key->vkCode), self->key_, self->modifiers_,
                        self->latched_))
            PostMessageW(self->window_, self->message_, 0, 0);
    }
    // Never swallowed: the focused program receives the keys too.
    return CallNextHookEx(nullptr, code, wp, lp);
}
