// The icon workers: a few threads, each with a COM apartment and a WIC factory
// of its own, that decode icon pictures so that a slow disk or an unreachable
// share never stalls the interface thread (and one such target does not hold
// up all the others). Their queue is the one place in the dock program where
// threads share data, under one lock.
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

inline constexpr int kIconWorkerThreads = 3;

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
    // The threads start with the first request.
    void request(const std::wstring& text, uint32_t size, uint64_t generation);
    // Forgets the requests that have not started.
    void dropQueued();
    std::vector<IconResult> takeResults();
    // Waits up to `milliseconds` for a result; true when one is waiting.
    bool waitForResult(DWORD milliseconds);

private:
    std::shared_ptr<IconQueue> queue_;
};
