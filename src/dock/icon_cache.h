// The dock's icon cache on the interface thread: bitmaps by the text they were
// made from, decoded by the icon worker. Each text is looked up once per full
// apply; a failure is remembered until then like a success.
#pragma once

#include <d2d1.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "dock/icon_worker.h"
#include "dock/icons.h"

using Microsoft::WRL::ComPtr;

enum class IconState : uint8_t { loading, ready, failed };

struct IconEntry {
    IconState state = IconState::loading;
    IconPixels pixels;           // kept, so that a lost device costs no decode
    ComPtr<ID2D1Bitmap> bitmap;  // made from the pixels on the target at first use
};

// What a lookup found. While a text loads, `bitmap` is the one it had before
// the last full apply, if any, so that a reload shows no placeholders.
struct IconLookup {
    IconState state = IconState::failed;
    ID2D1Bitmap* bitmap = nullptr;
};

struct IconCache {
    explicit IconCache(IconDecoder decoder = defaultIconDecoder()) : worker(std::move(decoder)) {}

    std::unordered_map<std::wstring, IconEntry> entries;   // by the text exactly as given (letter case counts)
    std::unordered_map<std::wstring, IconEntry> previous;  // ready entries of before the last full apply
    uint64_t generation = 0;                               // results of an older one are dropped
    IconWorker worker;
};

// The bitmap for a text; a text not seen since the last full apply is handed
// to the worker. Without a target a ready entry has no bitmap yet.
IconLookup iconBitmap(IconCache& cache, const std::wstring& text, ID2D1RenderTarget* target, uint32_t pixelSize);
// What the worker's results changed.
struct IconsReceived {
    int ready = 0;
    int failed = 0;
    bool any() const { return ready + failed > 0; }
};

// Takes the worker's finished results.
IconsReceived receiveIcons(IconCache& cache);
// Waits up to `milliseconds` for a result and takes what is there.
IconsReceived awaitIcons(IconCache& cache, DWORD milliseconds);
bool iconsLoading(const IconCache& cache);
// A full apply: every text is looked up again (an icon file may have changed).
void clearIconCache(IconCache& cache);
// A lost device: the bitmaps go; they are made again from the kept pixels.
void releaseIconBitmaps(IconCache& cache);
