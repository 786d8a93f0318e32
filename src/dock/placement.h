// Where the bar goes among the monitors present: its stored place at an apply, and the
// end of a move. Free of window handles; the monitors come from currentMonitors.
#pragma once

#include <vector>

#include "common/monitors.h"
#include "config/config.h"
#include "dock/layout.h"

// The icon cells as the bar's width x height window shows them: each item's cell and the
// placeholder cell of each empty partition, cut to the window and rounded out to whole
// pixels. A cell the window cuts away entirely is left out.
std::vector<IntRect> shownCells(const DockConfig& config, const Layout& lay, int width, int height);

// Whether the monitors together show at least one of the cells whole, with the bar's
// top-left corner at place. A cell across the edge between two monitors counts.
bool showsWholeCell(IntPoint place, const std::vector<IntRect>& cells, const std::vector<Monitor>& monitors);

// The position placeWindow uses for the laid-out bar: the bottom centre of the primary
// monitor when x or y is -1, or (unless skipMonitorCheck) when the stored place shows no
// icon cell whole; otherwise the stored place, held within reach of the monitors. A bar
// whose window shows no cell at all stays while its centre or a corner is on a monitor.
// Without monitors the stored place is kept, and a bar never placed goes to (0, 0).
IntPoint storedDockPlace(const DockConfig& config, const Layout& lay, const std::vector<Monitor>& monitors,
                         bool skipMonitorCheck);

// The end of a move: a bar whose centre lies on no monitor goes the shortest way into the
// nearest monitor's work area (the first of equals); any other stays. The new top-left.
IntPoint settledDockPlace(const IntRect& bar, const std::vector<Monitor>& monitors);
