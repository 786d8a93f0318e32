/*
 * Runs a private copy of Tavlo.exe as a child process, finds its dock window and ends the process
 * again at destruction.
 */
#include "app/tavlo_process.h"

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
    // After a timeout this is the last lookup's result: null, or a window that is still hidden.
    return dock;
}

void TavloProcess::stop() {
    process_.terminate();
}
