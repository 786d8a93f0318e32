#include "dock/render.h"

#include <algorithm>
#include <cmath>

#include "dock/running.h"

namespace {

D2D1_COLOR_F toColor(const RgbaColor& c) {
    return D2D1::ColorF(c.r, c.g, c.b, c.a);
}

D2D1_RECT_F toD2d(const RectF& r) {
    return D2D1::RectF(r.left, r.top, r.right, r.bottom);
}

// Partition edges stay on whole pixels so they do not shimmer while icons move.
float snap(float v) {
    return std::floor(v + 0.5f);
}

void fillCircle(ID2D1RenderTarget& target, ID2D1Brush& brush, float cx, float cy, float radius) {
    target.FillEllipse(D2D1::Ellipse(D2D1::Point2F(cx, cy), radius, radius), &brush);
}

void drawGear(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, float cx, float cy, float w, float h) {
    const float r = std::min(w, h) * 0.42f;
    brush.SetColor(D2D1::ColorF(0.85f, 0.9f, 1.0f, 0.95f));
    fillCircle(target, brush, cx, cy, r);

    const float t = r * 0.28f * 0.9f;
    const float a = r * 0.35f * 0.5f;
    const float o = r * 0.28f * 0.1f;
    brush.SetColor(D2D1::ColorF(0.7f, 0.8f, 1.0f, 1.0f));
    target.FillRectangle(D2D1::RectF(cx - a, cy - r - o, cx + a, cy - r + t), &brush);
    target.FillRectangle(D2D1::RectF(cx - a, cy + r - t, cx + a, cy + r + o), &brush);
    target.FillRectangle(D2D1::RectF(cx - r - o, cy - a, cx - r + t, cy + a), &brush);
    target.FillRectangle(D2D1::RectF(cx + r - t, cy - a, cx + r + o, cy + a), &brush);

    brush.SetColor(D2D1::ColorF(0.15f, 0.2f, 0.35f, 1.0f));
    fillCircle(target, brush, cx, cy, r * 0.55f);
    brush.SetColor(D2D1::ColorF(0.95f, 0.97f, 1.0f, 1.0f));
    fillCircle(target, brush, cx, cy, r * 0.55f * 0.35f);
}

void drawTools(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, float cx, float cy, float w, float h) {
    const float a = w * 0.14f;
    const float b = h * 0.6f;
    const float c = h * 0.7f;
    const float m = w * 0.1f;
    brush.SetColor(D2D1::ColorF(0.85f, 0.85f, 0.95f, 1.0f));
    target.FillRectangle(D2D1::RectF(cx - a * 0.5f, cy - b * 0.1f, cx + a * 0.5f, cy + b * 0.9f), &brush);
    fillCircle(target, brush, cx, cy - b * 0.25f, a * 0.9f);
    brush.SetColor(D2D1::ColorF(0.95f, 0.8f, 0.4f, 1.0f));
    target.FillRectangle(D2D1::RectF(cx - c * 0.45f, cy - m * 0.5f, cx + c * 0.15f, cy + m * 0.5f), &brush);
    brush.SetColor(D2D1::ColorF(0.95f, 0.65f, 0.25f, 1.0f));
    target.FillRectangle(D2D1::RectF(cx + c * 0.1f, cy - m * 1.4f, cx + c * 0.4f, cy + m * 1.4f), &brush);
}

void drawFolder(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, const D2D1_RECT_F& rect) {
    const float w = rect.right - rect.left;
    const float h = rect.bottom - rect.top;
    const D2D1_ROUNDED_RECT body = D2D1::RoundedRect(
        D2D1::RectF(rect.left + w * 0.08f, rect.bottom - h * 0.6f, rect.right - w * 0.08f, rect.bottom - h * 0.05f),
        w * 0.09f, w * 0.09f);
    const D2D1_ROUNDED_RECT tab =
        D2D1::RoundedRect(D2D1::RectF(rect.left + w * 0.14f, rect.bottom - h * 0.6f - h * 0.22f, rect.left + w * 0.52f,
                                      rect.bottom - h * 0.6f),
                          w * 0.07f, w * 0.07f);
    brush.SetColor(D2D1::ColorF(0.95f, 0.8f, 0.4f, 0.95f));
    target.FillRoundedRectangle(body, &brush);
    target.FillRoundedRectangle(tab, &brush);
    brush.SetColor(D2D1::ColorF(0.8f, 0.65f, 0.3f, 1.0f));
    target.DrawRoundedRectangle(body, &brush, 1.0f);
    target.DrawRoundedRectangle(tab, &brush, 1.0f);
}

void drawBitmap(ID2D1RenderTarget& target, ID2D1Bitmap& bitmap, const D2D1_RECT_F& rect) {
    target.DrawBitmap(&bitmap, rect, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
}

void drawBackgrounds(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, const DockFrame& frame, float width,
                     float height) {
    const DockStyle& style = frame.config.style;
    const Layout& lay = frame.layout;
    if (frame.config.partitions.empty()) {
        const D2D1_ROUNDED_RECT whole =
            D2D1::RoundedRect(D2D1::RectF(0.0f, 0.0f, width, height), style.cornerRadius, style.cornerRadius);
        brush.SetColor(toColor(style.backgroundColor));
        target.FillRoundedRectangle(whole, &brush);
        if (style.borderWidth > 0.0f) {
            brush.SetColor(toColor(style.borderColor));
            target.DrawRoundedRectangle(whole, &brush, style.borderWidth, nullptr);
        }
        return;
    }

    ComPtr<ID2D1SolidColorBrush> fill;
    if (FAILED(target.CreateSolidColorBrush(toColor(style.backgroundColor), &fill))) return;
    ComPtr<ID2D1SolidColorBrush> border;
    if (style.borderWidth > 0.0f) target.CreateSolidColorBrush(toColor(style.borderColor), &border);

    const size_t count = std::min(lay.partitionOffsets.size(), lay.partitionWidths.size());
    for (size_t i = 0; i < count; ++i) {
        const RectF area = partitionArea(lay, static_cast<int>(i), width, height);
        const D2D1_ROUNDED_RECT rounded = D2D1::RoundedRect(
            D2D1::RectF(snap(area.left), 0.0f, snap(area.right), snap(height)), style.cornerRadius, style.cornerRadius);
        target.FillRoundedRectangle(rounded, fill.Get());
        if (border && style.borderWidth > 0.0f) target.DrawRoundedRectangle(rounded, border.Get(), style.borderWidth);
    }
}

void drawEmptyPartitionOutlines(ID2D1RenderTarget& target, const DockFrame& frame, float width, float height) {
    const DockConfig& config = frame.config;
    const Layout& lay = frame.layout;
    if (config.partitions.empty()) return;
    RgbaColor faint = config.style.borderColor;
    faint.a = std::min(0.18f, faint.a);
    ComPtr<ID2D1SolidColorBrush> outline;
    if (FAILED(target.CreateSolidColorBrush(toColor(faint), &outline))) return;

    const float size = static_cast<float>(config.dock.iconSize);
    const size_t count = std::min(config.partitions.size(), lay.partitionOffsets.size());
    for (size_t i = 0; i < count; ++i) {
        if (!config.partitions[i].apps.empty()) continue;
        const float left = contentLeft(lay, width) + lay.partitionOffsets[i] + lay.partitionPadding;
        const float top = (height - size) * 0.5f;
        target.DrawRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(left, top, left + size, top + size), 6.0f, 6.0f),
                                    outline.Get(), 1.0f);
    }
}

