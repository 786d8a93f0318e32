#include "dock/icon_worker.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "common/diagnostics.h"
#include "common/owned.h"
#include "common/thread.h"

struct IconRequest {
    std::wstring text;
    uint32_t size = 0;
    uint64_t generation = 0;
};

// Shared by the owner and the worker threads; whoever lets go last frees it,
// so no worker touches freed memory when the dock reloads or exits.
struct IconQueue {
    explicit IconQueue(IconDecoder d) : decoder(std::move(d)) {}

    const IconDecoder decoder;
    // Set while results wait to be taken.
    const OwnedHandle resultReady{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    std::mutex lock;  // guards everything below
    std::deque<IconRequest> requests;
    std::vector<IconResult> results;
    HWND window = nullptr;
    UINT message = 0;
    bool posted = false;
    int threads = 0;  // running; each takes requests until none is left
    DWORD moved = 0;  // when a request was last taken or a thread started
    bool stopped = false;
};

namespace {

// The stall timers of this thread's workers: a timer procedure learns only its id.
thread_local std::map<UINT_PTR, IconWorker*> stallTimers;

std::optional<IconPixels> decodeSafely(const IconQueue& queue, IWICImagingFactory* factory,
                                       const IconRequest& request) {
    try {
        return queue.decoder(factory, request.text, request.size);
    } catch (...) {
        // An exception must not end the program from a worker.
        noteException(L"decode the icon " + request.text);
        return std::nullopt;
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

// Nothing when the thread is to end: the queue is empty or its owner gone.
std::optional<IconRequest> nextRequest(IconQueue& queue) {
    std::lock_guard guard(queue.lock);
    if (queue.stopped || queue.requests.empty()) {
        --queue.threads;
        return std::nullopt;
    }
    IconRequest request = std::move(queue.requests.front());
    queue.requests.pop_front();
    queue.moved = GetTickCount();
    return request;
}

void iconThread(const std::shared_ptr<IconQueue>& queue) {
    ComScope com;
    ComPtr<IWICImagingFactory> factory = createImagingFactory();
    while (std::optional<IconRequest> request = nextRequest(*queue)) {
        std::optional<IconPixels> pixels = decodeSafely(*queue, factory.Get(), *request);
        deliver(*queue, std::move(*request), std::move(pixels));
        // An apartment thread keeps its messages moving.
        pumpThreadMessages();
    }
}

// Called under the queue's lock. The thread keeps the queue alive; nobody waits for it.
bool startWorker(const std::shared_ptr<IconQueue>& queue) {
    // Shell icon handlers run on it.
    if (!startDetachedThread([queue] { iconThread(queue); }, kShellThreadStackBytes)) return false;
    ++queue->threads;
    queue->moved = GetTickCount();
    return true;
}

// Another thread when requests wait behind decodes that have not come back.
// True while requests wait (called under the queue's lock).
bool spareIfStalled(const std::shared_ptr<IconQueue>& queue) {
    if (queue->stopped || queue->requests.empty()) return false;
    if (queue->threads < kIconWorkerThreads && GetTickCount() - queue->moved >= kIconQueueStallMs) startWorker(queue);
    return true;
}

}  // namespace

IconDecoder defaultIconDecoder() {
    return [](IWICImagingFactory* factory, const std::wstring& text, uint32_t size) {
        return decodeIcon(factory, text, size);
    };
}

IconWorker::IconWorker(IconDecoder decoder) : queue_(std::make_shared<IconQueue>(std::move(decoder))) {}

IconWorker::~IconWorker() {
    stopStallTimer();
    std::lock_guard guard(queue_->lock);
    queue_->stopped = true;
    queue_->requests.clear();
    queue_->window = nullptr;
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
    IconRequest request{text, size, generation};
    bool queued = false;
    bool waiting = false;
    {
        std::lock_guard guard(queue_->lock);
        if (queue_->threads > 0 || startWorker(queue_)) {
            queue_->requests.push_back(std::move(request));
            queued = true;
            waiting = spareIfStalled(queue_);
        }
    }
    if (!queued) {
        // No thread could be made: the decode runs here rather than never.
        // NOLINTNEXTLINE(bugprone-use-after-move): request is moved from only when it is queued.
        std::optional<IconPixels> pixels = decodeSafely(*queue_, imagingFactory(), request);
        deliver(*queue_, std::move(request), std::move(pixels));
        return;
    }
    if (waiting && stallTimer_ == 0) {
        stallTimer_ = SetTimer(nullptr, 0, kIconQueueStallMs, &IconWorker::onStallTimer);
        if (stallTimer_ != 0) stallTimers[stallTimer_] = this;
    }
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
    if (!queue_->resultReady) return false;
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        const DWORD slice = spent >= milliseconds ? 0 : std::min(milliseconds - spent, kIconQueueStallMs);
        if (WaitForSingleObject(queue_->resultReady.get(), slice) == WAIT_OBJECT_0) return true;
        if (slice == 0) return false;
        // No message loop runs meanwhile, so the stall timer cannot.
        std::lock_guard guard(queue_->lock);
        spareIfStalled(queue_);
    }
}

int IconWorker::threads() const {
    std::lock_guard guard(queue_->lock);
    return queue_->threads;
}

void CALLBACK IconWorker::onStallTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    const auto found = stallTimers.find(timer);
    if (found == stallTimers.end()) {
        KillTimer(nullptr, timer);
        return;
    }
    found->second->lookForStall();
}

void IconWorker::lookForStall() {
    bool waiting = false;
    {
        std::lock_guard guard(queue_->lock);
        waiting = spareIfStalled(queue_);
    }
    if (!waiting) stopStallTimer();
}

void IconWorker::stopStallTimer() {
    if (stallTimer_ == 0) return;
    KillTimer(nullptr, stallTimer_);
    stallTimers.erase(stallTimer_);
    stallTimer_ = 0;
}
