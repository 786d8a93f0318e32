// CPU time of a running dock with ten apps, all threads, as the host counts
// it: idle for 10 s (no timer may run, the watcher of config.json sleeps),
// then while the pointer keeps sweeping over its icons for 10 s. Side by side
// in one run: Tavlo.exe (frames redraw what moved), the same dock drawing
// every frame whole, a layered Direct2D window of the bar's size that only
// presents at the frame timer's rate, and optionally another Tavlo.exe given
// on the command line (an older build). Then how soon a hand edit of
// config.json shows on Tavlo.exe's bar.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/owned.h"
#include "host_cpu.h"
#include "support/test_support.h"

namespace {

void moveMouseTo(int x, int y) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

std::string tenApps(int iconSize = 36) {
    std::string apps;
    for (int i = 0; i < 10; ++i) {
        if (i) apps += ",";
        apps += R"({"id": "app)" + std::to_string(i) + R"(", "name": "App )" + std::to_string(i) +
                R"(", "path": "C:\\windows\\notepad.exe"})";
    }
    return R"({"dock": {"iconSize": )" + std::to_string(iconSize) +
           R"(}, "partitions": [{"id": "p", "name": "P", "apps": [)" + apps + "]}]}";
}

struct Variant {
    const char* label;
    std::wstring source;     // the program to copy
    std::wstring exeName;    // its name in the run's folder (what the host sees)
    std::wstring arguments;  // after the program's path
    const wchar_t* windowClass;
    bool measureIdle;
    bool measureEdits = false;
};

struct Figures {
    bool ran = false;
    double idle = 0.0;
    double hovered = 0.0;
    std::vector<double> editDelays;  // sorted, seconds
};

// Hand edits of the icon size, each timed until the bar has its new width.
std::vector<double> timeHandEdits(const TempFolder& dir, HWND dock) {
    std::vector<double> delays;
    RECT r{};
    GetWindowRect(dock, &r);
    for (int edit = 1; edit <= 10; ++edit) {
        const int width = r.right - r.left;
        LARGE_INTEGER frequency{}, start{}, now{};
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        dir.write(L"config.json", tenApps(edit % 2 ? 40 : 36));
        waitUntil(
            [&] {
                GetWindowRect(dock, &r);
                return r.right - r.left != width;
            },
            std::chrono::seconds(10), std::chrono::milliseconds(1));
        QueryPerformanceCounter(&now);
        delays.push_back(static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart);
        Sleep(300);
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

Figures measure(const Variant& v, RECT& bar) {
    Figures f;
    TempFolder dir;
    dir.write(L"config.json", tenApps());
    const std::wstring exe = dir.path(v.exeName);
    if (!CopyFileW(v.source.c_str(), exe.c_str(), FALSE)) return f;
    SetCursorPos(5, 5);
    ChildProcess child(L"\"" + exe + L"\"" + v.arguments, dir.root());
    HWND window = nullptr;
    waitUntil(
        [&] {
            window = findWindowOfProcess(v.windowClass, child.pid());
            return window && IsWindowVisible(window);
        },
        std::chrono::seconds(20));
    if (!window) return f;
    if (v.measureIdle) GetWindowRect(window, &bar);
    const std::string pid = hostPid(dir, v.exeName);
    if (pid.empty()) return f;
    Sleep(3000);  // icons decoded, start-up done

    double before = hostCpuSeconds(dir, pid);
    if (v.measureIdle) {
        Sleep(10000);
        f.idle = hostCpuSeconds(dir, pid) - before;
        before = hostCpuSeconds(dir, pid);
    }
    const int y = (bar.top + bar.bottom) / 2;
    const DWORD end = GetTickCount() + 10000;
    for (int step = 0; static_cast<int>(end - GetTickCount()) > 0; ++step) {
        // Sweep back and forth over the icons so springs keep moving.
        const double phase = (step % 200) / 200.0;
        const int x = bar.left + static_cast<int>((bar.right - bar.left) * (0.5 - 0.45 * std::cos(phase * 6.2831853)));
        moveMouseTo(x, y);
        Sleep(16);
    }
    f.hovered = hostCpuSeconds(dir, pid) - before;
    moveMouseTo(5, 5);
    if (v.measureEdits) f.editDelays = timeHandEdits(dir, window);
    child.terminate();
    child.wait(5000);
    f.ran = true;
    return f;
}

}  // namespace

int main() {
    int argc = 0;
    OwnedLocal args(reinterpret_cast<HLOCAL>(CommandLineToArgvW(GetCommandLineW(), &argc)));
    auto* argv = static_cast<wchar_t**>(static_cast<void*>(args.get()));
    const std::wstring variantExe = buildPath("bench/dock_variant.exe");

    std::vector<Variant> variants = {
        {"Tavlo.exe (partial frames)", buildPath("bin/Tavlo.exe"), L"Tavlo.exe", L"", L"TavloDockWindowClass", true,
         true},
        {"the same dock, whole frames", variantExe, L"TavloWhole.exe", L" --whole-frames", L"TavloDockWindowClass",
         true},
    };
    if (argc >= 2 && argv)
        variants.push_back({"Tavlo.exe given", argv[1], L"Tavlo.exe", L"", L"TavloDockWindowClass", true});

    RECT bar{};
    std::vector<Figures> figures;
    for (const Variant& v : variants) figures.push_back(measure(v, bar));
    if (!figures[0].ran) {
        std::printf("Tavlo.exe did not show its window\n");
        return 1;
    }
    // The present-only window takes the bar's size and place, so the same sweep goes over it.
    const Variant present{"present-only window, same size",
                          variantExe,
                          L"PresentLoop.exe",
                          L" --present-only " + std::to_wstring(bar.right - bar.left) + L" " +
                              std::to_wstring(bar.bottom - bar.top) + L" " + std::to_wstring(bar.left) + L" " +
                              std::to_wstring(bar.top),
                          L"TavloBenchPresentWindowClass",
                          false};
    variants.push_back(present);
    figures.push_back(measure(present, bar));

    const double whole = figures[1].hovered;
    std::printf("dock CPU time over 10 s, all threads (host)   idle      hovered   hovered / whole frames\n");
    for (size_t i = 0; i < variants.size(); ++i) {
        const Figures& f = figures[i];
        if (!f.ran) {
            std::printf("  %-40s did not run\n", variants[i].label);
            continue;
        }
        char idle[16] = "      -";
        if (variants[i].measureIdle) std::snprintf(idle, sizeof idle, "%7.2f", f.idle);
        std::printf("  %-40s %s s   %7.2f s   %7.2f\n", variants[i].label, idle, f.hovered,
                    whole > 0 ? f.hovered / whole : 0.0);
    }
    const double floor = figures.back().hovered;
    if (figures.back().ran && floor > 0)
        std::printf("partial frames against the present-only floor: %.2f x\n", figures[0].hovered / floor);
    const std::vector<double>& delays = figures[0].editDelays;
    if (!delays.empty()) {
        std::printf("hand edit of config.json shown after: median %.3f s, slowest %.3f s (10 edits)\n",
                    delays[delays.size() / 2], delays.back());
    }
    return 0;
}
