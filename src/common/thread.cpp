#include "common/thread.h"

#include "common/diagnostics.h"

namespace thread_detail {

HANDLE create(LPTHREAD_START_ROUTINE entry, void* parameter) {
    HANDLE thread = CreateThread(nullptr, 0, entry, parameter, 0, nullptr);
    if (!thread) noteLastError(L"start a thread");
    return thread;
}

}  // namespace thread_detail
