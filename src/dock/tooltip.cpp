/*
 * Shows one text label beside an anchor rectangle in a layered popup window that fades in. A show
 * measures the text, places the window, creates it if there is none, and starts a timer; each tick
 * raises the window's alpha, while painting goes through Direct2D and DirectWrite separately. All
 * of it works on the single state object `tip`, so a new show reuses the same window and replaces
 * its text. Hiding keeps the window and its drawing resources, and only destruction of the window
 * releases them all.
 */
#include "dock/tooltip.h"

#include <d2d1.h>
#include <dwmapi.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <algorithm>

#include "common/diagnostics.h"
#include "common/monitors.h"
#include "common/owned.h"
#include "common/window_base.h"
#include "dock/window_target.h"
#include "ui/ui_metrics.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kClassName[] = L"TavloTooltipWindowClass";
constexpr wchar_t kFontFace[] = L"Microsoft YaHei UI";
constexpr wchar_t kLocale[] = L"zh-CN";
constexpr UINT_PTR kFadeTimer = 1001;
constexpr UINT kFadeIntervalMs = 16;
constexpr int kFadeStep = 30;
// The measuring font and the drawing font must agree in size: 9 points are 9 * 96 / 72 = 12
// device-independent pixels, the value of kTextSize. Changing one without the other makes the text
// too large or too small for its label.
constexpr int32_t kFontPoints = 9;
constexpr float kTextSize = 12.0f;  // device-independent pixels
constexpr float kCornerRadius = 4.0f;
constexpr int32_t kPadX = 10;
constexpr int32_t kPadY = 5;
constexpr int32_t kGap = 12;

// The window, its fade and its drawing resources. The alpha applies to the whole window, on top of
// the colours the brushes draw with.
struct TooltipState {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    std::wstring text;
    uint8_t currentAlpha = 0;
    // The default tooltipOpacity (60 %), should a show come before the opacity is set.
    uint8_t targetAlpha = 153;
    WindowTarget window;
    float dpi = 96.0f;  // the label's DPI, the owner's at the last show
    ComPtr<IDWriteFactory> dwriteFactory;
    ComPtr<IDWriteTextFormat> textFormat;
    ComPtr<ID2D1SolidColorBrush> textBrush;
    ComPtr<ID2D1SolidColorBrush> backgroundBrush;
    // The label follows a growing icon every frame: its size is measured once per text.
    std::wstring measuredText;
    int32_t measuredDpi = 0;
    SIZE measuredSize{0, 0};

    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);
};

TooltipState tip;

// Expects an existing window: the callers run from its timer or have checked the handle.
void applyAlpha() {
    SetLayeredWindowAttributes(tip.hwnd, 0, tip.currentAlpha, LWA_ALPHA);
}

// The DPI the label is measured at: the owner's, else the primary monitor's.
int32_t labelDpi(HWND owner) {
    if (owner && IsWindow(owner)) {
        const UINT dpi = GetDpiForWindow(owner);
        // GetDpiForWindow gives 0 for an invalid window, which falls through to the primary
        // monitor.
        if (dpi != 0) return static_cast<int32_t>(dpi);
    }
    return primaryMonitorDpi();
}

// Gives a zero size when no screen DC or font can be had; the label then consists of its padding
// alone.
SIZE measureText(const std::wstring& text, int32_t dpi) {
    SIZE size{0, 0};
    ScreenDc dc;
    if (!dc) return size;
    OwnedFont font(CreateFontW(fontHeightForPoints(kFontPoints, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, kFontFace));
    if (!font) return size;
    // Declared after the font and the DC, so it is destroyed before them.
    SelectedObject selected(dc.get(), font.get());
    GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

// The text format once; the target and its brushes whenever they are missing (at the first
// paint, and again after a lost device). False without a target.
bool prepareDrawing() {
    if (!tip.dwriteFactory) {
        const HRESULT made =
            DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                reinterpret_cast<IUnknown**>(tip.dwriteFactory.ReleaseAndGetAddressOf()));
        // Not fatal: without a factory there is no text format, and paint still draws the
        // background.
        if (FAILED(made)) noteHresult(L"make the DirectWrite factory", made);
    }
    if (!tip.textFormat && tip.dwriteFactory) {
        if (SUCCEEDED(tip.dwriteFactory->CreateTextFormat(
                kFontFace, nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                kTextSize, kLocale, tip.textFormat.ReleaseAndGetAddressOf()))) {
            tip.textFormat->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
            tip.textFormat->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
        }
    }
    // The text format above does not depend on the target, but the brushes below are created from
    // it and cannot outlive its loss.
    if (prepareWindowTarget(tip.window, tip.hwnd, tip.dpi) == TargetState::missing) return false;
    ID2D1HwndRenderTarget& target = *tip.window.target.Get();
    if (!tip.textBrush) {
        target.CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), tip.textBrush.ReleaseAndGetAddressOf());
    }
    if (!tip.backgroundBrush) {
        target.CreateSolidColorBrush(D2D1::ColorF(0.15f, 0.15f, 0.15f, 0.95f),
                                     tip.backgroundBrush.ReleaseAndGetAddressOf());
    }
    return true;
}

