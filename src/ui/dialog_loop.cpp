#include "ui/dialog_loop.h"

namespace {
HWND modalDialog = nullptr;
}

void runDialogLoop(const bool& done, const std::function<void()>& cancel) {
    MSG msg{};
    while (!done) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            if (!done) cancel();
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (got == -1) {
            if (!done) cancel();
            return;
        }
        if (handleDialogKey(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

ModalDialogScope::ModalDialogScope(HWND window) {
    modalDialog = window;
}

ModalDialogScope::~ModalDialogScope() {
    modalDialog = nullptr;
}

HWND openModalDialog() {
    if (modalDialog && !IsWindow(modalDialog)) modalDialog = nullptr;
    return modalDialog;
}

bool bringModalDialogToFront() {
    HWND dialog = openModalDialog();
    if (!dialog) return false;
    if (IsIconic(dialog)) ShowWindow(dialog, SW_RESTORE);
    SetForegroundWindow(dialog);
    return true;
}

RECT centredDialogRect(int designWidth, int designHeight) {
    const int width = uiScale(designWidth);
    const int height = uiScale(designHeight);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    return RECT{x, y, x + width, y + height};
}
