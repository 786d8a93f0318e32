// A DockWindow created in the test process on a folder of its own, and real
// input injected through SendInput.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/dock_window.h"
#include "app/tavlo_process.h"
#include "support/test_support.h"
#include "support/window_driver.h"

class LiveDock {
public:
    explicit LiveDock(const std::string& configJson, DockWindowOptions options = {});
    ~LiveDock();

    DockWindow& dock() { return *dock_; }
    HWND hwnd() const { return dock_->window(); }
    TempFolder& folder() { return folder_; }
    // Screen point of a client point of the dock window.
    POINT toScreen(int clientX, int clientY) const;

private:
    TempFolder folder_;
    std::unique_ptr<DockWindow> dock_;
};

// A path as a JSON string body: every backslash doubled.
std::string jsonPath(const std::wstring& path);

// Alt held through X as well: Wine re-reads the keyboard from X whenever a
// window gains the focus or the pointer, and X knows nothing of injected keys.
void holdAlt(bool down);
