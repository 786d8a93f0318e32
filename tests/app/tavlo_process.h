// Tavlo.exe started from a folder of its own, for end-to-end tests.
#pragma once

#include <windows.h>

#include <string>

#include "support/test_support.h"
#include "support/window_driver.h"

inline constexpr UINT kDockReload = WM_USER + 1;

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
