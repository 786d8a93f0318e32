// Frame cost of drawing the bar, for 10, 50 and 200 items with real PNG icons
// (decoded by the icon worker before the frames): the same 1,000 animated
// frames drawn whole and drawn partially, for a pointer sweeping across the
// bar and for one icon whose hover spring moves, beside the bare Clear and
// DrawBitmap calls of the same bitmaps. Into a WIC bitmap target, whose
// EndDraw copies the whole bitmap back (like a present, a cost per frame that
// grows with the window), and into an offscreen target made from it, which
// shows the drawing alone.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bar_fixture.h"
#include "bench_clock.h"
#include "dock/icon_cache.h"
#include "dock/icons.h"
#include "dock/render.h"
#include "wic_canvas.h"

namespace {

constexpr int kFrames = 1000;
constexpr int kItemsPerPartition = 10;
const std::wstring kGroupFolder = L"C:\\apps\\resources\\icons\\groups\\";

std::wstring makeIconFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"tavlo-render-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// A 64-pixel PNG per item, each with its own colours and a soft round edge.
std::vector<std::wstring> makeIcons(const std::wstring& folder, int count) {
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        const std::wstring path = folder + L"\\icon" + std::to_wstring(i) + L".png";
        const uint8_t hue = static_cast<uint8_t>(i * 37);
        writePng(path, 64, 64, [hue](uint32_t x, uint32_t y) {
            const int dx = static_cast<int>(x) - 32;
            const int dy = static_cast<int>(y) - 32;
            const uint8_t alpha = dx * dx + dy * dy < 30 * 30 ? 255 : 0;
            return Pixel{hue, static_cast<uint8_t>(x * 4), static_cast<uint8_t>(255 - y * 4), alpha};
        });
        paths.push_back(path);
    }
    return paths;
}

DockConfig barOf(const std::vector<std::wstring>& icons, int items) {
    DockConfig config;
    for (int i = 0; i < items; ++i) {
        if (i % kItemsPerPartition == 0) {
            config.partitions.emplace_back();
            config.partitions.back().id = L"part" + std::to_wstring(i / kItemsPerPartition);
        }
        DockItem item;
        item.id = L"item" + std::to_wstring(i);
        item.path = L"C:\\apps\\app" + std::to_wstring(i) + L".exe";
        item.icon = icons[i];
        config.partitions.back().apps.push_back(item);
    }
    return config;
}

// How the pointer moves: across the bar (an icon every 24 frames, a click
// every 100), or in and out of one icon in the middle every 24 frames, so
// that exactly one spring moves in every frame.
enum class Script { sweep, oneIcon };

void stepScript(Script script, Bar& bar, int frame, int items, int& hovered, uint32_t now) {
    if (script == Script::sweep) {
        const int next = (frame / 24) % items;
        if (next != hovered) {
            bar.animator.setHover(hovered, false);
            bar.animator.setHover(next, true);
            hovered = next;
        }
        if (frame % 100 == 0) bar.animator.startBounce(hovered, now);
    } else {
        bar.animator.setHover(items / 2, (frame / 24) % 2 == 0);
    }
    bar.animator.step(0.008f, now);
}

struct Frames {
    double whole = 0.0;       // median of frames drawn whole
    double partial = 0.0;     // median of the same frames drawn partially
    double planning = 0.0;    // composing and comparing the pictures alone
    int partialDrawn = 0;     // frames of the partial run that drew something
    double drawnShare = 0.0;  // average share of the window a partial frame drew
};

// BeginDraw, the drawing, EndDraw.
using DrawCall = std::function<void(const std::function<void(ID2D1RenderTarget&)>&)>;

