// The dock program from start to exit.
#pragma once

#include <windows.h>

#include "app/dock_window.h"

// Single-instance guard, DPI awareness, the dock window and its message loop.
// Always returns 0.
int runDockProgram(HINSTANCE instance, DockWindowOptions options = {});
