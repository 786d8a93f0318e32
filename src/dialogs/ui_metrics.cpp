#include "dialogs/ui_metrics.h"

#include <shellscalingapi.h>

#include <initializer_list>

namespace {

UiMetrics metrics;

constexpr wchar_t kFontFace[] = L"Microsoft YaHei UI";
constexpr int32_t kFontPoints = 10;

HFONT createUiFont(int32_t dpi, int weight) {
    return CreateFontW(fontHeightForPoints(kFontPoints, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       kFontFace);
}

void deleteFonts() {
    for (HFONT* font : {&metrics.bodyFont, &metrics.headingFont, &metrics.buttonFont}) {
        if (*font) DeleteObject(*font);
        *font = nullptr;
    }
    metrics.ready = false;
}

}  // namespace

int32_t primaryMonitorDpi() {
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!monitor) return 96;
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0) return 96;
    return static_cast<int32_t>(dpiX);
}

int32_t scaleForDpi(int32_t value, int32_t dpi) {
    // MulDiv rounds to the nearest: 14 at 144 DPI gives 21.
    return MulDiv(value, dpi, 96);
}

int32_t fontHeightForPoints(int32_t points, int32_t dpi) {
    // A negative height asks for character height without internal leading: 10 points at 96 DPI
    // give -13, at 144 DPI -20.
    return -MulDiv(points, dpi, 72);
}

const UiMetrics& uiMetrics() {
    return metrics;
}

void ensureUiMetrics() {
    if (!metrics.ready) refreshUiMetrics(nullptr);
}

void refreshUiMetrics(HWND window) {
    // A handle that is no longer a window reads as DPI 0, which would scale
    // every length to nothing; the primary monitor is the better guess.
    const UINT windowDpi = window ? GetDpiForWindow(window) : 0;
    metrics.dpi = windowDpi != 0 ? static_cast<int32_t>(windowDpi) : primaryMonitorDpi();
    deleteFonts();
    metrics.bodyFont = createUiFont(metrics.dpi, FW_NORMAL);
    metrics.headingFont = createUiFont(metrics.dpi, FW_SEMIBOLD);
    metrics.buttonFont = createUiFont(metrics.dpi, FW_NORMAL);
    metrics.ready = true;
}

int32_t uiScale(int32_t value) {
    ensureUiMetrics();
    return scaleForDpi(value, metrics.dpi);
}

void releaseUiFonts() {
    deleteFonts();
}
