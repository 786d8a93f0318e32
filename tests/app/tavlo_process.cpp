/*
 * Runs a copy of the built program as a child process, finds its dock window and works out cell
 * positions from where that window is now.
 */
#include "app/tavlo_process.h"

RECT dockCell(HWND dock, int index) {
    RECT bar{};
    GetWindowRect(dock, &bar);
    // With the bar's left at 100, index 2 gives 100 + 25 + 112 = 237.
    const int left = bar.left + 25 + 56 * index;
    return RECT{left, bar.top + 11, left + 36, bar.top + 11 + 36};
}

POINT dockCellCentre(HWND dock, int index) {
    const RECT cell = dockCell(dock, index);
    return POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
}

TavloProcess::TavloProcess(const std::wstring& folder) : folder_(folder), exe_(folder + L"\\Tavlo.exe") {
    CopyFileW(buildPath("bin/Tavlo.exe").c_str(), exe_.c_str(), FALSE);
}

TavloProcess::~TavloProcess() {
    stop();
}

bool TavloProcess::start() {
    process_ = ChildProcess(L"\"" + exe_ + L"\"", folder_);
    return process_.started();
}

HWND TavloProcess::waitForDock(DWORD timeoutMs) {
    HWND dock = nullptr;
    waitUntil(
        [&] {
            dock = findWindowOfProcess(L"TavloDockWindowClass", process_.pid());
            return dock && IsWindowVisible(dock);
        },
        std::chrono::milliseconds(timeoutMs));
    // After a timeout this is the last poll's find: null, or a window still hidden.
    return dock;
}

void TavloProcess::stop() {
    process_.terminate();
}
