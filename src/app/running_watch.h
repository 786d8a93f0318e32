// Which of the bar's items has its program running, for the dots under the icons: each app's
// program is resolved once per full apply (a shortcut through its target), and the watch of
// the other programs' windows tells when one comes or goes. It also reports foreground changes,
// for stepping aside for full-screen programs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/window_watch.h"
#include "config/config.h"
#include "dock/layout.h"

class RunningWatch {
public:
    // `folder` resolves relative paths (the program folder).
    explicit RunningWatch(std::wstring folder) : folder_(std::move(folder)) {}

    bool start(HINSTANCE instance, WindowWatch::Callbacks callbacks);
    bool started() const { return windows_.started(); }
    // After an apply: the programs to watch; `reresolve` after a full one (shortcuts may point
    // elsewhere now).
    void follow(const DockConfig& config, bool reresolve);
    // Works the running slots out again; true when a dot came or went.
    bool refresh(const DockConfig& config, const Layout& lay);
    bool isSlotRunning(int slot) const;
    // By slot: its program runs.
    const std::vector<uint8_t>& slots() const { return slots_; }
    const WindowWatch& windows() const { return windows_; }

private:
    const std::wstring& programOf(const DockItem& item);

    std::wstring folder_;
    WindowWatch windows_;
    // An item's program by its path and relative flag.
    std::map<std::pair<std::wstring, bool>, std::wstring> programs_;
    std::vector<uint8_t> slots_;
};
