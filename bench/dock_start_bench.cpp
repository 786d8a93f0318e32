// Start-up of Tavlo.exe to a visible bar, measured from the process start by
// watching the screen: an empty bar, 50 items without a target (the same bar,
// nothing to look up), 50 items with one PNG icon and with 50 different ones on
// the local disk, and 50 items whose targets are missing. Side by side: a
// layered Direct2D window that draws one red frame, in a program of its own
// (the floor), and optionally other Tavlo.exe builds given on the command line
// (older ones). Medians of 15 starts, with each program's peak working set
// once its start has settled.
#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/dock_window.h"
#include "bench_clock.h"
#include "common/owned.h"
#include "present_window.h"
#include "support/test_support.h"
#include "wic_canvas.h"

namespace {

constexpr int kStarts = 15;
constexpr int kItems = 50;
// What a start does right after its last picture (the window watch's first
// scan, workers winding down) counts towards its peak too.
constexpr DWORD kSettleMs = 500;

double nowMs() {
    return nowMicroseconds() / 1000.0;
}

COLORREF screenPixel(int x, int y) {
    ScreenDc screen;
    return GetPixel(screen.get(), x, y);
}

bool isRed(COLORREF c) {
    return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60;
}

bool isGreen(COLORREF c) {
    return GetGValue(c) > 200 && GetRValue(c) < 60 && GetBValue(c) < 60;
}

std::string jsonText(const std::wstring& text) {
    std::string out;
    for (char c : narrow(text)) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

enum class Target { none, missing };

// Red opaque partitions of ten items each, small enough for 50 items to fit on
// the screen (icons 16 pixels, gaps 4: the cells start 1 + 8 in from the
// window's edges); item i gets the icon `iconFiles[i % size]`, if any. Items
// without a target have nothing to look up.
std::string barConfig(int items, const std::vector<std::wstring>& iconFiles, Target target = Target::missing) {
    std::string partitions;
    for (int p = 0; p * 10 < std::max(items, 1); ++p) {
        std::string apps;
        for (int i = p * 10; i < std::min(items, p * 10 + 10); ++i) {
            if (!apps.empty()) apps += ",";
            apps += R"({"id": "a)" + std::to_string(i) + R"(", "name": "A", "path": ")";
            if (target == Target::missing) apps += R"(C:\\nowhere\\app)" + std::to_string(i) + ".exe";
            apps += R"(")";
            if (!iconFiles.empty()) {
                apps += R"(, "icon": ")" + jsonText(iconFiles[static_cast<size_t>(i) % iconFiles.size()]) + R"(")";
            }
            apps += "}";
        }
        if (!partitions.empty()) partitions += ",";
        partitions += R"({"id": "p)" + std::to_string(p) + R"(", "name": "P", "apps": [)" + apps + "]}";
    }
    return R"({"dock": {"iconSize": 16, "iconGap": 4},)"
           R"( "style": {"backgroundColor": [1.0, 0.0, 0.0, 1.0], "inactiveOpacity": 100}, "partitions": [)" +
           partitions + "]}";
}

struct Start {
    double window = -1;  // the window is visible
    double drawn = -1;   // its first frame is on the screen
    double icons = -1;   // the first and the last icon show their PNG
    double peakMb = -1;  // the process's peak working set
};

