/*
 * Draws from the window procedure through a state pointer kept in the window's user data, with
 * both paint messages and an 8 ms timer asking for frames. The state lives on the stack of
 * runPresentLoop, which returns only after its message loop ends. Messages that arrive before the
 * pointer is set, such as those sent during creation, draw nothing.
 */
#include "present_window.h"

#include <d2d1.h>
#include <dwmapi.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

struct PresentLoop {
    ComPtr<ID2D1Factory> factory;
    ComPtr<ID2D1HwndRenderTarget> target;
    bool firstFrame = true;
};

LRESULT CALLBACK presentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* loop = reinterpret_cast<PresentLoop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_TIMER:
        case WM_PAINT:
            // Nothing here calls BeginPaint, so the update region must be cleared by hand or
            // WM_PAINT would keep coming back.
            if (msg == WM_PAINT) ValidateRect(hwnd, nullptr);
            if (loop && loop->target) {
                loop->target->BeginDraw();
                if (loop->firstFrame) {
                    loop->target->Clear(D2D1::ColorF(1.0f, 0.0f, 0.0f, 1.0f));
                    loop->firstFrame = false;
                } else {
                    // Clear respects the clip, so later frames touch only the top left corner; the
                    // rest stays red because the target is created with RETAIN_CONTENTS.
                    loop->target->PushAxisAlignedClip(D2D1::RectF(0, 0, 1, 1), D2D1_ANTIALIAS_MODE_ALIASED);
                    loop->target->Clear(D2D1::ColorF(1.0f, 0.0f, 0.0f, 1.0f));
                    loop->target->PopAxisAlignedClip();
                }
                loop->target->EndDraw();
            }
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int runPresentLoop(HINSTANCE instance, int width, int height, int x, int y) {
    // Must come before the window is made, so that size and position are taken as physical pixels
    // and not scaled.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    PresentLoop loop;
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, loop.factory.GetAddressOf()))) return 1;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &presentProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPresentWindowClass;
    if (!RegisterClassExW(&wc)) return 1;
    HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPresentWindowClass, L"", WS_POPUP, x,
                                y, width, height, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 1;
    MARGINS margins{-1, 0, 0, 0};
    DwmExtendFrameIntoClientArea(hwnd, &margins);
    SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA);
    const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    if (FAILED(loop.factory->CreateHwndRenderTarget(
            props,
            D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(static_cast<UINT32>(width), static_cast<UINT32>(height)),
                                             D2D1_PRESENT_OPTIONS_RETAIN_CONTENTS),
            &loop.target)))
        return 1;
    // Set before the window is shown, so that the WM_PAINT sent by UpdateWindow already finds the
    // target and draws the full red frame.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&loop));
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    SetTimer(hwnd, 1, 8, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
