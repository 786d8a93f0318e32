/*
 * Runs icon decodes on a few threads fed from one locked queue. A request is queued and the
 * semaphore released; a worker takes it, decodes it outside the lock and delivers the result,
 * which sets an event and posts a window message unless one is already outstanding. takeResults
 * empties the list and allows the next post. Each thread holds its own reference to the queue, so
 * the owner can mark it stopped and leave without waiting.
 */
#include "dock/icon_worker.h"

#include <climits>
#include <deque>
#include <mutex>
#include <utility>

#include "common/owned.h"

struct IconRequest {
    std::wstring text;
    uint32_t size = 0;
    uint64_t generation = 0;
};

// Shared by the owner and the worker threads; whoever lets go last frees it,
// so no worker touches freed memory when the dock reloads or exits.
struct IconQueue {
    explicit IconQueue(IconDecoder d) : decoder(std::move(d)) {}

    // Called without the lock and by several threads at once, so a decoder must not change shared
    // data unguarded.
    const IconDecoder decoder;
    // One count per request (and one per thread to stop), so that every idle thread can be woken.
    const OwnedHandle work{CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)};
    // Set while results wait to be taken.
    const OwnedHandle resultReady{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    std::mutex lock;  // guards everything below
    std::deque<IconRequest> requests;
    std::vector<IconResult> results;
    HWND window = nullptr;
    UINT message = 0;
    // A message is on its way and takeResults has not run since; further results are not announced
    // separately.
    bool posted = false;
    bool started = false;
    bool workerless = false;  // no thread could be made: decodes run in request
    int threads = 0;
    bool stopped = false;
};

namespace {

// A decoder that throws yields an empty result, so the cache marks the text as failed instead of
// waiting for it endlessly.
std::optional<IconPixels> decodeSafely(const IconQueue& queue, IWICImagingFactory* factory,
                                       const IconRequest& request) {
    try {
        return queue.decoder(factory, request.text, request.size);
    } catch (...) {
        return std::nullopt;  // an exception must not end the program from a worker
    }
}

void deliver(IconQueue& queue, IconRequest request, std::optional<IconPixels> pixels) {
    std::lock_guard guard(queue.lock);
    if (queue.stopped) return;
    queue.results.push_back(IconResult{std::move(request.text), request.size, request.generation, std::move(pixels)});
    SetEvent(queue.resultReady.get());
    // When the post fails, posted stays false and the next result tries again.
    if (queue.window && !queue.posted) queue.posted = PostMessageW(queue.window, queue.message, 0, 0) != 0;
}

void pumpThreadMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The queue is checked before each wait, so the semaphore is only a wake-up call. A worker that
// goes straight from one request to the next leaves a count behind, which later costs one extra
// round through the loop.
std::optional<IconRequest> nextRequest(IconQueue& queue) {
    for (;;) {
        {
            std::lock_guard guard(queue.lock);
            if (queue.stopped) return std::nullopt;
            if (!queue.requests.empty()) {
                IconRequest request = std::move(queue.requests.front());
                queue.requests.pop_front();
                return request;
            }
        }
        // An apartment thread keeps its messages moving while it waits.
        HANDLE work = queue.work.get();
        const DWORD woke = MsgWaitForMultipleObjects(1, &work, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0 + 1) {
            pumpThreadMessages();
        } else if (woke != WAIT_OBJECT_0) {
            // A failed wait ends the thread; looping on it would spin.
            return std::nullopt;
        }
    }
}

DWORD WINAPI iconThread(void* parameter) {
    // Takes over the reference that startWorkers put on the heap, then deletes the emptied holder.
    std::shared_ptr<IconQueue> queue = std::move(*static_cast<std::shared_ptr<IconQueue>*>(parameter));
    delete static_cast<std::shared_ptr<IconQueue>*>(parameter);
    ComScope com;
    // Declared after the COM scope so that it is released first, as locals are destroyed in
    // reverse order. It may be null, and decodeIcon then reports no icon.
    ComPtr<IWICImagingFactory> factory = createImagingFactory();
    while (std::optional<IconRequest> request = nextRequest(*queue)) {
        std::optional<IconPixels> pixels = decodeSafely(*queue, factory.Get(), *request);
        deliver(*queue, std::move(*request), std::move(pixels));
    }
    return 0;
}

// The number of threads started (called under the queue's lock).
int startWorkers(const std::shared_ptr<IconQueue>& queue) {
    // Without both handles no worker could be woken or heard, so request decodes on the calling
    // thread instead.
    if (!queue->work || !queue->resultReady) return 0;
    int started = 0;
    for (int i = 0; i < kIconWorkerThreads; ++i) {
        // CreateThread passes a single raw pointer, so the thread's own reference travels on the
        // heap. The thread deletes it; if none was started, that falls to this function.
        auto* handOver = new std::shared_ptr<IconQueue>(queue);
        OwnedHandle thread(CreateThread(nullptr, 0, &iconThread, handOver, 0, nullptr));
        if (!thread) {
            delete handOver;
            break;
        }
        ++started;
    }
    return started;
}

}  // namespace

