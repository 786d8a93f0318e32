// Geometry of the bar: partition widths, icon cells, hit tests and placement.
// All lengths are physical pixels of the dock window's client area.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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

struct IntPoint {
    int x = 0;
    int y = 0;
};

// Rebuilds the layout tables and config.apps from config.partitions.
void layout(DockConfig& config, Layout& out);

float separatorWidth(const DockSettings& dock);
float contentLeft(const Layout& lay, float clientWidth);

// The unscaled icon cell of a slot.
RectF itemRect(const Layout& lay, const DockSettings& dock, int slot, float clientWidth, float clientHeight);
// A cell scaled about its centre and moved down by the bounce offset.
RectF animatedRect(const RectF& cell, float scale, float bounceOffset);

// Slot under a client point, or -1; the hit area moves with the bounce.
int hitTestItem(const Layout& lay, const DockSettings& dock, IconAnimator& animator, float x, float y,
                float clientWidth, float clientHeight, uint32_t nowMs);

// Horizontal extent of partition i's background (also its hit area).
RectF partitionArea(const Layout& lay, int partition, float clientWidth, float clientHeight);
bool isOverPartition(const Layout& lay, float x, float clientWidth);
// Partition under x; 0 left of the content, the last one elsewhere; -1 without partitions.
int partitionAt(const Layout& lay, float x, float clientWidth);

// The item in config.partitions that a slot stands for, or nullptr.
DockItem* itemAtSlot(const Layout& lay, DockConfig& config, int slot);
const DockItem* itemAtSlot(const Layout& lay, const DockConfig& config, int slot);

// Window width for the layout: content plus both outsets, at least 50.
int32_t dockWindowWidth(const Layout& lay);
// Bottom centre of a cx x cy primary screen.
IntPoint defaultDockPosition(int screenWidth, int screenHeight, int32_t width, const DockSettings& dock);
// Whether a stored position must be replaced: neither the centre nor any corner
// of the window lies on a monitor (tested through onMonitor).
bool isPositionOffScreen(const DockSettings& dock, int32_t width, const std::function<bool(int x, int y)>& onMonitor);
