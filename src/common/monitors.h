// The monitors a window or a point belongs to.
#pragma once

#include <windows.h>

// The work area (the monitor without the taskbar) of the monitor nearest the point, or the
// virtual screen when the system knows no monitor.
RECT workAreaNear(POINT point);
// The same for the monitor a window is on, and that monitor's whole area.
RECT workAreaOf(HWND window);
RECT monitorAreaOf(HWND window);
