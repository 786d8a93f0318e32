/*
 * Moves the manifest into a detached worker that runs the whole update; if no thread starts, a
 * published window shows the error.
 */
#include "updater/update_start.h"

#include <windows.h>

#include "common/thread.h"
#include "updater/update_sequence.h"
#include "updater/updater_process.h"
#include "updater/updater_window.h"

void startUpdateSequence(UpdateManifest manifest) {
    const bool started =
        startDetachedThread([manifest = std::move(manifest)]() mutable { runUpdateSequence(std::move(manifest)); });
    if (!started && updaterWindow) updaterWindow->setError(L"无法启动更新");
}