Frames runScript(Script script, Bar& bar, ID2D1RenderTarget& target, const DrawCall& draw, DockBrushes& brushes,
                 const IconLookupFunction& icons, int items) {
    Frames result;
    for (bool partial : {false, true}) {
        bar.relayout();
        for (auto& record : bar.animator.records) record = ItemAnimation{};
        std::vector<double> costs;
        std::vector<double> planning;
        std::optional<BarPicture> last;
        double drawn = 0.0;
        int hovered = -1;
        uint32_t now = 1000;
        for (int f = 0; f < kFrames; ++f, now += 8) {
            stepScript(script, bar, f, items, hovered, now);
            const DockFrame frame{bar.config, bar.lay, bar.animator, false, now, icons, kGroupFolder};
            const double start = nowMicroseconds();
            const D2D1_SIZE_F size = target.GetSize();
            BarPicture picture = composeBar(frame, size.width, size.height);
            const FramePlan plan = partial && last ? planFrame(*last, picture) : FramePlan{};
            planning.push_back(nowMicroseconds() - start);
            if (!plan.drawsNothing()) {
                draw([&](ID2D1RenderTarget& t) { drawBarPicture(t, brushes, bar.config.style, picture, plan); });
            }
            const double cost = nowMicroseconds() - start;
            last = std::move(picture);
            if (f == 0) continue;  // the first frame is whole in both runs
            costs.push_back(cost);
            if (!partial || plan.drawsNothing()) continue;
            ++result.partialDrawn;
            for (const IntRect& a : plan.areas) drawn += (a.right - a.left) * (a.bottom - a.top);
        }
        (partial ? result.partial : result.whole) = median(costs);
        if (partial) {
            result.planning = median(planning);
            const D2D1_SIZE_F size = target.GetSize();
            if (result.partialDrawn > 0) result.drawnShare = drawn / result.partialDrawn / (size.width * size.height);
        }
    }
    return result;
}

struct RunResult {
    int items = 0;
    int32_t width = 0;
    double decodeAll = 0.0;  // from the first request to the last icon, on the worker
    uint64_t decodes = 0;
    // Into the WIC target and into the offscreen one.
    Frames sweep[2];
    Frames oneIcon[2];
    double bare[2] = {};  // the same bitmaps drawn by bare DrawBitmap calls: Direct2D's own floor
};

RunResult run(const std::vector<std::wstring>& icons, int items) {
    RunResult result;
    result.items = items;
    Bar bar(barOf(icons, items));
    result.width = dockWindowWidth(bar.lay);
    WicCanvas canvas(static_cast<uint32_t>(result.width), static_cast<uint32_t>(bar.config.dock.height));
    if (!canvas.ok()) return result;

    IconCache cache;
    const uint32_t pixels = iconPixelSize(bar.config.dock.iconSize, 96.0f);
    const IconLookupFunction lookUp = [&](const std::wstring& text) {
        return iconBitmap(cache, text, &canvas.target(), pixels);
    };
    const uint64_t decodesBefore = iconDecodeCount();
    const double start = nowMicroseconds();
    requestBarIcons(bar.config, bar.lay, kGroupFolder, lookUp);
    while (iconsLoading(cache)) awaitIcons(cache, 1000);
    result.decodeAll = nowMicroseconds() - start;
    result.decodes = iconDecodeCount() - decodesBefore;

    std::vector<std::pair<ID2D1Bitmap*, D2D1_RECT_F>> raw;
    const D2D1_SIZE_F size = canvas.target().GetSize();
    for (int s = 0; s < slotCount(bar.lay); ++s) {
        const RectF r = itemRect(bar.lay, bar.config.dock, s, size.width, size.height);
        raw.emplace_back(lookUp(bar.config.apps[s].icon).bitmap, D2D1::RectF(r.left, r.top, r.right, r.bottom));
    }

    // The offscreen target shares the WIC target's device, so the bitmaps and brushes serve both.
    ComPtr<ID2D1BitmapRenderTarget> offscreen;
    canvas.target().CreateCompatibleRenderTarget(&offscreen);
    if (!offscreen) return result;
    const DrawCall intoWic = [&](const std::function<void(ID2D1RenderTarget&)>& paint) { canvas.draw(paint); };
    const DrawCall intoOffscreen = [&](const std::function<void(ID2D1RenderTarget&)>& paint) {
        offscreen->BeginDraw();
        paint(*offscreen.Get());
        offscreen->EndDraw();
    };
    for (int t = 0; t < 2; ++t) {
        ID2D1RenderTarget& target = t == 0 ? canvas.target() : *offscreen.Get();
        const DrawCall& draw = t == 0 ? intoWic : intoOffscreen;
        result.sweep[t] = runScript(Script::sweep, bar, target, draw, canvas.brushes(), lookUp, items);
        result.oneIcon[t] = runScript(Script::oneIcon, bar, target, draw, canvas.brushes(), lookUp, items);
        std::vector<double> rawCosts;
        for (int f = 0; f < kFrames / 5; ++f) {
            const double begin = nowMicroseconds();
            draw([&](ID2D1RenderTarget& into) {
                into.Clear(D2D1::ColorF(0, 0, 0, 0));
                for (const auto& [bitmap, rect] : raw) into.DrawBitmap(bitmap, rect);
            });
            rawCosts.push_back(nowMicroseconds() - begin);
        }
        result.bare[t] = median(rawCosts);
    }
    return result;
}

}  // namespace

