// The start-up worker: fetch, parse and verify the manifest, compare versions
// and tell the window what to show.
#pragma once

#include <functional>
#include <string>

#include "updater/update_manifest.h"
#include "updater/updater_options.h"
#include "updater/updater_window.h"

struct VersionCheckSettings {
    std::wstring manifestUrl;
    std::string publicKeyPem;
    // Starts the update with its own copy of the manifest; run by the start button.
    std::function<void(UpdateManifest)> startUpdate;
    int32_t timeoutMs = 10000;
    // One attempt at the manifest, however slowly a server sends it.
    int32_t deadlineMs = 30000;
    // Between two attempts; a server's Retry-After replaces it, up to maxRetryAfterMs.
    int32_t pauseMs = 1000;
    int32_t maxRetryAfterMs = 10000;
    // True once the program is ending: the transfer stops at its next chance and the check quietly.
    std::function<bool()> cancelCheck;
};

// Runs on its own thread; its last window call is show() or close().
void runVersionCheck(UpdaterWindow& window, const UpdaterOptions& options, const AppVersion& installed,
                     const VersionCheckSettings& settings);
