// The dock window's private messages and its timers, with their intervals: one place for each.
#pragma once

#include <windows.h>

// Re-read config.json and apply it.
inline constexpr UINT WM_DOCK_RELOAD = WM_USER + 1;
// Show or hide the dock (posted by the keyboard hook).
inline constexpr UINT WM_DOCK_TOGGLE = WM_APP + 1;

// Posted by the watcher of the program folder when config.json may have changed.
inline constexpr UINT WM_DOCK_CONFIG_CHANGED = WM_APP + 2;
// Posted by the icon workers: decoded icons are waiting.
inline constexpr UINT WM_DOCK_ICONS = WM_APP + 3;
// Posted by the writer of config.json when a save of the dock's own ended.
inline constexpr UINT WM_DOCK_CONFIG_WRITTEN = WM_APP + 4;
// Posted for a reader's default action on an item (wParam: the slot), done once its call returned.
inline constexpr UINT WM_DOCK_READER_ACTION = WM_APP + 5;

enum DockTimer : UINT_PTR {
    TIMER_FRAME = 1,
    TIMER_UPDATE_CHECK = 2,
    TIMER_FADE = 3,
    TIMER_AUTO_HIDE = 4,
    TIMER_CONFIG_QUIET = 5,  // the follower of config.json looks at the file again
    TIMER_GROUP_HOVER = 20001,
};

inline constexpr UINT kFrameIntervalMs = 8;
inline constexpr UINT kUpdateCheckDelayMs = 300000;  // the silent update check, once, five minutes after start
inline constexpr UINT kFadeIntervalMs = 16;
inline constexpr UINT kAutoHideDelayMs = 1000;  // a bar the hotkey showed hides if the pointer never came
inline constexpr UINT kGroupHoverDelayMs = 120;
