// Frame cost of drawing the bar: 1,000 animated frames into a WIC bitmap
// target, for 10, 50 and 200 items with real PNG icons, all cached after the
// first frame. Prints the median costs and the number of icon decodes.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bar_fixture.h"
#include "dock/icons.h"
#include "dock/render.h"
#include "wic_canvas.h"

namespace {

constexpr int kFrames = 1000;
constexpr int kItemsPerPartition = 10;

double nowMicroseconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1e6 / frequency;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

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

struct RunResult {
    int items = 0;
    int32_t width = 0;
    double frameMedian = 0.0;  // BeginDraw .. EndDraw, microseconds
    double drawMedian = 0.0;   // drawDock alone
    double firstFrame = 0.0;   // with the decodes
    double rawMedian = 0.0;    // the same bitmaps drawn by bare DrawBitmap calls: Direct2D's own floor
    uint64_t decodes = 0;
    int failedFrames = 0;
};

RunResult run(const std::vector<std::wstring>& icons, int items) {
    RunResult result;
    result.items = items;
    Bar bar(barOf(icons, items));
    result.width = dockWindowWidth(bar.lay);
    WicCanvas canvas(static_cast<uint32_t>(result.width), static_cast<uint32_t>(bar.config.dock.height));
    if (!canvas.ok()) return result;

    IconCache cache;
    DockFrame frame{
        bar.config,
        bar.lay,
        bar.animator,
        false,
        0,
        [&](const std::wstring& text) { return iconBitmap(cache, text, &canvas.target(), bar.config.dock.iconSize); },
        L"C:\\apps\\resources\\icons\\groups\\"};

    const uint64_t decodesBefore = iconDecodeCount();
    std::vector<double> frameCosts;
    std::vector<double> drawCosts;
    uint32_t now = 1000;
    int hovered = -1;
    for (int f = 0; f < kFrames; ++f) {
        // The pointer crosses an icon every 24 frames (about 190 ms) and clicks every 100.
        const int next = (f / 24) % items;
        if (next != hovered) {
            bar.animator.setHover(hovered, false);
            bar.animator.setHover(next, true);
            hovered = next;
        }
        if (f % 100 == 0) bar.animator.startBounce(hovered, now);
        bar.animator.step(0.008f, now);
        frame.nowMs = now;
        now += 8;

        double drawCost = 0.0;
        const double start = nowMicroseconds();
        const HRESULT hr = canvas.draw([&](ID2D1RenderTarget& target) {
            const double drawStart = nowMicroseconds();
            drawDock(target, canvas.brush(), frame);
            drawCost = nowMicroseconds() - drawStart;
        });
        const double cost = nowMicroseconds() - start;
        if (FAILED(hr)) ++result.failedFrames;
        if (f == 0) {
            result.firstFrame = cost;
        } else {
            frameCosts.push_back(cost);
            drawCosts.push_back(drawCost);
        }
    }
    result.decodes = iconDecodeCount() - decodesBefore;

    std::vector<std::pair<ID2D1Bitmap*, D2D1_RECT_F>> raw;
    const D2D1_SIZE_F size = canvas.target().GetSize();
    for (int s = 0; s < slotCount(bar.lay); ++s) {
        const RectF r = itemRect(bar.lay, bar.config.dock, s, size.width, size.height);
        raw.emplace_back(frame.iconFor(bar.config.apps[s].icon), D2D1::RectF(r.left, r.top, r.right, r.bottom));
    }
    std::vector<double> rawCosts;
    for (int f = 0; f < kFrames / 5; ++f) {
        const double start = nowMicroseconds();
        canvas.draw([&](ID2D1RenderTarget& target) {
            target.Clear(D2D1::ColorF(0, 0, 0, 0));
            for (const auto& [bitmap, rect] : raw) target.DrawBitmap(bitmap, rect);
        });
        rawCosts.push_back(nowMicroseconds() - start);
    }
    result.rawMedian = median(rawCosts);
    result.frameMedian = median(frameCosts);
    result.drawMedian = median(drawCosts);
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

    std::printf("render_bench: %d frames per bar into a WIC bitmap target (32bppPBGRA, 96 DPI), icons 54 x 54\n",
                kFrames);
    std::printf("%6s %6s %14s %14s %14s %14s %8s %7s\n", "items", "width", "frame median", "drawDock med.",
                "bare calls", "first frame", "decodes", "failed");
    RunResult fifty;
    for (int items : {10, 50, 200}) {
        const RunResult r = run(icons, items);
        if (items == 50) fifty = r;
        std::printf("%6d %6d %11.1f us %11.1f us %11.1f us %11.1f us %8llu %7d\n", r.items, r.width, r.frameMedian,
                    r.drawMedian, r.rawMedian, r.firstFrame, static_cast<unsigned long long>(r.decodes),
                    r.failedFrames);
    }
    std::printf("50 items: median frame %.1f us, %llu icon decodes (expected 50, once each)\n", fifty.frameMedian,
                static_cast<unsigned long long>(fifty.decodes));

    for (const std::wstring& path : icons) DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
    releaseImagingFactory();
    return fifty.decodes == 50 ? 0 : 1;
}
