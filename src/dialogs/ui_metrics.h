// DPI scaling and the shared interface fonts of the dock's own windows.
#pragma once

#include <windows.h>

#include <cstdint>

struct UiMetrics {
    int32_t dpi = 96;
    HFONT bodyFont = nullptr;
    HFONT headingFont = nullptr;
    HFONT buttonFont = nullptr;
    bool ready = false;
};

// The record as it is now; call ensureUiMetrics first when the fonts are needed.
const UiMetrics& uiMetrics();
// Builds the fonts for the primary monitor's DPI unless they exist.
void ensureUiMetrics();
// Takes the DPI from a window (or the primary monitor) and rebuilds the fonts.
void refreshUiMetrics(HWND window);
// A length at 96 DPI scaled to the current DPI, rounded to nearest.
int32_t uiScale(int32_t value);
void releaseUiFonts();

// The rounding rules behind uiScale and the fonts (multiply-divide, nearest).
int32_t scaleForDpi(int32_t value, int32_t dpi);
// The effective DPI of the primary monitor, 96 when it cannot be read.
int32_t primaryMonitorDpi();
// A GDI font height (negative: character height) for a size in points.
int32_t fontHeightForPoints(int32_t points, int32_t dpi);
