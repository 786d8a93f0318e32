// The running dots under the icons, and stepping aside for full-screen programs.
#include <cwchar>

#include "app/dock_window.h"
#include "common/shortcut.h"
#include "dock/running.h"

namespace {

// Works out which slots have a running program and when the dock must give way to a full-screen
// window. startWindowWatch ties the watcher's two callbacks to refreshRunningSlots and
// checkFullScreen. applyWindowWatch hands over what to watch and then runs both once, so the state
// is right before the first event. runningPrograms caches the resolved targets, and the drawing
// code reads runningSlots.
TargetProbe fileSystemProbe() {
    TargetProbe probe;
    probe.shortcutTarget = [](const std::wstring& link) { return shortcutTarget(link); };
    probe.isFolder = [](const std::wstring& path) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    };
    return probe;
}

bool isDesktopOrShell(HWND window) {
    if (window == GetDesktopWindow() || window == GetShellWindow()) return true;
    // A longer class name is cut to 15 characters, which still cannot equal either 7-letter name
    // below.
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    // The wallpaper behind the icons after "show desktop".
    return std::wcscmp(name, L"WorkerW") == 0 || std::wcscmp(name, L"Progman") == 0;
}

ForegroundWindow currentForeground() {
    ForegroundWindow facts;
    HWND window = GetForegroundWindow();
    if (!window || !IsWindowVisible(window)) return facts;
    facts.present = true;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    facts.ours = pid == GetCurrentProcessId();
    facts.desktopOrShell = isDesktopOrShell(window);
    facts.minimized = IsIconic(window) != 0;
    RECT client{};
    POINT origin{};
    // A client rectangle starts at 0,0, so its right and bottom are the size. With the origin at
    // 1920,0 and a size of 2560 by 1440, the result is 1920,0,4480,1440.
    if (GetClientRect(window, &client) && ClientToScreen(window, &origin))
        facts.client = IntRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return facts;
}

}  // namespace

void DockWindow::startWindowWatch(HINSTANCE instance) {
    WindowWatch::Callbacks callbacks;
    callbacks.programsChanged = [this] { refreshRunningSlots(); };
    callbacks.foregroundChanged = [this] { checkFullScreen(); };
    if (windowWatch.start(instance, std::move(callbacks))) applyWindowWatch(false);
}

void DockWindow::applyWindowWatch(bool reresolve) {
    if (!hwnd || !windowWatch.started()) return;
    // Shortcuts may point elsewhere now.
    if (reresolve) runningPrograms.clear();
    std::vector<std::wstring> programs;
    if (config.dock.showRunningIndicator) {
        for (const DockItem& item : config.apps) programs.push_back(runningProgramOf(item));
    }
    windowWatch.watchPrograms(programs);
    windowWatch.watchForeground(config.dock.hideForFullScreen);
    refreshRunningSlots();
    checkFullScreen();
}

// Each pair of path and useRelativePath is resolved once, and an empty result is cached as well.
// The reference points into runningPrograms and must not be kept past the clear in
// applyWindowWatch.
const std::wstring& DockWindow::runningProgramOf(const DockItem& item) {
    auto [it, added] = runningPrograms.try_emplace({item.path, item.useRelativePath});
    if (added) it->second = runningTarget(item, folder, fileSystemProbe());
    return it->second;
}

// The range check covers -1 and slots added since the last refresh, which count as not running.
bool DockWindow::isSlotRunning(int slot) const {
    return slot >= 0 && slot < static_cast<int>(runningSlots.size()) && runningSlots[slot] != 0;
}

void DockWindow::refreshRunningSlots() {
    const int slots = slotCount(lay);
    // A negative count would turn into a huge size in the cast. The zeros also stand for groups,
    // and for every slot when the indicator is off, so old dots go away.
    std::vector<uint8_t> now(static_cast<size_t>(std::max(slots, 0)), 0);
    if (config.dock.showRunningIndicator && windowWatch.started()) {
        for (int s = 0; s < slots; ++s) {
            const DockItem* item = itemAtSlot(lay, config, s);
            if (!item || item->type != ItemType::app) continue;
            const std::wstring& program = runningProgramOf(*item);
            now[s] = !program.empty() && windowWatch.isRunning(program);
        }
    }
    // Events that change no dot end here without a frame.
    if (now == runningSlots) return;
    runningSlots = std::move(now);
    // A dot that came or went is drawn at once, and only it.
    if (hwnd && IsWindowVisible(hwnd)) renderFrame(false);
}

void DockWindow::checkFullScreen() {
    if (!hwnd) return;
    bool fullScreenNow = false;
    if (config.dock.hideForFullScreen) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        // The monitor is the dock's own, so a program filling another screen does not hide it. If
        // the query fails, fullScreenNow stays false.
        if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& m = monitor.rcMonitor;
            fullScreenNow = coversMonitor(currentForeground(), IntRect{m.left, m.top, m.right, m.bottom});
        }
    }
    switch (fullScreenStep(fullScreen, fullScreenNow, IsWindowVisible(hwnd) != 0)) {
        case FullScreenAction::hide:
            // The bar is hidden right below, so a pending auto-hide has nothing left to do.
            if (autoHidePending) {
                KillTimer(hwnd, TIMER_AUTO_HIDE);
                autoHidePending = false;
            }
            hideDock();
            break;
        case FullScreenAction::show:
            // At its own place, topmost or not as the settings say.
            ShowWindow(hwnd, SW_SHOWNA);
            break;
        case FullScreenAction::none:
            break;
    }
}
