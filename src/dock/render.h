// Drawing the bar into any Direct2D render target.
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
#include "dock/icons.h"
#include "dock/layout.h"

using Microsoft::WRL::ComPtr;

struct RenderResources {
    ComPtr<ID2D1Factory> factory;
    ComPtr<ID2D1HwndRenderTarget> target;
    ComPtr<ID2D1SolidColorBrush> brush;
};

// What one frame needs; the icon lookup returns nullptr when a text has no bitmap.
struct DockFrame {
    const DockConfig& config;
    const Layout& layout;
    IconAnimator& animator;
    bool altDown = false;
    uint32_t nowMs = 0;
    std::function<ID2D1Bitmap*(const std::wstring& text)> iconFor;
    const std::wstring& groupIconFolder;                 // programFolder + "resources\icons\groups\"
    const std::vector<uint8_t>* runningSlots = nullptr;  // by slot: the program runs (a dot below the icon)
};

// Clears the target and draws backgrounds, empty-partition outlines and icons.
// The caller brackets it with BeginDraw and EndDraw. `brush` is the shared brush
// that is recoloured for the empty dock and the built-in group icons.
void drawDock(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, const DockFrame& frame);

// The built-in group icon named by builtinIcon ("folder", "tools", else the gear).
void drawBuiltinGroupIcon(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, std::wstring_view name,
                          const D2D1_RECT_F& rect);

// Creates the window target (B8G8R8A8, premultiplied, pixel size width x height)
// and the shared white brush when missing, with the target's DPI fixed at 96.
HRESULT createDockTarget(RenderResources& res, HWND hwnd, UINT width, UINT height);
// Whether EndDraw reported a lost device (D2DERR_RECREATE_TARGET).
bool isDeviceLost(HRESULT endDrawResult);
// After a lost device: the icon bitmaps, the brush and the target go; the next
// frame creates them again.
void releaseDeviceResources(RenderResources& res, IconCache& cache);
