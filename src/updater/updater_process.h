// Values shared by the updater's threads, set once at start-up.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

struct UpdaterWindow;

extern std::wstring appPath;
extern std::wstring appDir;
// Raised by the interface thread once its message loop has ended.
extern std::atomic<bool> cancelRequested;
// The one window, published before any worker starts.
extern UpdaterWindow* updaterWindow;

// Work that changes the installation folder (backup, install, roll-back) must not be cut off by the
// end of the process. beginFileWork refuses once cancelRequested is set; otherwise the process waits
// for the matching endFileWork before it ends.
bool beginFileWork();
void endFileWork();

// Raises cancelRequested; from then on no file work can begin.
void raiseCancel();

// Interface thread, after its loop: raises cancelRequested and waits until no file work is running
// and the given thread (may be null) has ended. Messages sent meanwhile are served.
void endWorkersAndWait(HANDLE checkThread);

// Holds file work for a scope; ok() is false when the program is already ending.
class FileWorkScope {
public:
    FileWorkScope() : ok_(beginFileWork()) {}
    ~FileWorkScope() {
        if (ok_) endFileWork();
    }
    FileWorkScope(const FileWorkScope&) = delete;
    FileWorkScope& operator=(const FileWorkScope&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};
