/*
 * Lets Direct2D draw into a bitmap in memory and reads the pixels back, and separately writes PNG
 * files through WIC. The constructor builds factory, bitmap, render target and brushes in that
 * order and sets target_ last, so a set target_ means that everything else is there. Drawing goes
 * through draw, and at and pixels read the bitmap after it has returned. The canvas holds
 * premultiplied colours while the PNG writer takes straight ones, so pixels cannot be handed from
 * one to the other unchanged unless they are opaque.
 */
#include "wic_canvas.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dock/icons.h"

Pixel premultiplied(float r, float g, float b, float a) {
    // Multiplies by alpha before the single rounding: 0.08 at full alpha is 20.4 and becomes 20.
    // Inputs must lie within 0 to 1, since the cast to a byte does not clamp.
    auto channel = [a](float v) { return static_cast<uint8_t>(std::lround(v * a * 255.0f)); };
    // Blue comes first, following the field order of Pixel.
    return Pixel{channel(b), channel(g), channel(r), static_cast<uint8_t>(std::lround(a * 255.0f))};
}

bool closeTo(const Pixel& actual, const Pixel& expected, int tolerance) {
    // The bytes are promoted to int before subtracting, so a negative difference is not wrapped.
    return std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
           std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.a - expected.a) <= tolerance;
}

std::string describe(const Pixel& p) {
    return "rgba(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
           std::to_string(p.a) + ")";
}

WicCanvas::WicCanvas(uint32_t width, uint32_t height) : width_(width), height_(height) {
    IWICImagingFactory* wic = imagingFactory();
    // Each early return leaves target_ empty, which makes ok() false.
    if (wic == nullptr) return;
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, factory_.GetAddressOf()))) return;
    if (FAILED(wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap_))) {
        return;
    }
    // The format has to agree with the 32bppPBGRA bitmap. At 96 DPI one Direct2D unit is one
    // pixel, so layout coordinates can be used directly as pixel positions.
    const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
        96.0f, 96.0f);
    // Kept local until the brushes exist, so a failure there does not leave a canvas that looks
    // usable.
    ComPtr<ID2D1RenderTarget> target;
    if (FAILED(factory_->CreateWicBitmapRenderTarget(bitmap_.Get(), props, &target))) return;
    if (FAILED(createDockBrushes(*target.Get(), brushes_))) return;
    target_ = target;
}

HRESULT WicCanvas::draw(const std::function<void(ID2D1RenderTarget&)>& paint) {
    if (!target_) return E_POINTER;
    target_->BeginDraw();
    paint(*target_.Get());
    // Drawing calls return nothing themselves; their errors surface here.
    return target_->EndDraw();
}

Pixel WicCanvas::at(uint32_t x, uint32_t y) const {
    Pixel p;
    // Out of range or without a bitmap the result is all zeros, the same as a transparent pixel.
    if (!bitmap_ || x >= width_ || y >= height_) return p;
    const WICRect one{static_cast<INT>(x), static_cast<INT>(y), 1, 1};
    BYTE bytes[4] = {};
    if (SUCCEEDED(bitmap_->CopyPixels(&one, 4, sizeof(bytes), bytes)))
        p = Pixel{bytes[0], bytes[1], bytes[2], bytes[3]};
    return p;
}

std::vector<uint8_t> WicCanvas::pixels() const {
    // Widened before multiplying, so the size is not computed in 32 bits.
    std::vector<uint8_t> bytes(static_cast<size_t>(width_) * height_ * 4);
    // A failed copy gives an empty vector, not a block of zeros that could pass for a blank
    // picture.
    if (!bitmap_ || FAILED(bitmap_->CopyPixels(nullptr, width_ * 4, static_cast<UINT>(bytes.size()), bytes.data())))
        bytes.clear();
    return bytes;
}

bool writePng(const std::wstring& path, uint32_t width, uint32_t height,
              const std::function<Pixel(uint32_t x, uint32_t y)>& color) {
    IWICImagingFactory* wic = imagingFactory();
    if (wic == nullptr) return false;
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const Pixel p = color(x, y);
            // Rows follow each other without padding: at width 201, pixel x = 2, y = 1 starts at
            // (201 + 2) * 4 = 812.
            BYTE* out = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            out[0] = p.b;
            out[1] = p.g;
            out[2] = p.r;
            out[3] = p.a;
        }
    }
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // Each step runs only if the one before succeeded, so hr keeps the first failure. WIC needs
    // this order: stream, encoder, frame, then size and format before the pixels.
    HRESULT hr = wic->CreateStream(&stream);
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (SUCCEEDED(hr)) hr = wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(width, height);
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    // SetPixelFormat may replace the requested format with one the encoder supports. The buffer is
    // laid out as BGRA, so any other choice is treated as a failure.
    if (SUCCEEDED(hr) && format != GUID_WICPixelFormat32bppBGRA) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        hr = frame->WritePixels(height, width * 4, static_cast<UINT>(pixels.size()), pixels.data());
    }
    // The frame has to be committed before the encoder, which then completes the file.
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    return SUCCEEDED(hr);
}

// The colour is written as given, with straight alpha.
bool writeSolidPng(const std::wstring& path, uint32_t width, uint32_t height, Pixel straight) {
    return writePng(path, width, height, [straight](uint32_t, uint32_t) { return straight; });
}
