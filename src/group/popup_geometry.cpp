#include "group/popup_geometry.h"

#include <algorithm>

#include "ui/ui_metrics.h"

namespace {

// These match the PopupMetrics defaults: the inset is the padding, and the pitch of 30 is a row of
// 26 plus a gap of 4. Change both together, or the rows no longer fill the panel that popupHeight
// sizes.
constexpr float kInset = 4.0f;
constexpr float kRowPitch = 30.0f;
constexpr float kRowHeight = 26.0f;

bool contains(const IntRect& r, IntPoint p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

PopupMetrics popupMetrics(int32_t dpi) {
    const PopupMetrics base;
    return PopupMetrics{scaleForDpi(base.width, dpi),  scaleForDpi(base.rowHeight, dpi), scaleForDpi(base.padding, dpi),
                        scaleForDpi(base.rowGap, dpi), scaleForDpi(base.anchorGap, dpi), scaleForDpi(base.bridge, dpi)};
}

int popupHeight(const PopupMetrics& m, size_t members) {
    if (members == 0) return 0;
    // The cap keeps the int arithmetic below from overflowing. Three members at 96 DPI give 4 * 2
    // + 26 * 3 + 2 * 4 = 94.
    const int n = static_cast<int>(std::min<size_t>(members, 1u << 20));
    return m.rowGap * (n - 1) + m.rowHeight * n + 2 * m.padding;
}

IntRect placeGroupPopup(const IntRect& anchor, int width, int height, int anchorGap, const IntRect& work) {
    int x = (anchor.left + anchor.right) / 2 - width / 2;
    x = std::max(x, work.left);
    if (x + width > work.right) x = work.right - width;

    int y = anchor.top - anchorGap - height;
    if (y < work.top) {
        const int below = anchor.bottom + anchorGap;
        const bool fitsBelow = below + height <= work.bottom;
        // Matters only when the panel fits on neither side; a tie goes above, and the clamps below
        // then pull y back to the work area's top.
        const bool moreRoomAbove = anchor.top - work.top >= work.bottom - anchor.bottom;
        if (fitsBelow || !moreRoomAbove) y = below;
    }
    // Rows off the work area could never be reached.
    height = std::min(height, std::max(work.bottom - work.top, 0));
    if (y + height > work.bottom) y = work.bottom - height;
    if (y < work.top) y = work.top;
    return IntRect{x, y, x + width, y + height};
}

bool isInPopupZone(IntPoint point, const IntRect* panel, const IntRect& anchor, int bridge) {
    if (panel && contains(*panel, point)) return true;
    if (panel && anchor.right > anchor.left && anchor.bottom > anchor.top) {
        // With the panel's bottom at 892 and the anchor's top at 900 the band covers 892 to 900.
        // For a panel below the anchor, min and max swap the roles, and the band runs from the
        // anchor's top to the panel's bottom.
        const IntRect band{anchor.left - bridge, std::min(anchor.top, panel->bottom), anchor.right + bridge,
                           std::max(anchor.top, panel->bottom)};
        if (band.bottom > band.top && contains(band, point)) return true;
    }
    return contains(anchor, point);
}

RectF popupRowRect(int row, float width) {
    const float top = kInset + kRowPitch * static_cast<float>(row);
    return RectF{kInset, top, width - kInset, top + kRowHeight};
}

RectF popupIconRect(int row) {
    const float top = kInset + kRowPitch * static_cast<float>(row);
    return RectF{12.0f, top + 5.0f, 28.0f, top + 21.0f};
}

RectF popupLabelRect(int row, float width) {
    const float top = kInset + kRowPitch * static_cast<float>(row);
    return RectF{34.0f, top, width - kInset, top + kRowHeight};
}

int popupRowAt(float x, float y, float width, size_t rows) {
    // The check on y must precede the division: the cast truncates toward zero, so a point just
    // above the first row would otherwise count as row 0.
    if (x < kInset || x > width - kInset || y < kInset) return -1;
    // Rows lie 30 apart: only the one that starts above y can hold it.
    const int row = static_cast<int>((y - kInset) / kRowPitch);
    if (static_cast<size_t>(row) >= rows) return -1;
    const RectF r = popupRowRect(row, width);
    // A point in the gap belongs to no row: y = 33 gives row 0, which ends at 30, so the result is
    // -1, while y = 34 starts row 1.
    return y <= r.bottom ? row : -1;
}
