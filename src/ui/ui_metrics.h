// DPI scaling and the shared interface fonts of the dock's own windows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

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
// Takes the DPI from a window (or the primary monitor) and builds a new set of fonts.
void refreshUiMetrics(HWND window);
// A length at 96 DPI scaled to the current DPI, rounded to nearest.
int32_t uiScale(int32_t value);
// Drops the module's own hold on the fonts; windows that still hold them keep them.
void releaseUiFonts();

// The fonts stay alive while anything holds them: refreshUiMetrics and releaseUiFonts only
// let go of the module's hold, so a window never draws with a font deleted under it.
struct UiFontSet;
using UiFontHold = std::shared_ptr<const UiFontSet>;
// A hold on the current fonts (built first if need be).
UiFontHold holdUiFonts();
// Makes the window hold the current fonts until its WM_NCDESTROY. Every toolkit window
// calls it right after it is created, before its controls take their fonts.
bool holdUiFontsFor(HWND window);

// The rounding rules behind uiScale and the fonts (multiply-divide, nearest).
int32_t scaleForDpi(int32_t value, int32_t dpi);
// The effective DPI of the primary monitor, 96 when it cannot be read.
int32_t primaryMonitorDpi();
// A GDI font height (negative: character height) for a size in points.
int32_t fontHeightForPoints(int32_t points, int32_t dpi);
