/*
 * Paints the popup's rows with Direct2D from a PopupFrame filled in by the caller. The caller
 * keeps the brushes and the text format, and the create functions do nothing for an object that
 * already exists, so they can be called again before each drawing. drawGroupPopup takes its
 * rectangles from the popup geometry, which keeps the painted rows in step with popupRowAt. A
 * missing icon, text format or text brush leaves out just that part.
 */
#include "group/popup_render.h"

#include <algorithm>

#include "group/popup_geometry.h"

namespace {

D2D1_RECT_F toD2d(const RectF& r) {
    return D2D1::RectF(r.left, r.top, r.right, r.bottom);
}

}  // namespace

HRESULT createPopupBrushes(ID2D1RenderTarget& target, PopupBrushes& brushes) {
    HRESULT hr = S_OK;
    // The white is only a start value, as drawGroupPopup sets the colour before each fill. Brushes
    // belong to the target's device resources, so reset both when the target is recreated;
    // otherwise these null checks keep the old ones.
    if (!brushes.row) hr = target.CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &brushes.row);
    if (SUCCEEDED(hr) && !brushes.text) {
        constexpr float grey = 34.0f / 255.0f;
        hr = target.CreateSolidColorBrush(D2D1::ColorF(grey, grey, grey, 1.0f), &brushes.text);
    }
    return hr;
}

HRESULT createPopupTextFormat(IDWriteFactory& factory, ComPtr<IDWriteTextFormat>& format) {
    if (format) return S_OK;
    const HRESULT hr =
        factory.CreateTextFormat(L"Microsoft YaHei UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                 DWRITE_FONT_STRETCH_NORMAL, 12.0f, L"zh-cn", format.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // Set once, right after creation, because the early return above skips these calls for an
    // existing format.
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING);
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    return S_OK;
}

RgbaColor popupRowColor(const RgbaColor& background, bool pressed, bool hovered) {
    RgbaColor color = background;
    // Pressed wins over hovered. An alpha of 0.5 becomes 0.7 or 0.6, and a pressed 0.9 is cut from
    // 1.1 to 1.
    const float raise = pressed ? 0.2f : hovered ? 0.1f : 0.0f;
    color.a = std::min(color.a + raise, 1.0f);
    return color;
}

std::wstring popupRowLabel(const DockItem& member) {
    return member.name.empty() ? L"(未命名应用)" : member.name;
}

void drawGroupPopup(ID2D1RenderTarget& target, PopupBrushes& brushes, const PopupFrame& frame) {
    target.SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    // Clearing comes before the brush check, so that without a row brush the previous frame's rows
    // still disappear.
    target.Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.0f));
    if (!brushes.row) return;
    const float width = target.GetSize().width;
    for (size_t i = 0; i < frame.members.size(); ++i) {
        const int row = static_cast<int>(i);
        const DockItem& member = frame.members[i];
        // The frame's default of -1 matches no row, since rows count from 0.
        const RgbaColor fill = popupRowColor(frame.background, row == frame.pressedRow, row == frame.hoverRow);
        brushes.row->SetColor(D2D1::ColorF(fill.r, fill.g, fill.b, fill.a));
        target.FillRoundedRectangle(
            D2D1::RoundedRect(toD2d(popupRowRect(row, width)), frame.cornerRadius, frame.cornerRadius),
            brushes.row.Get());

        // Calling an empty std::function throws, so it is tested first. The bitmap is borrowed:
        // nothing here releases it.
        if (ID2D1Bitmap* icon = frame.iconFor ? frame.iconFor(member) : nullptr) {
            target.DrawBitmap(icon, toD2d(popupIconRect(row)), 0.6f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
        }
        if (frame.textFormat && brushes.text) {
            const std::wstring label = popupRowLabel(member);
            target.DrawText(label.c_str(), static_cast<UINT32>(label.size()), frame.textFormat,
                            toD2d(popupLabelRect(row, width)), brushes.text.Get());
        }
    }
}
