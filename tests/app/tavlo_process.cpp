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
    return dock;
}

void TavloProcess::stop() {
    process_.terminate();
}

void pumpMessages(DWORD milliseconds) {
    DWORD end = GetTickCount() + milliseconds;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (static_cast<int>(end - GetTickCount()) > 0);
}
