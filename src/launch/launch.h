// Starting app items on short-lived worker threads.
#pragma once

#include <string>
#include <string_view>

#include "common/paths.h"
#include "config/config.h"
#include "config/targets.h"

struct LaunchRequest {
    std::wstring target;
    std::wstring workingFolder;  // empty for web addresses and shell locations
};

// The request an item turns into, with relative paths against programFolder.
LaunchRequest makeLaunchRequest(const DockItem& item, const std::wstring& programFolder);
// Prepares the request and starts it on a detached worker thread.
void launchItem(const DockItem& item);
// The worker's body: opens or starts the target; consumes the request.
void runLaunchRequest(LaunchRequest* request);

// Test hook: when set, called first on the thread that carries out each request.
using LaunchObserver = void (*)(const LaunchRequest& request);
void setLaunchObserver(LaunchObserver observer);
