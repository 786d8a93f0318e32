// The dock window's private messages, known to every window that talks to it.
#pragma once

#include <windows.h>

// Re-read config.json and apply it (sent after another window wrote the file).
inline constexpr UINT WM_DOCK_RELOAD = WM_USER + 1;
// Show or hide the dock (posted by the keyboard hook).
inline constexpr UINT WM_DOCK_TOGGLE = WM_APP + 1;
