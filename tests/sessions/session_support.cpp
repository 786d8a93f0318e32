/*
 * Starts the listener program and follows it through its window title, the one channel between the
 * two processes, and reads or changes the primary display's mode.
 */
#include "sessions/session_support.h"

#include <chrono>

DisplayListener::DisplayListener() : process_(L"\"" + buildPath("tests/sessions/display_listener.exe") + L"\"") {
    // The wait's result is dropped: after 20 seconds without a window, window_ stays null, so
    // callers check window() first.
    waitUntil(
        [&] {
            window_ = findWindowOfProcess(L"TavloTestDisplayListener", process_.pid());
            return window_ != nullptr;
        },
        std::chrono::seconds(20));
}

std::wstring DisplayListener::title() const {
    wchar_t text[128] = {};
    if (window_) GetWindowTextW(window_, text, 128);
    return text;
}

bool DisplayListener::waitForChange(int count, int width, int height) {
    // The count must match exactly, so a second change back to 1280x800 is not confused with the
    // first.
    const std::wstring expected =
        L"WM_DISPLAYCHANGE " + std::to_wstring(count) + L" " + std::to_wstring(width) + L"x" + std::to_wstring(height);
    return waitUntil([&] { return title() == expected; }, std::chrono::seconds(20));
}

LONG changePrimaryDisplaySize(DWORD width, DWORD height) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    // Only the fields flagged here are applied.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
}

DEVMODEW currentPrimaryMode() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return mode;
}
