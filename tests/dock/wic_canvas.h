// An offscreen Direct2D target over a WIC bitmap, read back pixel by pixel, and
// PNG files written through WIC: for the dock's drawing tests and benchmark.
#pragma once

#include <d2d1.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dock/render.h"

using Microsoft::WRL::ComPtr;

// One premultiplied pixel as stored (B8G8R8A8).
struct Pixel {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;
};

// The premultiplied pixel a straight colour gives, rounded like the target.
Pixel premultiplied(float r, float g, float b, float a);
// Whether each channel is within `tolerance` of the expected value.
bool closeTo(const Pixel& actual, const Pixel& expected, int tolerance = 2);
std::string describe(const Pixel& p);

class WicCanvas {
public:
    // A 32bppPBGRA bitmap of width x height with a render target at 96 DPI.
    WicCanvas(uint32_t width, uint32_t height);

    bool ok() const { return target_ != nullptr; }
    ID2D1RenderTarget& target() { return *target_.Get(); }
    ID2D1SolidColorBrush& brush() { return *brushes_.shared.Get(); }
    DockBrushes& brushes() { return brushes_; }
    // BeginDraw, the drawing, EndDraw; returns EndDraw's result.
    HRESULT draw(const std::function<void(ID2D1RenderTarget&)>& paint);
    Pixel at(uint32_t x, uint32_t y) const;
    // Every pixel, row by row, as stored (B8G8R8A8 premultiplied).
    std::vector<uint8_t> pixels() const;

private:
    uint32_t width_;
    uint32_t height_;
    ComPtr<ID2D1Factory> factory_;
    ComPtr<IWICBitmap> bitmap_;
    ComPtr<ID2D1RenderTarget> target_;
    DockBrushes brushes_;
};

// Writes a PNG of width x height; the colour of each pixel (straight BGRA)
// comes from `color`.
bool writePng(const std::wstring& path, uint32_t width, uint32_t height,
              const std::function<Pixel(uint32_t x, uint32_t y)>& color);
bool writeSolidPng(const std::wstring& path, uint32_t width, uint32_t height, Pixel straight);
