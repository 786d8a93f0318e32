#include "common/monitors.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>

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

BOOL CALLBACK addMonitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(handle, &info)) {
        reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
            Monitor{toIntRect(info.rcMonitor), toIntRect(info.rcWork), (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    }
    return TRUE;
}

int toInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Moves [low, high) inside [min, max) without changing its length; too long, it starts at min.
void shiftInto(int64_t& low, int64_t& high, int64_t min, int64_t max) {
    const int64_t length = high - low;
    if (length > max - min || low < min) {
        low = min;
    } else if (high > max) {
        low = max - length;
    }
    high = low + length;
}

// How far apart two intervals lie; 0 when they touch or overlap.
int64_t gapBetween(int64_t low1, int64_t high1, int64_t low2, int64_t high2) {
    return std::max<int64_t>({low2 - high1, low1 - high2, 0});
}

}  // namespace

std::vector<Monitor> currentMonitors() {
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors));
    if (monitors.empty()) {
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        const RECT screen = work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        monitors.push_back(Monitor{toIntRect(screen), toIntRect(work), true});
    }
    std::stable_partition(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    return monitors;
}

IntRect boundsOf(const std::vector<Monitor>& monitors) {
    if (monitors.empty()) return IntRect{};
    IntRect bounds = monitors.front().rect;
    for (const Monitor& m : monitors) {
        bounds.left = std::min(bounds.left, m.rect.left);
        bounds.top = std::min(bounds.top, m.rect.top);
        bounds.right = std::max(bounds.right, m.rect.right);
        bounds.bottom = std::max(bounds.bottom, m.rect.bottom);
    }
    return bounds;
}

const Monitor* primaryMonitor(const std::vector<Monitor>& monitors) {
    for (const Monitor& m : monitors) {
        if (m.primary) return &m;
    }
    return monitors.empty() ? nullptr : &monitors.front();
}

bool onSomeMonitor(int64_t x, int64_t y, const std::vector<Monitor>& monitors) {
    return std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& m) {
        return m.rect.left <= x && x < m.rect.right && m.rect.top <= y && y < m.rect.bottom;
    });
}

int monitorNearest(const IntRect& rect, const std::vector<Monitor>& monitors) {
    int best = -1;
    double bestOverlap = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const IntRect& m = monitors[i].rect;
        const int64_t w = std::min<int64_t>(rect.right, m.right) - std::max<int64_t>(rect.left, m.left);
        const int64_t h = std::min<int64_t>(rect.bottom, m.bottom) - std::max<int64_t>(rect.top, m.top);
        const double overlap = static_cast<double>(w) * static_cast<double>(h);
        if (w > 0 && h > 0 && overlap > bestOverlap) {
            bestOverlap = overlap;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) return best;
    // Overlapping none: the closest one.
    double bestDistance = HUGE_VAL;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const IntRect& m = monitors[i].rect;
        const double dx = static_cast<double>(gapBetween(rect.left, rect.right, m.left, m.right));
        const double dy = static_cast<double>(gapBetween(rect.top, rect.bottom, m.top, m.bottom));
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

IntRect fitInside(const IntRect& rect, const IntRect& bounds) {
    int64_t left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
    shiftInto(left, right, bounds.left, bounds.right);
    shiftInto(top, bottom, bounds.top, bounds.bottom);
    return IntRect{toInt(left), toInt(top), toInt(right), toInt(bottom)};
}

IntRect centredIn(const IntRect& work, int width, int height) {
    const int64_t w = std::max(width, 0);
    const int64_t h = std::max(height, 0);
    const int64_t left = work.left + (static_cast<int64_t>(work.right) - work.left - w) / 2;
    const int64_t top = work.top + (static_cast<int64_t>(work.bottom) - work.top - h) / 2;
    // Wider than the work area, the centred left lies outside it: fitInside brings it back.
    const IntRect centred{toInt(left), toInt(top), toInt(left + w), toInt(top + h)};
    return fitInside(centred, work);
}

RECT workAreaNear(POINT point) {
    return areaOf(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), true);
}

RECT workAreaOf(HWND window) {
    return areaOf(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), true);
}

RECT monitorAreaOf(HWND window) {
    return areaOf(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), false);
}