ID2D1Bitmap* lookUpIcon(const DockFrame& frame, const std::wstring& text) {
    return frame.iconFor ? frame.iconFor(text) : nullptr;
}

void drawItem(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, const DockFrame& frame, const DockItem& item,
              const D2D1_RECT_F& rect) {
    if (item.type == ItemType::group) {
        ID2D1Bitmap* bitmap = item.icon.empty() ? lookUpIcon(frame, frame.groupIconFolder + item.builtinIcon + L".png")
                                                : lookUpIcon(frame, item.icon);
        if (bitmap != nullptr) {
            drawBitmap(target, *bitmap, rect);
        } else {
            drawBuiltinGroupIcon(target, brush, item.builtinIcon, rect);
        }
        return;
    }
    ID2D1Bitmap* bitmap = item.icon.empty() ? nullptr : lookUpIcon(frame, item.icon);
    if (bitmap == nullptr) bitmap = lookUpIcon(frame, item.path);
    if (bitmap != nullptr) {
        drawBitmap(target, *bitmap, rect);
    } else {
        brush.SetColor(D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.5f));
        target.FillRectangle(rect, &brush);
    }
}

void drawRunningDots(ID2D1RenderTarget& target, const DockFrame& frame, float width, float height) {
    if (!frame.runningSlots || !frame.config.dock.showRunningIndicator) return;
    const std::vector<uint8_t>& running = *frame.runningSlots;
    const RunningDotColors colors = runningDotColors(frame.config.style.backgroundColor);
    ComPtr<ID2D1SolidColorBrush> fill;
    ComPtr<ID2D1SolidColorBrush> ring;
    if (FAILED(target.CreateSolidColorBrush(toColor(colors.fill), &fill)) ||
        FAILED(target.CreateSolidColorBrush(toColor(colors.ring), &ring)))
        return;
    const int slots = std::min(slotCount(frame.layout), static_cast<int>(running.size()));
    for (int s = 0; s < slots; ++s) {
        if (!running[s]) continue;
        const RunningDot dot =
            runningDot(itemRect(frame.layout, frame.config.dock, s, width, height), height, frame.config.dock.iconSize);
        const D2D1_ELLIPSE disc = D2D1::Ellipse(D2D1::Point2F(dot.cx, dot.cy), dot.radius, dot.radius);
        target.FillEllipse(disc, fill.Get());
        target.DrawEllipse(D2D1::Ellipse(disc.point, dot.radius + 0.5f, dot.radius + 0.5f), ring.Get(), 1.0f);
    }
}

}  // namespace

