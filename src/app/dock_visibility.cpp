// Fade to the inactive opacity, auto-hide, and the show/hide hotkey.
#include "app/dock_window.h"
#include "dock/tooltip.h"
#include "dock/visibility.h"

namespace {

// The dock whose keyboard hook is installed; the hook has no other way to find it.
DockWindow* currentDock = nullptr;

}  // namespace

void DockWindow::applyAlpha() {
    SetLayeredWindowAttributes(hwnd, 0, currentAlpha, LWA_ALPHA);
}

void DockWindow::setPointerInside(bool inside) {
    if (pointerInside == inside) return;
    pointerInside = inside;
    targetAlpha = inside ? 255 : inactiveAlpha(config.style.inactiveOpacity);
    if (currentAlpha == targetAlpha) {
        KillTimer(hwnd, TIMER_FADE);
    } else {
        SetTimer(hwnd, TIMER_FADE, 16, nullptr);
    }
}

void DockWindow::pointerArrived() {
    if (autoHidePending) {
        KillTimer(hwnd, TIMER_AUTO_HIDE);
        autoHidePending = false;
    }
    setPointerInside(true);
}

void DockWindow::pointerLeft() {
    // Moving between a partition background and an icon is not leaving.
    if (cursorInWindow()) return;
    setPointerInside(false);
    if (autoHidesOnLeave(config.dock)) {
        if (autoHidePending) {
            KillTimer(hwnd, TIMER_AUTO_HIDE);
            autoHidePending = false;
        }
        hideDock();
    }
}

bool DockWindow::cursorInWindow() const {
    POINT cursor{};
    RECT window{};
    GetCursorPos(&cursor);
    GetWindowRect(hwnd, &window);
    return PtInRect(&window, cursor) != 0;
}

void DockWindow::updatePointerFromCursor() {
    setPointerInside(cursorInWindow());
}

void DockWindow::onFadeTimer() {
    if (currentAlpha != targetAlpha) {
        currentAlpha = fadeStep(currentAlpha, targetAlpha);
        applyAlpha();
    }
    if (currentAlpha == targetAlpha) KillTimer(hwnd, TIMER_FADE);
}

void DockWindow::hideDock() {
    if (shownAtCursor) {
        SetWindowPos(hwnd, nullptr, config.dock.x, config.dock.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        shownAtCursor = false;
    }
    ShowWindow(hwnd, SW_HIDE);
    // A hidden bar is under no pointer: no label or popup may stay behind, and
    // the next show starts at the inactive alpha.
    unhover();
    tooltipHide();
    cancelGroupHover();
    setPointerInside(false);
}

void DockWindow::onAutoHideTimer() {
    autoHidePending = false;
    KillTimer(hwnd, TIMER_AUTO_HIDE);
    hideDock();
}

void DockWindow::onToggle() {
    // Shown or hidden by hand: a full-screen program going no longer brings the bar back.
    fullScreenUserToggled(fullScreen);
    if (IsWindowVisible(hwnd)) {
        if (autoHidePending) {
            KillTimer(hwnd, TIMER_AUTO_HIDE);
            autoHidePending = false;
        }
        hideDock();
        return;
    }
    if (config.dock.hotkeyShowAtCursor) {
        POINT cursor{};
        RECT window{};
        GetCursorPos(&cursor);
        GetWindowRect(hwnd, &window);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        IntRect workArea{};
        bool haveWorkArea = GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor) != 0;
        if (haveWorkArea)
            workArea = {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom};
        IntPoint p = showAtCursorPosition({cursor.x, cursor.y}, window.right - window.left, window.bottom - window.top,
                                          haveWorkArea ? &workArea : nullptr);
        // WM_MOVE leaves the stored place alone while this is set.
        shownAtCursor = true;
        SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(hwnd, SW_SHOWNA);
    // Over a full-screen program a bar that is not topmost would come back behind it:
    // the hotkey brings it to the top of its band, leaving the topmost setting as it is.
    if (fullScreen.active && !config.dock.alwaysOnTop)
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (autoHidesOnLeave(config.dock)) {
        SetTimer(hwnd, TIMER_AUTO_HIDE, 1000, nullptr);
        autoHidePending = true;
    }
}

void DockWindow::installKeyboardHook() {
    if (config.dock.toggleHotkeyKey == 0 || keyboardHook) return;
    currentDock = this;
    keyboardHook = SetWindowsHookExW(WH_KEYBOARD_LL, &DockWindow::keyboardHookProc, GetModuleHandleW(nullptr), 0);
    if (!keyboardHook) currentDock = nullptr;
}

void DockWindow::removeKeyboardHook() {
    if (keyboardHook) {
        UnhookWindowsHookEx(keyboardHook);
        keyboardHook = nullptr;
    }
    hotkeyLatched = false;
    if (currentDock == this) currentDock = nullptr;
}

LRESULT CALLBACK DockWindow::keyboardHookProc(int code, WPARAM wp, LPARAM lp) {
    DockWindow* dock = currentDock;
    if (code == HC_ACTION && dock) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
        const DockSettings& settings = dock->config.dock;
        if (hotkeyEvent(hookKeyEvent(static_cast<uint32_t>(wp), key->vkCode), settings.toggleHotkeyKey,
                        settings.toggleHotkeyMod, dock->hotkeyLatched))
            PostMessageW(dock->hwnd, WM_DOCK_TOGGLE, 0, 0);
    }
    // Never swallowed: the focused program receives the keys too.
    return CallNextHookEx(nullptr, code, wp, lp);
}
