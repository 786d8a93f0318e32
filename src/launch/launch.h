// Starting app items on short-lived worker threads.
#pragma once

#include <string>
#include <string_view>

#include "common/targets.h"
#include "config/config.h"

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

// The shell's combination of a folder and a path (root-relative and absolute paths,
// "." and ".." resolved) without its 260-character limit; used for long results.
std::wstring combineWithoutLimit(const std::wstring& folder, const std::wstring& path);
// The shell's function where the result is sure to fit its buffer; longer results by
// combineWithoutLimit, so nothing is cut or dropped. Empty when the shell refuses.
std::wstring combineFolderPath(const std::wstring& folder, const std::wstring& path);

// Test hook: when set, called first on the thread that carries out each request.
using LaunchObserver = void (*)(const LaunchRequest& request);
void setLaunchObserver(LaunchObserver observer);
