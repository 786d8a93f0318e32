#include "ui/ui_metrics.h"

#include <commctrl.h>
#include <shellscalingapi.h>

#include "common/owned.h"

struct UiFontSet {
    OwnedFont body;
    OwnedFont heading;
    OwnedFont button;
};

namespace {

UiMetrics metrics;
std::shared_ptr<UiFontSet> moduleFonts;

constexpr wchar_t kFontFace[] = L"Microsoft YaHei UI";
constexpr int32_t kFontPoints = 10;
constexpr UINT_PTR kFontHoldSubclass = 0x7461;  // any id of our own
constexpr wchar_t kFontHoldProperty[] = L"TavloUiFontHold";

HFONT createUiFont(int32_t dpi, int weight) {
    return CreateFontW(fontHeightForPoints(kFontPoints, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       kFontFace);
}

void dropModuleFonts() {
    moduleFonts.reset();
    metrics.bodyFont = metrics.headingFont = metrics.buttonFont = nullptr;
    metrics.ready = false;
}

LRESULT CALLBACK fontHoldProc(HWND window, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(window, &fontHoldProc, id);
        delete static_cast<UiFontHold*>(RemovePropW(window, kFontHoldProperty));
    }
    return DefSubclassProc(window, msg, wp, lp);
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
    return MulDiv(value, dpi, 96);
}

int32_t fontHeightForPoints(int32_t points, int32_t dpi) {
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
    dropModuleFonts();
    auto fonts = std::make_shared<UiFontSet>();
    fonts->body.reset(createUiFont(metrics.dpi, FW_NORMAL));
    fonts->heading.reset(createUiFont(metrics.dpi, FW_SEMIBOLD));
    fonts->button.reset(createUiFont(metrics.dpi, FW_NORMAL));
    metrics.bodyFont = fonts->body.get();
    metrics.headingFont = fonts->heading.get();
    metrics.buttonFont = fonts->button.get();
    moduleFonts = std::move(fonts);
    metrics.ready = true;
}

int32_t uiScale(int32_t value) {
    ensureUiMetrics();
    return scaleForDpi(value, metrics.dpi);
}

void releaseUiFonts() {
    dropModuleFonts();
}

UiFontHold holdUiFonts() {
    ensureUiMetrics();
    return moduleFonts;
}

bool holdUiFontsFor(HWND window) {
    if (!window) return false;
    if (GetPropW(window, kFontHoldProperty)) return true;  // one hold per window
    auto hold = std::make_unique<UiFontHold>(holdUiFonts());
    if (!SetPropW(window, kFontHoldProperty, hold.get())) return false;
    if (!SetWindowSubclass(window, &fontHoldProc, kFontHoldSubclass, 0)) {
        RemovePropW(window, kFontHoldProperty);
        return false;
    }
    (void)hold.release();  // the window owns it until WM_NCDESTROY
    return true;
}
