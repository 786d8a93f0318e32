// The one way both programs start a thread: `Thread` owns it and joins it, and
// `startDetachedThread` is for work nobody may wait for (it owns what it uses).
// The work is any callable, moved onto the new thread; when no thread can be made
// it has not run and the caller decides what happens instead. A thread only reserves
// its stack's address space (pages are committed as it grows), and a small one by
// default: our own work is shallow, and each reservation counts at start. Waiting for
// a handle is no thread of ours: a pool wait (OwnedWait) costs one slot of a shared one.
#pragma once

#include <windows.h>

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "common/owned.h"

// Enough for our own work (file, HTTP, zip and JSON code, none of it recursing deeply).
inline constexpr SIZE_T kThreadStackBytes = SIZE_T{256} * 1024;
// For threads that run other vendors' shell code (icon handlers, ShellExecute's verbs),
// which expects the system's usual stack.
inline constexpr SIZE_T kShellThreadStackBytes = SIZE_T{1024} * 1024;

namespace thread_detail {
// CreateThread reserving stackBytes; null when it fails.
HANDLE create(LPTHREAD_START_ROUTINE entry, void* parameter, SIZE_T stackBytes);

template <typename Work>
DWORD WINAPI run(void* parameter) {
    std::unique_ptr<Work> work(static_cast<Work*>(parameter));
    (*work)();
    return 0;
}

template <typename Work>
OwnedHandle start(Work&& work, SIZE_T stackBytes) {
    using Stored = std::decay_t<Work>;
    std::unique_ptr<Stored> handOver;
    try {
        handOver = std::make_unique<Stored>(std::forward<Work>(work));
    } catch (const std::bad_alloc&) {
        return {};  // no memory for the work is no thread
    }
    OwnedHandle thread(create(&run<Stored>, handOver.get(), stackBytes));
    if (thread) (void)handOver.release();  // the thread owns it now
    return thread;
}
}  // namespace thread_detail

// A thread that is joined before its owner goes.
class Thread {
public:
    Thread() = default;
    ~Thread() { join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    Thread(Thread&& other) noexcept = default;
    Thread& operator=(Thread&& other) noexcept {
        join();
        handle_ = std::move(other.handle_);
        return *this;
    }

    // Runs work on a new thread (a running one is joined first); false when none could be made.
    template <typename Work>
    bool start(Work&& work, SIZE_T stackBytes = kThreadStackBytes) {
        join();
        handle_ = thread_detail::start(std::forward<Work>(work), stackBytes);
        return static_cast<bool>(handle_);
    }
    // True from a successful start until join.
    bool joinable() const { return static_cast<bool>(handle_); }
    // Waits for the thread to end; nothing when none runs.
    void join() {
        if (!handle_) return;
        WaitForSingleObject(handle_.get(), INFINITE);
        handle_.reset();
    }
    // For waits of the caller's own (signalled once the thread has ended); null when none runs.
    HANDLE handle() const { return handle_.get(); }

private:
    OwnedHandle handle_;
};

// Runs work on a thread that is never waited for; false when none could be made.
template <typename Work>
bool startDetachedThread(Work&& work, SIZE_T stackBytes = kThreadStackBytes) {
    return static_cast<bool>(thread_detail::start(std::forward<Work>(work), stackBytes));
}
