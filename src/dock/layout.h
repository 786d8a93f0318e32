// Geometry of the bar: partition widths, icon cells, hit tests and placement.
// All lengths are physical pixels of the dock window's client area.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/geometry.h"
#include "config/config.h"
#include "dock/animator.h"

struct Layout {
    std::vector<int32_t> slotPartition;
    std::vector<int32_t> slotIndex;
    std::vector<float> partitionOffsets;
    std::vector<float> partitionWidths;
    float contentWidth = 0.0f;
    float partitionPadding = 0.0f;
    float partitionOutset = 0.0f;
};

struct RectF {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// What lies under a client point: WM_NCHITTEST answers HTCLIENT, HTCAPTION and
// HTTRANSPARENT for these.
enum class DockHitArea { item, partition, none };

// Rebuilds the layout tables and config.apps from config.partitions.
void layout(DockConfig& config, Layout& out);

float separatorWidth(const DockSettings& dock);
float contentLeft(const Layout& lay, float clientWidth);
// Number of slots (items with a cell) in the layout tables.
int slotCount(const Layout& lay);

// The unscaled icon cell of a slot.
RectF itemRect(const Layout& lay, const DockSettings& dock, int slot, float clientWidth, float clientHeight);
// A cell scaled about its centre and moved down by the bounce offset.
RectF animatedRect(const RectF& cell, float scale, float bounceOffset);
// The cell as drawn: the slot's animated scale (1 while Alt is held) and bounce.
// Truncated and converted to screen coordinates it is itemScreenRect; with
// altDown false it is the group popup's anchor.
RectF itemDrawRect(const Layout& lay, const DockSettings& dock, IconAnimator& animator, int slot, float clientWidth,
                   float clientHeight, bool altDown, uint32_t nowMs);

// Slot under a client point, or -1; the hit area moves with the bounce.
int hitTestItem(const Layout& lay, const DockSettings& dock, IconAnimator& animator, float x, float y,
                float clientWidth, float clientHeight, uint32_t nowMs);

// Horizontal extent of partition i's background (also its hit area).
RectF partitionArea(const Layout& lay, int partition, float clientWidth, float clientHeight);
bool isOverPartition(const Layout& lay, float x, float clientWidth);
// Partition under x; 0 left of the content, the last one elsewhere; -1 without partitions.
int partitionAt(const Layout& lay, float x, float clientWidth);
DockHitArea dockHitArea(const Layout& lay, const DockSettings& dock, IconAnimator& animator, float x, float y,
                        float clientWidth, float clientHeight, uint32_t nowMs);

// The item in config.partitions that a slot stands for, or nullptr.
DockItem* itemAtSlot(const Layout& lay, DockConfig& config, int slot);
const DockItem* itemAtSlot(const Layout& lay, const DockConfig& config, int slot);

// The largest width or height the bar's window asks for. A hand-edited size may be
// anything; the system cannot make a surface of 32,767 pixels squared.
inline constexpr int32_t kMaxDockWindowExtent = 16384;

// Window width for the layout: content plus both outsets, at least 50, at most kMaxDockWindowExtent.
int32_t dockWindowWidth(const Layout& lay);
// Window height: `height` held within 0..kMaxDockWindowExtent; the settings keep their own value.
int32_t dockWindowHeight(const DockSettings& dock);
// Bottom centre of a cx x cy primary screen.
IntPoint defaultDockPosition(int screenWidth, int screenHeight, int32_t width, const DockSettings& dock);
// Whether a stored position must be replaced: neither the centre nor any corner
// of the window lies on a monitor (tested through onMonitor).
bool isPositionOffScreen(const DockSettings& dock, int32_t width, const std::function<bool(int x, int y)>& onMonitor);
// Holds a position no farther from the virtual screen than kMaxDockWindowExtent, so a
// stored place taken as it is (a light apply, a DPI change) still lies within reach.
IntPoint withinReach(IntPoint position, const IntRect& virtualScreen);
// WM_MOVING: shifts a rectangle (same size) inside the virtual screen, left and
// right first, then top and bottom.
IntRect keepInside(const IntRect& proposed, const IntRect& bounds);
