// Drawing the group popup's rows into any Direct2D render target, in device-independent
// pixels (the panel's target carries the dock window's DPI).
#pragma once

#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <functional>
#include <string>
#include <vector>

#include "config/config.h"

using Microsoft::WRL::ComPtr;

// Made once per target; the row brush is recoloured for every row.
struct PopupBrushes {
    ComPtr<ID2D1SolidColorBrush> row;
    ComPtr<ID2D1SolidColorBrush> text;
};
HRESULT createPopupBrushes(ID2D1RenderTarget& target, PopupBrushes& brushes);
// "Microsoft YaHei UI" at 12, leading-aligned and centred vertically.
HRESULT createPopupTextFormat(IDWriteFactory& factory, ComPtr<IDWriteTextFormat>& format);

struct PopupFrame {
    const std::vector<DockItem>& members;
    RgbaColor background;
    float cornerRadius = 0.0f;
    int hoverRow = -1;
    int pressedRow = -1;
    IDWriteTextFormat* textFormat = nullptr;
    // The member's icon, or none: the row then has no icon and its label keeps its place.
    std::function<ID2D1Bitmap*(const DockItem& member)> iconFor;
};

// A row's fill: the background with its alpha raised by 0.2 when pressed, else by 0.1 when
// under the pointer, at most 1.
RgbaColor popupRowColor(const RgbaColor& background, bool pressed, bool hovered);
// The member's name, or "(未命名应用)" for an empty one.
std::wstring popupRowLabel(const DockItem& member);

// Clears the target and draws every row. The caller brackets it with BeginDraw and EndDraw.
void drawGroupPopup(ID2D1RenderTarget& target, PopupBrushes& brushes, const PopupFrame& frame);
