// The group popup's geometry, free of window handles: the panel's size and place on the
// screen in pixels, the zone that keeps it open, and its rows in device-independent pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dock/layout.h"

// The panel's lengths in pixels at a DPI (n x dpi / 96, rounded to nearest).
struct PopupMetrics {
    int width = 220;
    int rowHeight = 26;
    int padding = 4;
    int rowGap = 4;
    int anchorGap = 8;
    int bridge = 12;  // how far the band to the panel reaches beyond the anchor's sides
};
PopupMetrics popupMetrics(int32_t dpi);
int popupHeight(const PopupMetrics& metrics, size_t members);

// Centred on the anchor and held inside the work area horizontally; above the anchor, else
// below it unless it fits neither way and there is at least as much room above. A panel
// that would leave the work area vertically is moved inside it, and one taller than the work
// area gets the work area's height.
IntRect placeGroupPopup(const IntRect& anchor, int width, int height, int anchorGap, const IntRect& workArea);

// The pointer keeps the panel open over the panel, over the anchor and in the band between
// them, which reaches `bridge` beyond the anchor's sides. All bounds are inclusive; panel is
// null when no panel is open.
bool isInPopupZone(IntPoint point, const IntRect* panel, const IntRect& anchor, int bridge);

// Rows at 96 DPI units (the panel's render target carries the DPI): row i from 4 + 30 i,
// 26 high, 4 in from both sides of a panel `width` wide.
RectF popupRowRect(int row, float width);
RectF popupIconRect(int row);
RectF popupLabelRect(int row, float width);
// The first row under a point, or -1.
int popupRowAt(float x, float y, float width, size_t rows);