int main() {
    if (imagingFactory() == nullptr) {
        std::printf("no imaging factory\n");
        return 1;
    }
    const std::wstring folder = makeIconFolder();
    const std::vector<std::wstring> icons = makeIcons(folder, 200);

    std::printf(
        "render_bench: %d frames per bar, icons 54 x 54; medians per frame in microseconds, BeginDraw to\n"
        "EndDraw (the partial ones with their planning: composing the picture and comparing it)\n",
        kFrames);
    std::vector<RunResult> results;
    for (int items : {10, 50, 200}) results.push_back(run(icons, items));

    const char* const targets[] = {"WIC bitmap target (EndDraw copies the whole bitmap back)",
                                   "offscreen bitmap target (the drawing alone)"};
    for (int t = 0; t < 2; ++t) {
        std::printf("\n%s\n", targets[t]);
        std::printf("%6s %6s | %26s | %36s | %8s\n", "", "", "pointer sweeping the bar", "one icon's spring moving",
                    "");
        std::printf("%6s %6s | %8s %8s %8s | %8s %8s %8s %8s | %8s\n", "items", "width", "whole", "partial", "ratio",
                    "whole", "partial", "ratio", "planning", "bare");
        for (const RunResult& r : results) {
            const Frames& sweep = r.sweep[t];
            const Frames& one = r.oneIcon[t];
            std::printf("%6d %6d | %8.0f %8.0f %8.2f | %8.0f %8.0f %8.2f %8.0f | %8.0f\n", r.items, r.width,
                        sweep.whole, sweep.partial, sweep.partial / sweep.whole, one.whole, one.partial,
                        one.partial / one.whole, one.planning, r.bare[t]);
        }
    }
    const RunResult& fifty = results[1];
    std::printf(
        "\none icon moving: a partial frame drew %.1f %% / %.1f %% / %.1f %% of the window (10 / 50 / 200 items)\n",
        results[0].oneIcon[0].drawnShare * 100, results[1].oneIcon[0].drawnShare * 100,
        results[2].oneIcon[0].drawnShare * 100);
    std::printf(
        "icons decoded on the worker before the frames: %.0f / %.0f / %.0f ms; 50 items: %llu decodes "
        "(expected 50, once each)\n",
        results[0].decodeAll / 1000, results[1].decodeAll / 1000, results[2].decodeAll / 1000,
        static_cast<unsigned long long>(fifty.decodes));
    std::printf("50 items: the one-icon frame costs %.2f x the whole frame (WIC target), %.2f x (offscreen)\n",
                fifty.oneIcon[0].partial / fifty.oneIcon[0].whole, fifty.oneIcon[1].partial / fifty.oneIcon[1].whole);

    for (const std::wstring& path : icons) DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
    releaseImagingFactory();
    return fifty.decodes == 50 ? 0 : 1;
}
