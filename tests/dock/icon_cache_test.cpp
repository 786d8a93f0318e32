// The icon cache and its worker: decodes off the calling thread, each text
// once per full apply, old bitmaps standing in while a reload decodes, results
// of before a reload dropped, and a worker that outlives its owner safely.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/owned.h"
#include "dock/icon_cache.h"
#include "support/test_icons.h"
#include "support/test_support.h"
#include "wic_canvas.h"

namespace {

constexpr uint32_t kSize = 54;
constexpr UINT kIconsMessage = WM_APP + 2;

// Looks a text up until it is no longer loading (or half a minute passed).
IconLookup settle(IconCache& cache, const std::wstring& text, ID2D1RenderTarget* target) {
    IconLookup found = iconBitmap(cache, text, target, kSize);
    const DWORD end = GetTickCount() + 30000;
    while (found.state == IconState::loading && static_cast<int>(end - GetTickCount()) > 0) {
        awaitIcons(cache, 100);
        found = iconBitmap(cache, text, target, kSize);
    }
    return found;
}

class IconCacheTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(canvas.ok()); }

    // The bitmap's centre pixel as drawn onto the canvas.
    Pixel centreOf(ID2D1Bitmap* bitmap) {
        canvas.draw([&](ID2D1RenderTarget& t) {
            t.Clear(D2D1::ColorF(0, 0, 0, 0));
            t.DrawBitmap(bitmap, D2D1::RectF(0, 0, kSize, kSize));
        });
        return canvas.at(kSize / 2, kSize / 2);
    }
    ID2D1RenderTarget* target() { return &canvas.target(); }

    WicCanvas canvas{kSize, kSize};
    TestIconSource source;
};

TEST_F(IconCacheTest, RealIconsAreDecodedOnTheWorker) {
    TempFolder dir;
    const std::wstring png = dir.path(L"red.png");
    ASSERT_TRUE(writeSolidPng(png, 80, 80, Pixel{0, 0, 255, 255}));
    IconCache cache;
    const uint64_t before = iconDecodeCount();
    // A text not seen before is handed over and reported as loading.
    EXPECT_EQ(iconBitmap(cache, png, target(), kSize).state, IconState::loading);
    const IconLookup found = settle(cache, png, target());
    ASSERT_EQ(found.state, IconState::ready);
    ASSERT_NE(found.bitmap, nullptr);
    EXPECT_EQ(found.bitmap->GetPixelSize().width, kSize);
    EXPECT_TRUE(closeTo(centreOf(found.bitmap), premultiplied(1, 0, 0, 1)));
    EXPECT_EQ(iconDecodeCount(), before + 1);
    EXPECT_EQ(settle(cache, dir.path(L"missing.png"), target()).state, IconState::failed);
}

TEST_F(IconCacheTest, EachTextIsLookedUpOncePerFullApply) {
    source.add(L"known", 0, 0, 255);
    IconCache cache(source.decoder());
    const IconLookup known = settle(cache, L"known", target());
    ASSERT_EQ(known.state, IconState::ready);
    ASSERT_NE(known.bitmap, nullptr);
    EXPECT_EQ(settle(cache, L"missing", target()).state, IconState::failed);
    EXPECT_NE(source.decodingThread(), GetCurrentThreadId());

    // Frame after frame: the same bitmap, the same failure, no new decode.
    for (int frame = 0; frame < 50; ++frame) {
        EXPECT_EQ(iconBitmap(cache, L"known", target(), kSize).bitmap, known.bitmap);
        EXPECT_EQ(iconBitmap(cache, L"missing", target(), kSize).state, IconState::failed);
    }
    EXPECT_EQ(iconBitmap(cache, L"known", nullptr, kSize).bitmap, known.bitmap);  // a hit needs no target
    EXPECT_EQ(iconBitmap(cache, L"", target(), kSize).state, IconState::failed);
    EXPECT_FALSE(receiveIcons(cache).any());
    EXPECT_EQ(source.calls(L"known"), 1);
    EXPECT_EQ(source.calls(L"missing"), 1);
    EXPECT_EQ(source.calls(L""), 0);

    // A full apply looks both up again.
    clearIconCache(cache);
    EXPECT_EQ(settle(cache, L"known", target()).state, IconState::ready);
    EXPECT_EQ(settle(cache, L"missing", target()).state, IconState::failed);
    EXPECT_EQ(source.calls(L"known"), 2);
    EXPECT_EQ(source.calls(L"missing"), 2);
}

