/*
 * Makes the raw thread for the header's templates; on a null return the caller still owns the
 * parameter.
 */
#include "common/thread.h"

#include "common/diagnostics.h"

namespace thread_detail {

HANDLE create(LPTHREAD_START_ROUTINE entry, void* parameter, SIZE_T stackBytes) {
    HANDLE thread = CreateThread(nullptr, stackBytes, entry, parameter, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) noteLastError(L"start a thread");
    return thread;
}

}  // namespace thread_detail
