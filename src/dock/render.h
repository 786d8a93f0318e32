// Drawing the bar into any Direct2D render target, whole or only where it
// changed since the frame before.
#pragma once

#include <d2d1.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "dock/animator.h"
#include "dock/icon_cache.h"
#include "dock/layout.h"
#include "dock/running.h"
#include "dock/window_target.h"

using Microsoft::WRL::ComPtr;

// Made once per target; their colours are set from the live style in every frame.
struct DockBrushes {
    ComPtr<ID2D1SolidColorBrush> shared;  // recoloured for the empty dock and the built-in group icons
    ComPtr<ID2D1SolidColorBrush> fill;
    ComPtr<ID2D1SolidColorBrush> border;
    ComPtr<ID2D1SolidColorBrush> outline;
    ComPtr<ID2D1SolidColorBrush> dot;  // the running dot's fill and ring
    ComPtr<ID2D1SolidColorBrush> dotRing;
};

// Creates the brushes that are missing; fails when the shared one cannot be had.
HRESULT createDockBrushes(ID2D1RenderTarget& target, DockBrushes& brushes);

struct RenderResources {
    WindowTarget window;  // the factory and the window's target
    DockBrushes brushes;
};

using IconLookupFunction = std::function<IconLookup(const std::wstring& text)>;

// What one frame needs.
struct DockFrame {
    const DockConfig& config;
    const Layout& layout;
    IconAnimator& animator;
    bool altDown = false;
    uint32_t nowMs = 0;
    IconLookupFunction iconFor;
    const std::wstring& groupIconFolder;                 // programFolder + "resources\icons\groups\"
    const std::vector<uint8_t>* runningSlots = nullptr;  // by slot: its program runs (a dot under the icon)
    int focusedSlot = -1;                                // the keyboard's item: a ring around it
};

// What a cell shows when it has no bitmap.
enum class IconFallback : uint8_t { none, placeholder, gear, tools, folder };

struct ItemIcon {
    // Held, so that a picture kept from an earlier frame never compares equal
    // to a new bitmap made at a freed one's address.
    ComPtr<ID2D1Bitmap> bitmap;
    IconFallback fallback = IconFallback::none;
};

// The picture of an item: its icon, the group's file or built-in shape, the
// app's path, or the placeholder square. While an app's own icon loads, its
// path is not asked for.
ItemIcon chooseItemIcon(const DockItem& item, const std::wstring& groupIconFolder, const IconLookupFunction& lookUp);
// Hands every icon the bar shows first to the cache; true when one is still loading.
bool requestBarIcons(const DockConfig& config, const Layout& lay, const std::wstring& groupIconFolder,
                     const IconLookupFunction& lookUp);

struct IconPicture {
    RectF rect;  // the drawing rectangle, scaled and bounced
    ItemIcon icon;
    bool running = false;  // a dot under the cell (never when the setting is off)
    RunningDot dot{};
    bool focused = false;  // the keyboard's: a ring just outside the rectangle
};

// Everything one frame shows, in drawing order: comparing two of them tells
// which pixels changed.
struct BarPicture {
    float width = 0.0f;
    float height = 0.0f;
    bool wholeWindow = false;        // no partitions: one background over the window
    std::vector<RectF> backgrounds;  // snapped partition rectangles
    std::vector<RectF> outlines;     // cells of empty partitions
    std::vector<IconPicture> icons;  // by slot
};

BarPicture composeBar(const DockFrame& frame, float width, float height);

// What a frame draws: everything, or only the pixel areas in which the two
// pictures differ (none when nothing changed).
struct FramePlan {
    bool full = true;
    std::vector<IntRect> areas;
    bool drawsNothing() const { return !full && areas.empty(); }
};

// Only icons and their running dots may change between partial frames; any
// other difference (size, partitions, outlines, slot count) asks for the whole bar.
FramePlan planFrame(const BarPicture& before, const BarPicture& after);

// Draws the planned areas of a picture (each cleared first, then whatever lies
// in it redrawn in order), which leaves exactly the pixels a whole frame would.
// The caller brackets it with BeginDraw and EndDraw.
void drawBarPicture(ID2D1RenderTarget& target, DockBrushes& brushes, const DockStyle& style, const BarPicture& picture,
                    const FramePlan& plan);

// Clears the target and draws backgrounds, empty-partition outlines and icons.
BarPicture drawDock(ID2D1RenderTarget& target, DockBrushes& brushes, const DockFrame& frame);

// The built-in group icon named by builtinIcon ("folder", "tools", else the gear).
void drawBuiltinGroupIcon(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, std::wstring_view name,
                          const D2D1_RECT_F& rect);

// Creates the window target and the brushes when missing (window_target.h).
HRESULT createDockTarget(RenderResources& res, HWND hwnd);
// After a lost device: the icon bitmaps, the brushes and the target go; the
// next frame creates them again.
void releaseDeviceResources(RenderResources& res, IconCache& cache);
