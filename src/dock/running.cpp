/*
 * Decides what is running by comparing paths: an app item is reduced to its program's path, a
 * counting window to its process image, and equal keys mean a match. pathKey puts both sides into
 * the same form before runningFlags looks them up. The dot's place, redraw bounds and colours are
 * computed from plain arguments, with no shared state.
 */
#include "dock/running.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "common/text.h"
#include "config/targets.h"
#include "launch/launch.h"

namespace {

std::wstring withBackslashes(std::wstring path) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

}  // namespace

std::wstring runningTarget(const DockItem& item, const std::wstring& programFolder, const TargetProbe& probe) {
    if (item.type != ItemType::app || item.path.empty() || !isPathTarget(item.path)) return {};
    // "." and ".." go, so the target reads like the path a process reports for itself.
    std::wstring target = combineWithoutLimit(L"", withBackslashes(makeLaunchRequest(item, programFolder).target));
    // One link is followed; without a shortcutTarget function the shortcut's own path stays the
    // target.
    if (endsWithAsciiNoCase(target, L".lnk") && probe.shortcutTarget) {
        const std::wstring linked = probe.shortcutTarget(target);
        if (linked.empty() || !isPathTarget(linked)) return {};
        target = combineWithoutLimit(L"", withBackslashes(linked));
    }
    // Checked last, so that a shortcut leading to a folder is dropped too.
    if (probe.isFolder && probe.isFolder(target)) return {};
    return target;
}

std::wstring pathKey(std::wstring_view path) {
    std::wstring slashed = withBackslashes(std::wstring(path));
    std::wstring key(slashed.size(), L'\0');
    // Falls back to the path with only its slashes changed; an empty path leaves here as well,
    // since LCMapStringEx rejects a zero length.
    if (slashed.empty() ||
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, slashed.data(), static_cast<int>(slashed.size()),
                      key.data(), static_cast<int>(key.size()), nullptr, nullptr, 0) == 0)
        return slashed;
    return key;
}

bool samePath(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && pathKey(a) == pathKey(b);
}

bool countsAsRunning(const ProgramWindow& window) {
    return window.visible && !window.owned && !window.imagePath.empty();
}

std::vector<uint8_t> runningFlags(const std::vector<std::wstring>& targets, const std::vector<ProgramWindow>& windows) {
    std::set<std::wstring> images;
    for (const ProgramWindow& w : windows) {
        if (countsAsRunning(w)) images.insert(pathKey(w.imagePath));
    }
    // Flags keep the order of the targets, and two items with the same target both get 1.
    std::vector<uint8_t> flags(targets.size(), 0);
    for (size_t i = 0; i < targets.size(); ++i) flags[i] = !targets[i].empty() && images.contains(pathKey(targets[i]));
    return flags;
}

RunningDot runningDot(const RectF& cell, float clientHeight, int32_t iconSize) {
    RunningDot dot;
    dot.radius = std::max(1.5f, static_cast<float>(iconSize) * 0.06f);
    dot.cx = (cell.left + cell.right) * 0.5f;
    // Just below the icon at its hover size where the bar has room, else at the bar's bottom.
    const float hoveredBottom = cell.bottom + static_cast<float>(iconSize) * 0.1f;
    // With size 48 the radius is 2.88 and the centre lies 4.8 + 2.88 + 2 = 9.68 below the cell,
    // unless that passes clientHeight - 3.88.
    dot.cy = std::min(hoveredBottom + dot.radius + 2.0f, clientHeight - dot.radius - 1.0f);
    return dot;
}

RectF runningDotBounds(const RunningDot& dot) {
    const float reach = dot.radius + 2.0f;
    // Rounded outwards to whole pixels: cx 100 with radius 2.88 spans 95 to 105.
    return RectF{std::floor(dot.cx - reach), std::floor(dot.cy - reach), std::ceil(dot.cx + reach),
                 std::ceil(dot.cy + reach)};
}

RunningDotColors runningDotColors(const RgbaColor& background) {
    // The bar is translucent over an unknown desktop: weigh its colour by its alpha
    // against a middle grey.
    const float luminance = 0.2126f * background.r + 0.7152f * background.g + 0.0722f * background.b;
    const float alpha = std::clamp(background.a, 0.0f, 1.0f);
    // White at alpha 0.4 gives 0.4 + 0.3 = 0.7, so a dark fill; a fully transparent bar gives
    // exactly 0.5, which is not above the limit, so a light one.
    const float seen = alpha * luminance + (1.0f - alpha) * 0.5f;
    const RgbaColor dark{0.08f, 0.08f, 0.1f, 1.0f};
    const RgbaColor light{1.0f, 1.0f, 1.0f, 1.0f};
    RunningDotColors colors;
    colors.fill = seen > 0.5f ? dark : light;
    colors.ring = seen > 0.5f ? light : dark;
    colors.ring.a = 0.7f;
    return colors;
}
