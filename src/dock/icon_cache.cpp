#include "dock/icon_cache.h"

#include <algorithm>
#include <utility>

namespace {

ID2D1Bitmap* bitmapOf(IconEntry& entry, ID2D1RenderTarget* target) {
    if (!entry.bitmap && target != nullptr) bitmapFromPixels(*target, entry.pixels, entry.bitmap.GetAddressOf());
    return entry.bitmap.Get();
}

ID2D1Bitmap* standIn(IconCache& cache, const std::wstring& text, ID2D1RenderTarget* target) {
    const auto found = cache.previous.find(text);
    return found == cache.previous.end() ? nullptr : bitmapOf(found->second, target);
}

}  // namespace

IconLookup iconBitmap(IconCache& cache, const std::wstring& text, ID2D1RenderTarget* target, uint32_t pixelSize) {
    // No text names nothing; it must not turn into the program folder's icon.
    if (text.empty()) return {};
    // Only a new text is requested. A later call with another pixelSize gets the existing entry,
    // so a change of size needs clearIconCache first.
    const auto [found, added] = cache.entries.try_emplace(text);
    if (added) cache.worker.request(text, pixelSize, cache.generation);
    IconEntry& entry = found->second;
    switch (entry.state) {
        case IconState::loading:
            return {IconState::loading, standIn(cache, text, target)};
        case IconState::ready:
            return {IconState::ready, bitmapOf(entry, target)};
        case IconState::failed:
            break;
    }
    return {};
}

IconsReceived receiveIcons(IconCache& cache) {
    IconsReceived received;
    for (IconResult& result : cache.worker.takeResults()) {
        if (result.generation != cache.generation) continue;
        const auto found = cache.entries.find(result.text);
        // Only an entry still loading takes a result, so a settled one is never overwritten.
        if (found == cache.entries.end() || found->second.state != IconState::loading) continue;
        IconEntry& entry = found->second;
        if (result.pixels) {
            entry.state = IconState::ready;
            entry.pixels = std::move(*result.pixels);
            ++received.ready;
        } else {
            entry.state = IconState::failed;
            ++received.failed;
        }
    }
    if (received.any() && !cache.previous.empty() && !iconsLoading(cache)) cache.previous.clear();
    return received;
}

IconsReceived awaitIcons(IconCache& cache, DWORD milliseconds) {
    if (!cache.worker.waitForResult(milliseconds)) return {};
    return receiveIcons(cache);
}

bool iconsLoading(const IconCache& cache) {
    return std::any_of(cache.entries.begin(), cache.entries.end(),
                       [](const auto& entry) { return entry.second.state == IconState::loading; });
}

void clearIconCache(IconCache& cache) {
    for (auto& [text, entry] : cache.entries) {
        if (entry.state == IconState::ready) cache.previous[text] = std::move(entry);
    }
    cache.entries.clear();
    // dropQueued removes only requests that no thread has taken; the new number makes receiveIcons
    // discard the decodes already under way.
    ++cache.generation;
    cache.worker.dropQueued();
}

void releaseIconBitmaps(IconCache& cache) {
    for (auto& entry : cache.entries) entry.second.bitmap.Reset();
    for (auto& entry : cache.previous) entry.second.bitmap.Reset();
}