double peakWorkingSetMb(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return -1;
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// One start of a program in `dir`, watched until its frame (and the icons) show.
Start startOnce(const std::wstring& commandLine, const std::wstring& dir, const wchar_t* windowClass, bool watchIcons) {
    Start s;
    SetCursorPos(5, 5);
    const double t0 = nowMs();
    ChildProcess child(commandLine, dir);
    HWND window = nullptr;
    RECT r{};
    const double deadline = t0 + 20000;
    while (nowMs() < deadline) {
        if (!window) {
            window = findWindowOfProcess(windowClass, child.pid());
            if (!window || !IsWindowVisible(window)) {
                window = nullptr;
                Sleep(2);
                continue;
            }
            s.window = nowMs() - t0;
            GetWindowRect(window, &r);
        }
        const int y = (r.top + r.bottom) / 2;
        // Above the cells in the middle lies a partition's background in every bar here.
        if (s.drawn < 0 && isRed(screenPixel((r.left + r.right) / 2, r.top + 4))) s.drawn = nowMs() - t0;
        if (s.drawn >= 0 && !watchIcons) break;
        if (watchIcons && isGreen(screenPixel(r.left + 17, y)) && isGreen(screenPixel(r.right - 18, y))) {
            s.icons = nowMs() - t0;
            if (s.drawn < 0) s.drawn = s.icons;
            break;
        }
        Sleep(2);
    }
    if (s.window >= 0) {
        Sleep(kSettleMs);
        s.peakMb = peakWorkingSetMb(child.handle());
    }
    child.terminate();
    child.wait(5000);
    // An ended program's pixels may stay on the screen for a while (half a second
    // has been seen); the next start of the same bar would take them for its own.
    const double gone = nowMs() + 5000;
    while (nowMs() < gone && (isRed(screenPixel((r.left + r.right) / 2, r.top + 4)) ||
                              isGreen(screenPixel(r.left + 17, (r.top + r.bottom) / 2)) ||
                              isGreen(screenPixel(r.right - 18, (r.top + r.bottom) / 2)))) {
        Sleep(5);
    }
    return s;
}

struct Row {
    std::string label;
    double window = -1, drawn = -1, icons = -1, peakMb = -1;
};

struct Program {
    std::string name;
    std::wstring exe;
    std::wstring arguments;
    const wchar_t* windowClass;
};

// The programs' starts alternate, so that a busy moment of the machine does not
// fall on one of them alone.
std::vector<Row> measure(const std::vector<Program>& programs, const std::string& what, const std::string& config,
                         bool watchIcons) {
    std::vector<std::vector<double>> windows(programs.size()), drawn(programs.size()), icons(programs.size()),
        peaks(programs.size());
    for (int i = 0; i < kStarts; ++i) {
        for (size_t p = 0; p < programs.size(); ++p) {
            TempFolder dir;
            const std::wstring copy = dir.path(L"Tavlo.exe");
            CopyFileW(programs[p].exe.c_str(), copy.c_str(), FALSE);
            if (!config.empty()) dir.write(L"config.json", config);
            const Start s = startOnce(L"\"" + copy + L"\"" + programs[p].arguments, dir.root(), programs[p].windowClass,
                                      watchIcons);
            windows[p].push_back(s.window);
            drawn[p].push_back(s.drawn);
            icons[p].push_back(s.icons);
            peaks[p].push_back(s.peakMb);
        }
    }
    std::vector<Row> rows;
    for (size_t p = 0; p < programs.size(); ++p) {
        rows.push_back(Row{programs[p].name + what, median(windows[p]), median(drawn[p]),
                           watchIcons ? median(icons[p]) : -1, median(peaks[p])});
    }
    return rows;
}

std::string cell(double v, const char* format = "%8.0f", bool known = true) {
    char text[16] = "       -";
    if (known) std::snprintf(text, sizeof text, format, v);
    return text;
}

// Beside the floor: the start to a drawn window (a layered window shows nothing
// before its first frame) as a multiple of the floor's, and the peak working
// set above the floor's.
void print(const Row& row, const Row& floor) {
    const bool times = row.drawn >= 0 && floor.drawn > 0;
    const bool above = &row != &floor && row.peakMb >= 0 && floor.peakMb >= 0;
    std::printf("  %-54s %s %s %s %s %s %s\n", row.label.c_str(), cell(row.window, "%8.0f", row.window >= 0).c_str(),
                cell(row.drawn, "%8.0f", row.drawn >= 0).c_str(), cell(row.icons, "%8.0f", row.icons >= 0).c_str(),
                cell(row.drawn / floor.drawn, "%8.2f", times).c_str(),
                cell(row.peakMb, "%8.1f", row.peakMb >= 0).c_str(),
                cell(row.peakMb - floor.peakMb, "%+8.1f", above).c_str());
}

// In this process: from constructing a DockWindow to create's return, which
// comes after its first frame has been drawn.
double inProcessStart(const std::string& config, const IconDecoder& decoder) {
    TempFolder dir;
    dir.write(L"config.json", config);
    const double t0 = nowMs();
    double spent = -1;
    {
        DockWindow dock(dir.root() + L"\\", DockWindowOptions{decoder, true});
        if (dock.create(GetModuleHandleW(nullptr))) spent = nowMs() - t0;
        if (dock.window()) DestroyWindow(dock.window());
    }
    UnregisterClassW(L"TavloDockWindowClass", GetModuleHandleW(nullptr));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    return spent;
}

}  // namespace