// Goes further than the handling of a lost device, which keeps the text format and the factories.
void releaseDrawingResources() {
    tip.textBrush.Reset();
    tip.backgroundBrush.Reset();
    tip.textFormat.Reset();
    tip.window.target.Reset();
    tip.dwriteFactory.Reset();
    tip.window.factory.Reset();
}

void startFade() {
    if (!tip.hwnd) return;
    if (tip.currentAlpha == tip.targetAlpha) {
        KillTimer(tip.hwnd, kFadeTimer);
    } else {
        // Setting the same timer id again replaces the running timer, so repeated shows never
        // stack up several.
        SetTimer(tip.hwnd, kFadeTimer, kFadeIntervalMs, nullptr);
    }
}

void onFadeTimer() {
    if (tip.currentAlpha != tip.targetAlpha) {
        // From 0 to the default 153 the alpha goes 30, 60, 90, 120, 150, 153: six ticks. The check
        // below then stops the timer in the same tick that reaches the target.
        tip.currentAlpha = tooltipFadeStep(tip.currentAlpha, tip.targetAlpha);
        applyAlpha();
    }
    if (tip.currentAlpha == tip.targetAlpha) KillTimer(tip.hwnd, kFadeTimer);
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    // Paired with EndPaint even when nothing can be drawn: BeginPaint empties the update region,
    // without which WM_PAINT would keep coming.
    BeginPaint(hwnd, &ps);
    if (prepareDrawing()) {
        ID2D1HwndRenderTarget& target = *tip.window.target.Get();
        const D2D1_SIZE_F size = target.GetSize();
        const D2D1_RECT_F rect = D2D1::RectF(0.0f, 0.0f, size.width, size.height);
        target.BeginDraw();
        target.Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.0f));
        if (tip.backgroundBrush) {
            target.FillRoundedRectangle(D2D1::RoundedRect(rect, kCornerRadius, kCornerRadius),
                                        tip.backgroundBrush.Get());
        }
        if (tip.textFormat && tip.textBrush) {
            target.DrawText(tip.text.c_str(), static_cast<UINT32>(tip.text.size()), tip.textFormat.Get(), rect,
                            tip.textBrush.Get());
        }
        if (endWindowFrame(tip.window) == FrameEnd::deviceLost) {
            // The brushes went with the target; the next paint makes both again.
            tip.textBrush.Reset();
            tip.backgroundBrush.Reset();
            // The update region was already emptied by BeginPaint, so this adds a new one and
            // brings another WM_PAINT.
            InvalidateRect(hwnd, nullptr, FALSE);
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT TooltipState::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_SIZE:
            resizeWindowTarget(window, LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_TIMER:
            // Timers with another id are left to the default procedure.
            if (wp == kFadeTimer) {
                onFadeTimer();
                return 0;
            }
            break;
        case WM_DESTROY:
            // The owner's destruction takes the label with it; the next show builds a new one.
            KillTimer(hwnd, kFadeTimer);
            releaseDrawingResources();
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool registerTooltipClass(HINSTANCE module) {
    WindowClassInfo windowClass;
    windowClass.name = kClassName;
    return WindowRoute<TooltipState>::registerClass(module, windowClass);
}

void createTooltipWindow(HWND owner, IntPoint pos, int width, int height) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (!registerTooltipClass(module)) return;
    WindowRoute<TooltipState>::create(tip, module, WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, L"",
                                      WS_POPUP, pos.x, pos.y, width, height, owner);
    if (!tip.hwnd) return;
    // The alpha is set to 0 before the window is shown, so the first fade starts from nothing. A
    // layered window also stays invisible until its attributes have been set once.
    tip.currentAlpha = 0;
    applyAlpha();
    const DWMNCRENDERINGPOLICY policy = DWMNCRP_DISABLED;
    DwmSetWindowAttribute(tip.hwnd, DWMWA_NCRENDERING_POLICY, &policy, sizeof(policy));
    // A margin of -1 extends the frame over the whole client area.
    const MARGINS margins{-1, 0, 0, 0};
    DwmExtendFrameIntoClientArea(tip.hwnd, &margins);
    // The result can be ignored, as paint prepares again whatever is still missing.
    prepareDrawing();
    InvalidateRect(tip.hwnd, nullptr, FALSE);
    // Shown without activation, so the keyboard focus stays where it is.
    ShowWindow(tip.hwnd, SW_SHOWNA);
}

}  // namespace

// Percentages outside 0 to 100 are clamped first, and the division rounds down: 60 gives 153, 50
// gives 127, 120 gives 255.
uint8_t tooltipTargetAlpha(int32_t percent) {
    return static_cast<uint8_t>(std::clamp<int32_t>(percent, 0, 100) * 255 / 100);
}

