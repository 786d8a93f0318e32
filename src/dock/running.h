// Which app items are running: the rule that matches the bar's items to the
// programs owning a window on the screen, and where the running dot goes. Free of
// window handles: the file system comes in through a probe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "dock/layout.h"

// What the rule asks the file system.
struct TargetProbe {
    // The file a shortcut points to; empty when it names none or cannot be read.
    std::function<std::wstring(const std::wstring& shortcut)> shortcutTarget;
    std::function<bool(const std::wstring& path)> isFolder;
};

// The program an app item counts as running by: its launch target (relative paths
// against programFolder), a shortcut through its target. Empty when the item never
// counts: a group, an empty path, a web address, a shell location, a folder.
std::wstring runningTarget(const DockItem& item, const std::wstring& programFolder, const TargetProbe& probe);

// The form in which paths compare: "/" taken as "\", letters in upper case (the
// invariant mapping, beyond A to Z, as file names ignore case).
std::wstring pathKey(std::wstring_view path);
// Paths name the same file.
bool samePath(std::wstring_view a, std::wstring_view b);

// A top-level window as the rule sees it.
struct ProgramWindow {
    bool visible = false;
    bool owned = false;
    std::wstring imagePath;  // full image path of the owning process; empty when unknown
};

// A program runs while it owns a visible, unowned top-level window.
bool countsAsRunning(const ProgramWindow& window);
// For each target (empty ones never run), whether a counting window belongs to it.
std::vector<uint8_t> runningFlags(const std::vector<std::wstring>& targets, const std::vector<ProgramWindow>& windows);

// The running dot under an icon: centred below the unscaled cell, inside the bar,
// clear of the icon at its hover size, its radius following the icon size.
struct RunningDot {
    float cx = 0.0f;
    float cy = 0.0f;
    float radius = 0.0f;
};
RunningDot runningDot(const RectF& cell, float clientHeight, int32_t iconSize);
// Pixels the dot may touch (its ring and antialiasing included), for redrawing it alone.
RectF runningDotBounds(const RunningDot& dot);

// The dot's fill and its ring: dark on a light bar, light on a dark one, each
// ringed in the other so it stands out over whatever shows through the bar.
struct RunningDotColors {
    RgbaColor fill;
    RgbaColor ring;
};
RunningDotColors runningDotColors(const RgbaColor& background);