TEST_F(IconCacheTest, AThreadEndsOnceNothingWaitsAndTheNextRequestStartsOne) {
    source.add(L"a", 0, 0, 255);
    source.add(L"b", 0, 255, 0);
    IconCache cache(source.decoder());
    EXPECT_EQ(cache.worker.threads(), 0);
    ASSERT_EQ(settle(cache, L"a", target()).state, IconState::ready);
    // An idle thread would keep its memory for nothing.
    EXPECT_TRUE(waitUntil([&] { return cache.worker.threads() == 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(settle(cache, L"b", target()).state, IconState::ready);
    EXPECT_TRUE(waitUntil([&] { return cache.worker.threads() == 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(source.calls(L"a"), 1);
    EXPECT_EQ(source.calls(L"b"), 1);
}

TEST_F(IconCacheTest, AReloadShowsTheOldBitmapUntilTheNewOneIsDecoded) {
    source.add(L"a", 0, 0, 255);  // red
    IconCache cache(source.decoder());
    ID2D1Bitmap* red = settle(cache, L"a", target()).bitmap;
    ASSERT_NE(red, nullptr);

    // Two reloads while the decode is held up: the old bitmap stands in.
    source.close();
    clearIconCache(cache);
    EXPECT_EQ(iconBitmap(cache, L"a", target(), kSize).bitmap, red);
    ASSERT_TRUE(waitUntil([&] { return source.calls(L"a") == 2; }, std::chrono::seconds(10)));
    clearIconCache(cache);
    const IconLookup meanwhile = iconBitmap(cache, L"a", target(), kSize);
    EXPECT_EQ(meanwhile.state, IconState::loading);
    EXPECT_EQ(meanwhile.bitmap, red);

    // The decode that began before the second reload is dropped; the file now says blue.
    source.add(L"a", 255, 0, 0);
    source.open();
    const IconLookup fresh = settle(cache, L"a", target());
    ASSERT_EQ(fresh.state, IconState::ready);
    EXPECT_EQ(source.calls(L"a"), 3);
    EXPECT_TRUE(closeTo(centreOf(fresh.bitmap), premultiplied(0, 0, 1, 1)));
    EXPECT_TRUE(cache.previous.empty());
}

TEST_F(IconCacheTest, ALostDeviceRemakesBitmapsWithoutDecoding) {
    source.add(L"a", 0, 255, 0);
    IconCache cache(source.decoder());
    ASSERT_NE(settle(cache, L"a", target()).bitmap, nullptr);
    releaseIconBitmaps(cache);
    EXPECT_FALSE(cache.entries.at(L"a").bitmap);
    const IconLookup again = iconBitmap(cache, L"a", target(), kSize);
    ASSERT_EQ(again.state, IconState::ready);
    EXPECT_TRUE(closeTo(centreOf(again.bitmap), premultiplied(0, 1, 0, 1)));
    EXPECT_EQ(source.calls(L"a"), 1);
}

TEST_F(IconCacheTest, TheWindowIsToldWhenResultsWait) {
    OwnedWindow window(
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window);
    auto told = [&] {
        return waitUntil(
            [&] {
                MSG msg;
                return PeekMessageW(&msg, window.get(), kIconsMessage, kIconsMessage, PM_REMOVE) != 0;
            },
            std::chrono::seconds(10));
    };
    source.add(L"a", 0, 0, 255);
    IconCache cache(source.decoder());
    cache.worker.notify(window.get(), kIconsMessage);
    iconBitmap(cache, L"a", target(), kSize);
    ASSERT_TRUE(told());
    EXPECT_EQ(receiveIcons(cache).ready, 1);
    EXPECT_EQ(iconBitmap(cache, L"a", target(), kSize).state, IconState::ready);

    // Taking the results makes the worker tell again.
    iconBitmap(cache, L"b", target(), kSize);
    ASSERT_TRUE(told());
    EXPECT_EQ(receiveIcons(cache).failed, 1);
    EXPECT_EQ(iconBitmap(cache, L"b", target(), kSize).state, IconState::failed);
}

TEST_F(IconCacheTest, AnOwnerGoneMidDecodeLeavesTheWorkersNothingFreed) {
    OwnedWindow window(
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window);
    const std::vector<std::wstring> texts = {L"a", L"b", L"c", L"d", L"e", L"f"};
    auto started = [&] {
        int calls = 0;
        for (const std::wstring& text : texts) calls += source.calls(text);
        return calls;
    };
    source.close();
    {
        IconCache cache(source.decoder());
        cache.worker.notify(window.get(), kIconsMessage);
        for (const std::wstring& text : texts) iconBitmap(cache, text, target(), kSize);
        // Every thread sits in a decode; the rest of the requests wait in the queue. Each
        // thread after the first comes while its owner waits on a queue that does not move.
        ASSERT_TRUE(waitUntil(
            [&] {
                awaitIcons(cache, 20);
                return started() == kIconWorkerThreads;
            },
            std::chrono::seconds(10)));
    }
    // The threads still hold their queue, and with it the decoder.
    EXPECT_EQ(source.decodersAlive(), 1);
    source.open();
    // They finish the decodes at hand, start no other, report to no one and free everything.
    ASSERT_TRUE(waitUntil([&] { return source.decodersAlive() == 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(source.finished(), kIconWorkerThreads);
    EXPECT_EQ(started(), kIconWorkerThreads);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window.get(), kIconsMessage, kIconsMessage, PM_REMOVE));
}

TEST_F(IconCacheTest, OneTargetThatNeverAnswersHoldsUpNoOther) {
    IconCache cache(source.decoder());
    source.add(L"local", 0, 0, 255);
    source.hold(L"share");
    iconBitmap(cache, L"share", target(), kSize);
    ASSERT_TRUE(waitUntil([&] { return source.calls(L"share") == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(settle(cache, L"local", target()).state, IconState::ready);
    EXPECT_EQ(iconBitmap(cache, L"share", target(), kSize).state, IconState::loading);
    source.open();
    EXPECT_EQ(settle(cache, L"share", target()).state, IconState::failed);
}

}  // namespace