// Computed in int, so neither end wraps round: 240 towards 255 gives 270, cut to 255, and 20
// towards 0 gives -10, raised to 0. Equal values stay as they are.
uint8_t tooltipFadeStep(uint8_t current, uint8_t target) {
    if (current < target) return static_cast<uint8_t>(std::min<int>(current + kFadeStep, target));
    return static_cast<uint8_t>(std::max<int>(current - kFadeStep, target));
}

// Centred above the anchor, or below it when the top would leave the work area. An anchor from 100
// to 160 with its top at 1000, a label of 80 by 26 and a gap of 12 give x = 130 - 40 = 90 and y =
// 1000 - 12 - 26 = 962. The right edge is checked last, so it wins when the label is wider than
// the work area.
IntPoint tooltipPosition(const IntRect& anchor, int width, int height, int gap, const IntRect& workArea) {
    const int cx = (anchor.left + anchor.right) / 2;
    IntPoint pos;
    pos.y = anchor.top - gap - height;
    if (pos.y < workArea.top) pos.y = anchor.bottom + gap;
    pos.x = std::max(cx - width / 2, workArea.left);
    if (pos.x + width > workArea.right) pos.x = workArea.right - width;
    return pos;
}

// Only stores the value; a fade in progress reads it at its next tick.
void setTooltipOpacity(int32_t percent) {
    tip.targetAlpha = tooltipTargetAlpha(percent);
}

void tooltipShowAt(HWND owner, const std::wstring& text, const RECT& anchor) {
    if (text.empty()) {
        tooltipHide();
        return;
    }
    // Compared before tip.text is overwritten, since the repaint decision further down needs the
    // answer.
    const bool textChanged = tip.text != text;
    tip.owner = owner;
    tip.text = text;

    const int32_t dpi = labelDpi(owner);
    // Drawn at the DPI it is measured at, also when the owner moved to another monitor.
    tip.dpi = static_cast<float>(dpi);
    const bool dpiChanged = setWindowTargetDpi(tip.window, tip.dpi);
    // The size depends on both the text and the DPI, so a change of either one measures again.
    if (tip.measuredText != text || tip.measuredDpi != dpi) {
        tip.measuredSize = measureText(text, dpi);
        tip.measuredText = text;
        tip.measuredDpi = dpi;
    }
    const SIZE textSize = tip.measuredSize;
    const int width = textSize.cx + 2 * uiScale(kPadX);
    const int height = textSize.cy + 2 * uiScale(kPadY);
    const IntRect anchorRect{anchor.left, anchor.top, anchor.right, anchor.bottom};
    // The anchor's centre chooses the monitor whose work area limits the label.
    const POINT centre{(anchor.left + anchor.right) / 2, (anchor.top + anchor.bottom) / 2};
    const IntPoint pos = tooltipPosition(anchorRect, width, height, uiScale(kGap), toIntRect(workAreaNear(centre)));

    if (tip.hwnd) {
        // Moving keeps the label's pixels: it is drawn again only for a new text or size.
        RECT current{};
        GetWindowRect(tip.hwnd, &current);
        // Read before SetWindowPos, which makes a hidden label visible and would hide the need to
        // repaint it.
        const bool shown = IsWindowVisible(tip.hwnd) != 0;
        const bool resized = current.right - current.left != width || current.bottom - current.top != height;
        if (!shown || resized || current.left != pos.x || current.top != pos.y)
            SetWindowPos(tip.hwnd, HWND_TOPMOST, pos.x, pos.y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        if (!shown || resized || textChanged || dpiChanged) InvalidateRect(tip.hwnd, nullptr, FALSE);
        // Nothing is left to fade in. A label that was hidden has alpha 0 and goes on to
        // startFade, unless the target is 0 too.
        if (tip.currentAlpha >= tip.targetAlpha) return;
    } else {
        createTooltipWindow(owner, pos, width, height);
    }
    startFade();
}

// Hides at once, with no fade out. The alpha returns to 0 so that the next show fades in again;
// the text is kept, so tooltipText still returns it.
void tooltipHide() {
    if (!tip.hwnd) return;
    KillTimer(tip.hwnd, kFadeTimer);
    ShowWindow(tip.hwnd, SW_HIDE);
    tip.currentAlpha = 0;
    applyAlpha();
}

// The reference is to the live text, which the next show with a non-empty text replaces.
const std::wstring& tooltipText() {
    return tip.text;
}

bool tooltipIsVisible() {
    return tip.hwnd && IsWindowVisible(tip.hwnd);
}

HWND tooltipWindow() {
    return tip.hwnd;
}

// Borrowed pointer with no reference added: null until a target has been made and again after the
// window is destroyed.
ID2D1RenderTarget* tooltipRenderTarget() {
    return tip.window.target.Get();
}
