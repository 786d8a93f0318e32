#include "app/dock_drawing.h"

#include "common/diagnostics.h"

namespace {

// The bar's target is fixed at 96 DPI: its sizes are pixels whatever the monitor.
constexpr float kDockDpi = 96.0f;

}  // namespace

DockDrawing::~DockDrawing() {
    lastFrame_.reset();
    resources_.brushes = DockBrushes{};
    resources_.window.target.Reset();
    resources_.window.factory.Reset();
}

bool DockDrawing::createFactory() {
    const HRESULT made =
        D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, resources_.window.factory.ReleaseAndGetAddressOf());
    if (FAILED(made)) noteHresult(L"make the Direct2D factory", made);
    return SUCCEEDED(made);
}

void DockDrawing::resize(UINT width, UINT height) {
    // A resized target holds undefined pixels.
    if (resizeWindowTarget(resources_.window, width, height)) lastFrame_.reset();
}

void DockDrawing::draw(HWND window, const std::function<DockFrame()>& frame, bool whole, IconCache& icons,
                       const std::function<void()>& beforeFirst) {
    const TargetState state = prepareWindowTarget(resources_.window, window, kDockDpi);
    if (state == TargetState::missing) return;
    ID2D1HwndRenderTarget& target = *resources_.window.target.Get();
    createDockBrushes(target, resources_.brushes);
    if (firstFrame_) {
        firstFrame_ = false;
        if (beforeFirst) beforeFirst();
    }

    const D2D1_SIZE_F size = target.GetSize();
    const DockFrame now = frame();
    BarPicture picture = composeBar(now, size.width, size.height);
    const bool drawAll = whole || !partialFrames_ || state != TargetState::kept || !lastFrame_;
    const FramePlan plan = drawAll ? FramePlan{} : planFrame(*lastFrame_, picture);
    if (plan.drawsNothing()) return;

    target.BeginDraw();
    drawBarPicture(target, resources_.brushes, now.config.style, picture, plan);
    const FrameEnd end = endWindowFrame(resources_.window);
    if (end == FrameEnd::presented) {
        lastFrame_ = std::move(picture);
        return;
    }
    // Nothing was presented: the next frame draws the whole bar again.
    lastFrame_.reset();
    if (end == FrameEnd::deviceLost) releaseDeviceResources(resources_, icons);
}
