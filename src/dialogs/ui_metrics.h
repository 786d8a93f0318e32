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

const UiMetrics& uiMetrics();
// Takes the DPI from a window (or the primary monitor) and rebuilds the fonts.
void refreshUiMetrics(HWND window);
// A length at 96 DPI scaled to the current DPI, rounded to nearest.
int32_t uiScale(int32_t value);
void releaseUiFonts();
