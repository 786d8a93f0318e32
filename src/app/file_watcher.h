// Watches one file of a folder: a thread of its own sleeps in the system until the folder
// reports a change and then posts a message to a window. An idle watcher uses no CPU.
#pragma once

#include <windows.h>

#include <string>

#include "common/owned.h"
#include "common/thread.h"

class FileWatcher {
public:
    FileWatcher() = default;
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Posts message (no parameters) to window after every change that may concern the file
    // named fileName inside folder: written, created, deleted, renamed to or from it, or
    // changes too many to tell apart. Returns once changes are being reported; false when
    // the folder cannot be watched.
    bool start(const std::wstring& folder, const std::wstring& fileName, HWND window, UINT message);
    // Ends the watching; no message is posted after it returns.
    void stop();
    bool watching() const { return thread_.joinable(); }

private:
    OwnedFile folder_;
    OwnedHandle stopEvent_;
    OwnedHandle changeEvent_;
    Thread thread_;
};
