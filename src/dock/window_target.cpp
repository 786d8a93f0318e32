#include "dock/window_target.h"

#include "common/diagnostics.h"

namespace {

D2D1_SIZE_U clientPixels(HWND hwnd) {
    RECT client{};
    // If this call fails, the zeroed rectangle yields a size of 0 x 0.
    GetClientRect(hwnd, &client);
    return D2D1::SizeU(static_cast<UINT32>(client.right - client.left),
                       static_cast<UINT32>(client.bottom - client.top));
}

}  // namespace

TargetState prepareWindowTarget(WindowTarget& window, HWND hwnd, float dpi) {
    const D2D1_SIZE_U size = clientPixels(hwnd);
    if (window.target) {
        const D2D1_SIZE_U current = window.target->GetPixelSize();
        if (current.width == size.width && current.height == size.height) return TargetState::kept;
        const HRESULT resized = window.target->Resize(size);
        if (SUCCEEDED(resized)) return TargetState::resized;
        noteHresult(L"resize a Direct2D window target", resized);
        return TargetState::missing;
    }
    if (!window.factory) {
        const HRESULT made =
            D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, window.factory.ReleaseAndGetAddressOf());
        if (FAILED(made)) {
            noteHresult(L"make the Direct2D factory", made);
            return TargetState::missing;
        }
    }
    const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    // Retained contents let a frame redraw only the areas that changed; the
    // present still shows the whole target.
    const D2D1_HWND_RENDER_TARGET_PROPERTIES hwndProps =
        D2D1::HwndRenderTargetProperties(hwnd, size, D2D1_PRESENT_OPTIONS_RETAIN_CONTENTS);
    const HRESULT made = window.factory->CreateHwndRenderTarget(props, hwndProps, &window.target);
    if (FAILED(made)) {
        noteHresult(L"make a Direct2D window target", made);
        return TargetState::missing;
    }
    window.target->SetDpi(dpi, dpi);
    return TargetState::created;
}

bool resizeWindowTarget(WindowTarget& window, UINT width, UINT height) {
    return window.target && SUCCEEDED(window.target->Resize(D2D1::SizeU(width, height)));
}

bool setWindowTargetDpi(WindowTarget& window, float dpi) {
    if (!window.target) return false;
    float x = 0.0f;
    float y = 0.0f;
    window.target->GetDpi(&x, &y);
    if (x == dpi && y == dpi) return false;
    window.target->SetDpi(dpi, dpi);
    return true;
}

FrameEnd endWindowFrame(WindowTarget& window) {
    const HRESULT hr = window.target->EndDraw();
    if (SUCCEEDED(hr)) return FrameEnd::presented;
    if (!isDeviceLost(hr)) {
        noteHresult(L"draw a frame", hr);
        return FrameEnd::failed;
    }
    window.target.Reset();
    return FrameEnd::deviceLost;
}

bool isDeviceLost(HRESULT endDrawResult) {
    return endDrawResult == static_cast<HRESULT>(D2DERR_RECREATE_TARGET);
}
