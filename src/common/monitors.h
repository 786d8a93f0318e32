// The monitors as plain data, and where a window goes on one of them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/geometry.h"

// A rectangle of the system as one of the geometry's.
inline IntRect toIntRect(const RECT& r) {
    return IntRect{r.left, r.top, r.right, r.bottom};
}

// The work area (the monitor without the taskbar) of the monitor nearest the point, or the
// virtual screen when the system knows no monitor.
RECT workAreaNear(POINT point);
// The same for the monitor a window is on, and that monitor's whole area.
RECT workAreaOf(HWND window);
RECT monitorAreaOf(HWND window);

struct Monitor {
    IntRect rect;  // the whole monitor, in virtual-screen pixels
    IntRect work;  // the part that task bars and docked tool bars leave free
    bool primary = false;
};

// The monitors attached now: the primary first, then in the system's order. When the
// system lists none, the primary screen with the work area stands for one.
std::vector<Monitor> currentMonitors();

// The smallest rectangle holding every monitor (the virtual screen); empty without monitors.
IntRect boundsOf(const std::vector<Monitor>& monitors);
// The monitor marked primary, else the first; nullptr without monitors.
const Monitor* primaryMonitor(const std::vector<Monitor>& monitors);
// Whether a point lies on a monitor (their right and bottom edges lie outside).
bool onSomeMonitor(int64_t x, int64_t y, const std::vector<Monitor>& monitors);
// The monitor a rectangle belongs to, as MonitorFromRect with MONITOR_DEFAULTTONEAREST
// picks it: the one it overlaps most, else the closest; -1 without monitors.
int monitorNearest(const IntRect& rect, const std::vector<Monitor>& monitors);

// The rectangle shifted, same size, to lie inside bounds. One wider or taller than bounds
// keeps its left or top edge inside: a window's caption, the bar's first icons.
IntRect fitInside(const IntRect& rect, const IntRect& bounds);
// Where a width x height window goes in a work area: centred, and one larger than the
// area with its top-left corner inside it.
IntRect centredIn(const IntRect& work, int width, int height);
