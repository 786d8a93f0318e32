// Asks the screen-reader stand-in (tests/ui/msaa_client.exe) about a window from another
// process, while this thread serves its own windows (the window asked about may be one).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/test_support.h"

// One line of the reader's answer, split at its tabs.
using ReaderLine = std::vector<std::wstring>;

// Runs the client with the command and its arguments (the window first) and returns its lines;
// none when it failed or did not end within the time.
std::vector<ReaderLine> askReader(const std::wstring& command, HWND window, const std::vector<std::wstring>& args = {},
                                  DWORD timeoutMs = 30000);

// A reader that goes on beside the test: listening for the focus events of a window (its lines
// arrive as the events do), or holding the window's object while the window goes.
class ReaderListener {
public:
    ReaderListener(HWND window, int events);
    ReaderListener(const std::wstring& command, HWND window);
    // Serves this thread until the reader listens (or holds); false when it gave up.
    bool ready(DWORD timeoutMs = 15000);
    // What it wrote since: for focus events, the child id and the name the reader read for it.
    std::vector<ReaderLine> heard() const;
    // Serves this thread until `count` lines were written.
    bool waitFor(size_t count, DWORD timeoutMs = 15000);

private:
    std::vector<ReaderLine> lines() const;

    TempFolder folder_;
    std::wstring out_;
    ChildProcess process_;
};