int main() {
    int argc = 0;
    OwnedLocal args(reinterpret_cast<HLOCAL>(CommandLineToArgvW(GetCommandLineW(), &argc)));
    auto* argv = static_cast<wchar_t**>(static_cast<void*>(args.get()));

    TempFolder icons;
    std::vector<std::wstring> pngs;
    for (int i = 0; i < kItems; ++i) {
        pngs.push_back(icons.path(L"green" + std::to_wstring(i) + L".png"));
        if (!writeSolidPng(pngs.back(), 64, 64, Pixel{0, 255, 0, 255})) {
            std::printf("could not write the icons\n");
            return 1;
        }
    }
    std::vector<Program> programs = {{"Tavlo.exe", buildPath("bin/Tavlo.exe"), L"", L"TavloDockWindowClass"}};
    for (int i = 1; argv && i < argc; ++i) {
        programs.push_back({"Tavlo.exe given " + std::to_string(i), argv[i], L"", L"TavloDockWindowClass"});
    }
    const Program floor{"layered Direct2D window, one red frame", buildPath("bench/floor_window.exe"),
                        L" 576 58 352 906", kPresentWindowClass};

    std::printf(
        "start to a visible bar, median of %-2d starts             window    drawn    icons  x floor peak MB  + "
        "floor\n",
        kStarts);
    std::printf("  %-54s %8s %8s %8s %8s %8s %8s\n", "", "ms", "ms", "ms", "drawn", "", "MB");
    const Row floorRow = measure({floor}, "", "", false).front();
    print(floorRow, floorRow);
    struct Case {
        const char* what;
        std::string config;
        bool icons;
    };
    const Case cases[] = {{": no items", barConfig(0, {}), false},
                          {": 50 items without a target", barConfig(kItems, {}, Target::none), false},
                          {": 50 PNG icons on the local disk", barConfig(kItems, {pngs.front()}), true},
                          {": 50 different local PNG icons", barConfig(kItems, pngs), true},
                          {": 50 missing targets", barConfig(kItems, {}), false}};
    for (const Case& c : cases) {
        for (const Row& row : measure(programs, c.what, c.config, c.icons)) print(row, floorRow);
    }

    // A share that does not answer cannot be had here: a decoder that waits
    // until the end stands in for it.
    OwnedHandle end(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const IconDecoder unreachable = [gate = end.get()](IWICImagingFactory*, const std::wstring&, uint32_t) {
        WaitForSingleObject(gate, 60000);
        return std::optional<IconPixels>();
    };
    const IconDecoder missing = [](IWICImagingFactory*, const std::wstring&, uint32_t) {
        return std::optional<IconPixels>();
    };
    std::vector<double> none, fails, stuck;
    for (int i = 0; i < kStarts; ++i) {
        none.push_back(inProcessStart(barConfig(kItems, {}, Target::none), missing));
        fails.push_back(inProcessStart(barConfig(kItems, {}), missing));
        stuck.push_back(inProcessStart(barConfig(kItems, {}), unreachable));
    }
    SetEvent(end.get());
    std::printf("in this process, a DockWindow made and its first frame drawn, 50 items, milliseconds\n");
    std::printf("  %-46s %8.0f\n", "without a target", median(none));
    std::printf("  %-46s %8.0f\n", "targets whose lookup fails at once", median(fails));
    std::printf("  %-46s %8.0f\n", "targets whose lookup never answers", median(stuck));
    return 0;
}
