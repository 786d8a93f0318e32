// A window's Direct2D render target that keeps its pixels from one frame to
// the next, so that a frame may redraw only what changed: made on first use at
// the client size, fitted to it later, dropped when the device is lost. The bar,
// the tooltip and the group popup draw through it, so all three recover alike.
#pragma once

#include <windows.h>

#include <d2d1.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

struct WindowTarget {
    ComPtr<ID2D1Factory> factory;
    ComPtr<ID2D1HwndRenderTarget> target;
};

// What prepareWindowTarget found. A created or resized target holds undefined
// pixels, so its next frame draws everything.
enum class TargetState { missing, created, resized, kept };

// Creates the factory and the target when missing (B8G8R8A8 premultiplied,
// contents retained through presents, DPI `dpi`) or fits it to the client size.
TargetState prepareWindowTarget(WindowTarget& window, HWND hwnd, float dpi);
// For WM_SIZE; true when a target was resized.
bool resizeWindowTarget(WindowTarget& window, UINT width, UINT height);
// Gives an existing target another DPI; true when it changed, and its next frame
// then draws everything.
bool setWindowTargetDpi(WindowTarget& window, float dpi);
// Whether EndDraw reported a lost device (D2DERR_RECREATE_TARGET).
bool isDeviceLost(HRESULT endDrawResult);

enum class FrameEnd { presented, failed, deviceLost };
// Ends the frame begun on the target. After a lost device the target is gone, so
// that the next prepare makes a new one; the owner drops what it made on the old
// one (brushes, bitmaps) and draws again.
FrameEnd endWindowFrame(WindowTarget& window);
