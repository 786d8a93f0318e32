#include "common/monitors.h"

namespace {

RECT virtualScreen() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

RECT areaOf(HMONITOR monitor, bool work) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // Without monitor information the virtual screen is the only bound left.
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return virtualScreen();
    return work ? info.rcWork : info.rcMonitor;
}

}  // namespace

RECT workAreaNear(POINT point) {
    return areaOf(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), true);
}

RECT workAreaOf(HWND window) {
    return areaOf(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), true);
}

RECT monitorAreaOf(HWND window) {
    return areaOf(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), false);
}
