// Icon pictures: PNG files through WIC, everything else through the shell.
// Decoding yields plain pixels, so it can run on any thread that has COM; only
// turning pixels into a Direct2D bitmap needs the render target's thread.
#pragma once

#include <d2d1.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

// A decoded picture: premultiplied B8G8R8A8, rows of width * 4 bytes.
struct IconPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;
};

// A new WIC factory for the calling thread, which must have COM initialised.
ComPtr<IWICImagingFactory> createImagingFactory();
// The interface thread's WIC factory, created on first use; nullptr when unavailable.
IWICImagingFactory* imagingFactory();
void releaseImagingFactory();

// Edge of a cached icon bitmap: 1.5 x iconSize at the target's DPI, at least 32.
uint32_t iconPixelSize(int32_t iconSize, float dpi);

// The picture of a text (an icon file, a path, a web address or a shell
// location) at size x size: a PNG decoded by WIC, else the shell's icon.
// Nothing when the text names no icon (or there is no factory).
std::optional<IconPixels> decodeIcon(IWICImagingFactory* factory, const std::wstring& text, uint32_t size);

// Width and height 0 keep the picture's own size.
HRESULT decodeImageFile(IWICImagingFactory& factory, const std::wstring& path, uint32_t width, uint32_t height,
                        IconPixels& out);
HRESULT decodeShellIcon(IWICImagingFactory& factory, const std::wstring& text, uint32_t width, uint32_t height,
                        IconPixels& out);
HRESULT bitmapFromPixels(ID2D1RenderTarget& target, const IconPixels& pixels, ID2D1Bitmap** out);

// The same decodes on the calling thread with the interface thread's factory,
// straight into a bitmap of the target.
HRESULT loadImageFileBitmap(const std::wstring& path, ID2D1RenderTarget* target, uint32_t width, uint32_t height,
                            ID2D1Bitmap** out);
HRESULT loadShellIconBitmap(const std::wstring& text, ID2D1RenderTarget* target, uint32_t width, uint32_t height,
                            ID2D1Bitmap** out);

// Whether the pixels with alpha above 32 span at least `threshold` of the
// bitmap's width or height (true when no pixel is visible or the pixels cannot
// be read as 4-byte BGRA).
bool contentCoverage(IWICBitmap* bitmap, float threshold);

// Number of pictures decoded since start, on any thread (for tests and benchmarks).
uint64_t iconDecodeCount();
