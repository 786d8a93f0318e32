/*
 * Chooses the bar's top-left corner from its stored position and the monitors present.
 * storedDockPlace gets the visible icon cells from shownCells, has showsWholeCell test them
 * against the monitors, and falls back to the default place if none is fully visible.
 * settledDockPlace serves the end of a move and looks at the bar's rectangle alone, not at its
 * cells. Cells are relative to the window, and the place is added in 64 bits, since a stored
 * position may lie near the int limits.
 */
#include "dock/placement.h"

#include <algorithm>
#include <cmath>

namespace {

// [low, high) cut to [0, limit) and rounded out; false when nothing is left.
bool cutToWindow(float low, float high, int limit, int& outLow, int& outHigh) {
    // Cutting comes before the conversion, so the casts see values within 0 to limit. With a limit
    // of 344, -10.4 to 37.6 becomes 0 to 38.
    const float cutLow = std::max(low, 0.0f);
    const float cutHigh = std::min(high, static_cast<float>(limit));
    if (!(cutLow < cutHigh)) return false;  // also a NaN
    outLow = static_cast<int>(std::floor(cutLow));
    outHigh = static_cast<int>(std::ceil(cutHigh));
    return true;
}

struct WideRect {
    int64_t left, top, right, bottom;
};

// Whether every pixel of r lies on some monitor: r is cut along the monitors' edges into
// pieces that each lie wholly on a monitor or wholly off all of them.
bool coveredByMonitors(const WideRect& r, const std::vector<Monitor>& monitors) {
    // Only edges strictly inside r are added to its own. A cell from 1900 to 1948 across a monitor
    // edge at 1920 gives the cuts 1900, 1920 and 1948, thus two pieces.
    std::vector<int64_t> xs{r.left, r.right};
    std::vector<int64_t> ys{r.top, r.bottom};
    for (const Monitor& m : monitors) {
        for (int64_t x : {int64_t{m.rect.left}, int64_t{m.rect.right}})
            if (r.left < x && x < r.right) xs.push_back(x);
        for (int64_t y : {int64_t{m.rect.top}, int64_t{m.rect.bottom}})
            if (r.top < y && y < r.bottom) ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    // Monitors side by side share an edge, which would otherwise produce empty pieces.
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            // One corner answers for the whole piece, because no monitor edge runs through its
            // inside.
            if (!onSomeMonitor(xs[i], ys[j], monitors)) return false;
        }
    }
    return true;
}

IntPoint defaultPlace(const Monitor& primary, int32_t width, const DockSettings& dock) {
    const IntRect& r = primary.rect;
    const IntPoint p = defaultDockPosition(r.right - r.left, r.bottom - r.top, width, dock);
    // defaultDockPosition counts from a screen at (0, 0), so the monitor's own corner is added
    // back.
    return IntPoint{p.x + r.left, p.y + r.top};
}

}  // namespace

// Repeats itemRect's arithmetic from the partitions, because an empty partition has no slot to ask
// itemRect about. The top is common to all cells, so a window too low to show the row yields an
// empty list.
std::vector<IntRect> shownCells(const DockConfig& config, const Layout& lay, int width, int height) {
    std::vector<IntRect> cells;
    const float gap = static_cast<float>(config.dock.iconGap);
    const float size = static_cast<float>(config.dock.iconSize);
    const float top = (static_cast<float>(height) - size) * 0.5f;
    const size_t count = std::min({config.partitions.size(), lay.partitionOffsets.size(), lay.partitionWidths.size()});
    for (size_t p = 0; p < count; ++p) {
        // An empty partition still shows its first cell, with the placeholder.
        const size_t m = std::max<size_t>(config.partitions[p].apps.size(), 1);
        for (size_t j = 0; j < m; ++j) {
            const float left = contentLeft(lay, static_cast<float>(width)) + lay.partitionOffsets[p] +
                               lay.partitionPadding + (gap + size) * static_cast<float>(j);
            IntRect cell;
            if (cutToWindow(left, left + size, width, cell.left, cell.right) &&
                cutToWindow(top, top + size, height, cell.top, cell.bottom))
                cells.push_back(cell);
        }
    }
    return cells;
}

// A cell counts as whole when the part left by the window's edge is covered. An empty list gives
// false, which is why storedDockPlace handles that case apart.
bool showsWholeCell(IntPoint place, const std::vector<IntRect>& cells, const std::vector<Monitor>& monitors) {
    return std::any_of(cells.begin(), cells.end(), [&](const IntRect& c) {
        const WideRect onScreen{int64_t{place.x} + c.left, int64_t{place.y} + c.top, int64_t{place.x} + c.right,
                                int64_t{place.y} + c.bottom};
        return coveredByMonitors(onScreen, monitors);
    });
}

IntPoint storedDockPlace(const DockConfig& config, const Layout& lay, const std::vector<Monitor>& monitors,
                         bool skipMonitorCheck) {
    const DockSettings& dock = config.dock;
    const Monitor* primary = primaryMonitor(monitors);
    // Tested first, since the default place needs a primary monitor to refer to.
    if (!primary) return (dock.x == -1 || dock.y == -1) ? IntPoint{0, 0} : IntPoint{dock.x, dock.y};
    const int32_t width = dockWindowWidth(lay);
    // A -1 in either coordinate is enough to mean unplaced, whatever the other one holds.
    if (dock.x == -1 || dock.y == -1) return defaultPlace(*primary, width, dock);
    if (!skipMonitorCheck) {
        const std::vector<IntRect> cells = shownCells(config, lay, width, dockWindowHeight(dock));
        bool seen = false;
        // Happens for instance with a height of 0, where no cell is visible and the cell test
        // would always send the bar to its default place.
        if (cells.empty()) {
            auto onMonitor = [&](int x, int y) { return onSomeMonitor(x, y, monitors); };
            seen = !isPositionOffScreen(dock, width, onMonitor);
        } else {
            seen = showsWholeCell(IntPoint{dock.x, dock.y}, cells, monitors);
        }
        if (!seen) return defaultPlace(*primary, width, dock);
    }
    // Also applies when the monitor check was skipped, so the distance limit holds on both paths.
    return withinReach(IntPoint{dock.x, dock.y}, boundsOf(monitors));
}

IntPoint settledDockPlace(const IntRect& bar, const std::vector<Monitor>& monitors) {
    const int64_t width = int64_t{bar.right} - bar.left;
    const int64_t height = int64_t{bar.bottom} - bar.top;
    const IntPoint stays{bar.left, bar.top};
    if (monitors.empty() || onSomeMonitor(bar.left + width / 2, bar.top + height / 2, monitors)) return stays;
    IntPoint best = stays;
    // Starts above any finite distance, so the first monitor is taken and later ones must be
    // strictly nearer.
    double bestDistance = HUGE_VAL;
    for (const Monitor& m : monitors) {
        const IntRect fitted = fitInside(bar, m.work);
        const double dx = static_cast<double>(fitted.left) - bar.left;
        const double dy = static_cast<double>(fitted.top) - bar.top;
        // Squares are enough for comparing, and double avoids integer overflow: a shift of (30,
        // 40) scores 2500 and beats (0, 60) with 3600.
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = IntPoint{fitted.left, fitted.top};
        }
    }
    return best;
}
