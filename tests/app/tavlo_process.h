// Tavlo.exe started from a folder of its own, for end-to-end tests.
#pragma once

#include <windows.h>

#include <string>

#include "support/test_support.h"
#include "support/window_driver.h"

inline constexpr UINT kDockReload = WM_USER + 1;

// A cell of the bar with the default sizes (cells 56 apart from 9 + 16, 36 wide, in a bar 58
// high), in screen coordinates, and its centre.
RECT dockCell(HWND dock, int index);
POINT dockCellCentre(HWND dock, int index);

class TavloProcess {
public:
    // Copies the freshly built Tavlo.exe into `folder` (its program folder).
    explicit TavloProcess(const std::wstring& folder);
    ~TavloProcess();

    bool start();
    // The dock window of this process, once it is shown.
    HWND waitForDock(DWORD timeoutMs = 15000);
    void stop();
    ChildProcess& process() { return process_; }
    const std::wstring& exePath() const { return exe_; }

private:
    std::wstring folder_;
    std::wstring exe_;
    ChildProcess process_;
};