void drawDock(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, const DockFrame& frame) {
    target.Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.0f));
    const D2D1_SIZE_F size = target.GetSize();
    drawBackgrounds(target, brush, frame, size.width, size.height);
    drawEmptyPartitionOutlines(target, frame, size.width, size.height);

    const int slots = slotCount(frame.layout);
    for (int s = 0; s < slots; ++s) {
        const RectF r = itemDrawRect(frame.layout, frame.config.dock, frame.animator, s, size.width, size.height,
                                     frame.altDown, frame.nowMs);
        const DockItem* item = itemAtSlot(frame.layout, frame.config, s);
        if (item != nullptr) drawItem(target, brush, frame, *item, toD2d(r));
    }
    drawRunningDots(target, frame, size.width, size.height);
}

void drawBuiltinGroupIcon(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, std::wstring_view name,
                          const D2D1_RECT_F& rect) {
    const float w = rect.right - rect.left;
    const float h = rect.bottom - rect.top;
    const float cx = (rect.left + rect.right) * 0.5f;
    const float cy = (rect.top + rect.bottom) * 0.5f;
    if (sameId(name, L"folder")) {
        drawFolder(target, brush, rect);
    } else if (sameId(name, L"tools")) {
        drawTools(target, brush, cx, cy, w, h);
    } else {
        drawGear(target, brush, cx, cy, w, h);
    }
}

HRESULT createDockTarget(RenderResources& res, HWND hwnd, UINT width, UINT height) {
    if (res.target) return S_OK;
    if (!res.factory) return E_POINTER;
    const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    const D2D1_HWND_RENDER_TARGET_PROPERTIES hwndProps =
        D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(width, height), D2D1_PRESENT_OPTIONS_NONE);
    HRESULT hr = res.factory->CreateHwndRenderTarget(props, hwndProps, &res.target);
    if (FAILED(hr)) return hr;
    // One unit is one pixel whatever the monitor's DPI: the bar's sizes are pixels.
    res.target->SetDpi(96.0f, 96.0f);
    if (!res.brush) hr = res.target->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &res.brush);
    return hr;
}

bool isDeviceLost(HRESULT endDrawResult) {
    return endDrawResult == static_cast<HRESULT>(D2DERR_RECREATE_TARGET);
}

void releaseDeviceResources(RenderResources& res, IconCache& cache) {
    clearIconCache(cache);
    res.brush.Reset();
    res.target.Reset();
}
