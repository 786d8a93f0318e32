#include "updater/updater_process.h"

#include <initializer_list>
#include <mutex>

std::wstring appPath;
std::wstring appDir;
std::atomic<bool> cancelRequested{false};
UpdaterWindow* updaterWindow = nullptr;

namespace {
std::mutex fileWorkMutex;
int fileWorkCount = 0;

// Manual-reset, signalled while no file work is running. Never closed: workers may outlive main.
HANDLE fileWorkIdle() {
    static HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return event;
}
}  // namespace

bool beginFileWork() {
    std::lock_guard<std::mutex> lock(fileWorkMutex);
    if (cancelRequested) return false;
    if (fileWorkCount++ == 0) ResetEvent(fileWorkIdle());
    return true;
}

void endFileWork() {
    std::lock_guard<std::mutex> lock(fileWorkMutex);
    if (--fileWorkCount == 0) SetEvent(fileWorkIdle());
}

void raiseCancel() {
    // Under the lock, so no file work can begin between the flag and a wait for it.
    std::lock_guard<std::mutex> lock(fileWorkMutex);
    cancelRequested = true;
}

void endWorkersAndWait(HANDLE checkThread) {
    raiseCancel();
    // Workers only post to the window, but whatever sends to this thread meanwhile is served. Once
    // the flag is up no new file work can begin, so the two waits may run one after the other.
    for (HANDLE handle : {fileWorkIdle(), checkThread}) {
        if (!handle) continue;
        while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}
