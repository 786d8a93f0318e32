// Icon bitmaps: PNG files through WIC, everything else through the shell.
#pragma once

#include <d2d1.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <map>
#include <string>

using Microsoft::WRL::ComPtr;

using IconCache = std::map<std::wstring, ComPtr<ID2D1Bitmap>>;

// The process-wide WIC factory, created on first use; nullptr when unavailable.
IWICImagingFactory* imagingFactory();
void releaseImagingFactory();

// Edge of a cached icon bitmap: 1.5 x iconSize at the target's DPI, at least 32.
uint32_t iconPixelSize(int32_t iconSize, float dpi);

// The cached bitmap for a text (an icon file, a path, a web address or a shell
// location), decoded once per render target. Failures are not cached.
ID2D1Bitmap* iconBitmap(IconCache& cache, const std::wstring& text, ID2D1RenderTarget* target, int32_t iconSize);
void clearIconCache(IconCache& cache);

HRESULT loadImageFileBitmap(const std::wstring& path, ID2D1RenderTarget* target, uint32_t width, uint32_t height,
                            ID2D1Bitmap** out);
HRESULT loadShellIconBitmap(const std::wstring& text, ID2D1RenderTarget* target, uint32_t width, uint32_t height,
                            ID2D1Bitmap** out);

// Whether the pixels with alpha above 32 span at least `threshold` of the
// bitmap's width or height (true when no pixel is visible or the pixels cannot
// be read as 4-byte BGRA).
bool contentCoverage(IWICBitmap* bitmap, float threshold);

// Number of bitmaps decoded by the two loaders since start (for benchmarks).
uint64_t iconDecodeCount();
