// The icon workers: threads with a COM apartment and a WIC factory of their
// own that decode icon pictures, so that a slow disk or an unreachable share
// never stalls the interface thread. A thread is dear (under Wine each one
// keeps about a megabyte), so one does the work and ends once the queue is
// empty; another starts only while requests wait and the queue has not moved
// for a while (a decode that does not come back), so one such target holds up
// no other. The owner's thread looks for that stall while it waits for results
// and, as long as requests wait, on a timer of its message loop. The queue is
// the one place in the dock program where threads share data, under one lock.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dock/icons.h"

// Decodes one text at size x size on the worker (decodeIcon unless a test
// gives another). The factory may be null when WIC is unavailable.
using IconDecoder =
    std::function<std::optional<IconPixels>(IWICImagingFactory* factory, const std::wstring& text, uint32_t size)>;

IconDecoder defaultIconDecoder();

struct IconResult {
    std::wstring text;
    uint32_t size = 0;
    uint64_t generation = 0;
    std::optional<IconPixels> pixels;  // nothing: the text has no icon
};

struct IconQueue;

// At most this many threads decode at once.
inline constexpr int kIconWorkerThreads = 3;
// A queue that has not moved for this long while requests wait gets another thread.
inline constexpr DWORD kIconQueueStallMs = 150;

// Used from one thread, its owner's (the interface thread in the dock).
class IconWorker {
public:
    explicit IconWorker(IconDecoder decoder);
    // Never waits: decodes in progress finish on their threads, which then
    // report nothing and end. The queue lives until every side lets go of it.
    ~IconWorker();
    IconWorker(const IconWorker&) = delete;
    IconWorker& operator=(const IconWorker&) = delete;

    // The window that gets `message` posted when results are waiting (one post
    // until takeResults); null posts nothing.
    void notify(HWND window, UINT message);
    // A thread starts with the first request that finds none running.
    void request(const std::wstring& text, uint32_t size, uint64_t generation);
    // Forgets the requests that have not started.
    void dropQueued();
    std::vector<IconResult> takeResults();
    // Waits up to `milliseconds` for a result; true when one is waiting.
    bool waitForResult(DWORD milliseconds);
    // Threads running now (for tests).
    int threads() const;

private:
    static void CALLBACK onStallTimer(HWND, UINT, UINT_PTR timer, DWORD);
    void lookForStall();
    void stopStallTimer();

    std::shared_ptr<IconQueue> queue_;
    UINT_PTR stallTimer_ = 0;  // a thread timer of the owner's thread, while requests wait
};