IconDecoder defaultIconDecoder() {
    return [](IWICImagingFactory* factory, const std::wstring& text, uint32_t size) {
        return decodeIcon(factory, text, size);
    };
}

IconWorker::IconWorker(IconDecoder decoder) : queue_(std::make_shared<IconQueue>(std::move(decoder))) {}

IconWorker::~IconWorker() {
    int threads = 0;
    {
        std::lock_guard guard(queue_->lock);
        queue_->stopped = true;
        queue_->requests.clear();
        queue_->window = nullptr;
        threads = queue_->threads;
    }
    // One count per thread: an idle one wakes and sees stopped, a busy one sees it after its
    // decode.
    if (threads > 0) ReleaseSemaphore(queue_->work.get(), threads, nullptr);
}

void IconWorker::notify(HWND window, UINT message) {
    std::lock_guard guard(queue_->lock);
    queue_->window = window;
    queue_->message = message;
    // A message posted to an earlier window says nothing to the new one, so the announcement
    // starts afresh.
    queue_->posted = false;
    // Results that came before the window existed are announced now.
    if (window && !queue_->results.empty()) queue_->posted = PostMessageW(window, message, 0, 0) != 0;
}

void IconWorker::request(const std::wstring& text, uint32_t size, uint64_t generation) {
    bool workerless = false;
    {
        std::lock_guard guard(queue_->lock);
        if (!queue_->started) {
            // Set before the threads are tried, so a failed start is not repeated with each
            // request.
            queue_->started = true;
            queue_->threads = startWorkers(queue_);
            queue_->workerless = queue_->threads == 0;
        }
        workerless = queue_->workerless;
        if (!workerless) queue_->requests.push_back(IconRequest{text, size, generation});
    }
    if (workerless) {
        IconRequest request{text, size, generation};
        // Runs after the lock is released, because deliver takes the same lock and std::mutex
        // cannot be locked twice by one thread.
        std::optional<IconPixels> pixels = decodeSafely(*queue_, imagingFactory(), request);
        deliver(*queue_, std::move(request), std::move(pixels));
        return;
    }
    ReleaseSemaphore(queue_->work.get(), 1, nullptr);
}

void IconWorker::dropQueued() {
    std::lock_guard guard(queue_->lock);
    // The semaphore counts of the dropped requests remain; workers they wake find the queue empty
    // and wait again.
    queue_->requests.clear();
}

std::vector<IconResult> IconWorker::takeResults() {
    std::lock_guard guard(queue_->lock);
    std::vector<IconResult> results = std::move(queue_->results);
    queue_->results.clear();
    queue_->posted = false;
    // Reset under the lock that deliver holds for SetEvent, so a result that arrives afterwards
    // sets the event again.
    ResetEvent(queue_->resultReady.get());
    return results;
}

bool IconWorker::waitForResult(DWORD milliseconds) {
    // The event is manual-reset: waiting does not use up the signal, which stays until
    // takeResults.
    return queue_->resultReady && WaitForSingleObject(queue_->resultReady.get(), milliseconds) == WAIT_OBJECT_0;
}
