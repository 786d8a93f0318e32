// The bar's picture on the screen: the window's Direct2D target and brushes, and the frame it
// shows, so that a frame of the animation redraws only what moved while a paint, an apply, a
// resize or a lost device draws the whole bar.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "dock/icon_cache.h"
#include "dock/render.h"

class DockDrawing {
public:
    // `partialFrames` false draws every frame whole (benchmarks).
    explicit DockDrawing(bool partialFrames) : partialFrames_(partialFrames) {}
    ~DockDrawing();
    DockDrawing(const DockDrawing&) = delete;
    DockDrawing& operator=(const DockDrawing&) = delete;

    bool createFactory();
    // Draws the frame into the window; `beforeFirst` runs once, before the first frame (the
    // bar may wait there for its first icons).
    void draw(HWND window, const std::function<DockFrame()>& frame, bool whole, IconCache& icons,
              const std::function<void()>& beforeFirst);
    void resize(UINT width, UINT height);
    // What the window shows is no longer known: the next frame is drawn whole.
    void forgetFrame() { lastFrame_.reset(); }
    // The target icons are made for; none before the first frame.
    ID2D1RenderTarget* target() const { return resources_.window.target.Get(); }

private:
    RenderResources resources_;
    std::optional<BarPicture> lastFrame_;
    bool partialFrames_ = true;
    bool firstFrame_ = true;
};
