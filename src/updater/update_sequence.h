// The update run started by the window's start button.
#pragma once

#include <windows.h>

#include <cstdint>

#include "updater/file_installer.h"
#include "updater/http_client.h"
#include "updater/update_manifest.h"

// The waits and limits of one run, with the product's values; tests shorten them.
struct UpdateSettings {
    int32_t timeoutMs = 10000;
    // However slowly a server sends the package, one attempt ends after this.
    int32_t deadlineMs = 30 * 60 * 1000;
    // Between two download attempts; a server's Retry-After replaces it, up to maxRetryAfterMs.
    int32_t pauseMs = 1000;
    int32_t maxRetryAfterMs = 10000;
    // After the dock has ended, for the system to let go of its files.
    DWORD dockSettleMs = 500;
    // Before a copy is tried again after a sharing violation.
    DWORD sharingPauseMs = kSharingPauseMs;
    // "更新完成！即将重启应用程序..." stays this long before the dock starts again.
    DWORD donePauseMs = 2000;
    // The least time between two download reports.
    DWORD progressIntervalMs = 250;
};

// The download's reporter: the window's bar and text through the process-wide updaterWindow, at
// most once per interval and always for the last byte; false once the program is ending.
HttpProgress downloadReporter(DWORD intervalMs);

// Runs one whole update on the calling (detached) worker thread: download, digest check,
// extraction, closing the dock, backup, install with roll-back, clean-up and restart. Reports
// through the process-wide updaterWindow; must hold a FileWorkScope while it changes the
// installation folder.
void runUpdateSequence(UpdateManifest manifest, const UpdateSettings& settings = {});
