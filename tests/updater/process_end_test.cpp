// How the interface thread ends: it raises cancelRequested and waits for file work to finish;
// the workers' news never waits for it and shows once the window reads its messages again.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/owned.h"
#include "support/test_support.h"
#include "updater/updater_process.h"
#include "updater/updater_test_support.h"
#include "updater/updater_window.h"

namespace {
struct Work {
    UpdaterWindow* window;
    std::atomic<bool> inFileWork{false};
    std::atomic<bool> checkReported{false};
    std::atomic<bool> finished{false};
};

// True once the interface thread has begun to end the program (and so to wait).
bool endingBegun() {
    return waitUntil([] { return cancelRequested.load(); }, std::chrono::seconds(30));
}

// Holds file work, and reports to the window while the interface thread is already waiting
// (after the check, so that the failure is the last news).
DWORD WINAPI fileWorker(void* parameter) {
    auto* work = static_cast<Work*>(parameter);
    {
        FileWorkScope scope;
        if (!scope.ok()) return 1;
        work->inFileWork = true;
        if (!endingBegun() || !waitUntil([&] { return work->checkReported.load(); }, std::chrono::seconds(30)))
            return 1;
        work->window->setState(UpdaterState::RollingBack, L"");
        work->window->setError(L"无法覆盖文件: Tavlo.exe");
        work->finished = true;
    }
    return 0;
}

DWORD WINAPI reportingCheck(void* parameter) {
    auto* work = static_cast<Work*>(parameter);
    if (endingBegun()) work->window->setProgress(10, L"late report");
    work->checkReported = true;
    return 0;
}

TEST(UpdaterProcessEnd, WaitsForFileWorkWhileWorkersPostTheirNews) {
    UpdaterWindow window;
    ASSERT_TRUE(window.create(GetModuleHandleW(nullptr), UpdaterMode::Ui));
    Work work{&window};
    OwnedHandle worker(CreateThread(nullptr, 0, &fileWorker, &work, 0, nullptr));
    ASSERT_TRUE(waitUntil([&] { return work.inFileWork.load(); }, std::chrono::seconds(10)));
    OwnedHandle check(CreateThread(nullptr, 0, &reportingCheck, &work, 0, nullptr));

    endWorkersAndWait(check.get());
    EXPECT_TRUE(cancelRequested);
    EXPECT_TRUE(work.finished);
    EXPECT_EQ(WaitForSingleObject(check.get(), 0), WAIT_OBJECT_0);
    // Nothing a worker said has reached the window's fields or controls yet: only posted.
    EXPECT_EQ(window.state, UpdaterState::Checking);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(window.state, UpdaterState::Failed);
    EXPECT_EQ(window.progress, 10);
    EXPECT_EQ(controlText(window.hwnd, IDC_STATUS), L"更新失败：无法覆盖文件: Tavlo.exe");

    // No file work may begin once the program is ending.
    EXPECT_FALSE(beginFileWork());
    WaitForSingleObject(worker.get(), 10000);
}
// A detached worker may still report after the window is gone: its news is dropped.
TEST(UpdaterProcessEnd, NewsAfterTheWindowIsGoneIsDropped) {
    UpdaterWindow window;
    ASSERT_TRUE(window.create(GetModuleHandleW(nullptr), UpdaterMode::Ui));
    window.destroy();
    std::thread late([&] {
        window.setError(L"too late");
        window.close();
    });
    late.join();
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_UPDATER_EVENTS, WM_UPDATER_EVENTS, PM_REMOVE));
    EXPECT_EQ(window.state, UpdaterState::Checking);
}
}  // namespace
