// Shared by the checks of the sessions of their own: per-monitor awareness as Tavlo.exe has
// it, a program that reports the display changes reaching it, and display modes.
#pragma once

#include <windows.h>

#include <string>

#include "support/test_support.h"

// display_listener.exe, started, with its window found; the window's title tells the
// display changes it has seen.
class DisplayListener {
public:
    DisplayListener();
    HWND window() const { return window_; }
    // Waits until the title reads "WM_DISPLAYCHANGE <count> <width>x<height>".
    bool waitForChange(int count, int width, int height);
    std::wstring title() const;

private:
    ChildProcess process_;
    HWND window_ = nullptr;
};

// Changes the primary display's size for the session (not for the registry); the system's code.
LONG changePrimaryDisplaySize(DWORD width, DWORD height);
// The primary display's current mode.
DEVMODEW currentPrimaryMode();
