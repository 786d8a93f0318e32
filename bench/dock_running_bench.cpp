// Tavlo.exe with ten programs on its bar: how soon each program's dot follows its
// window, the CPU time of the dock left idle while all ten run, and the same while a
// full-screen window has put the bar aside. Idle spells last 60 s (or the seconds
// given) and are reported per 10 s: the host counts in hundredths of a second, too
// coarse for one 10-second spell.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tavlo_bench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPrograms = 10;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool isWhite(COLORREF c) {
    return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
}

COLORREF screenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

HWND visibleProgramWindow(DWORD pid) {
    HWND w = findWindowOfProcess(L"TavloTestProgramWindow", pid);
    return w && IsWindowVisible(w) ? w : nullptr;
}

std::string programsConfig(const TempFolder& dir) {
    std::string apps;
    for (int i = 0; i < kPrograms; ++i) {
        std::string path;
        for (char c : narrow(dir.path(L"prog" + std::to_wstring(i) + L".exe")))
            path += c == '\\' ? "\\\\" : std::string(1, c);
        if (i) apps += ",";
        apps += R"({"id": "p)" + std::to_string(i) + R"(", "name": "P", "path": ")" + path + R"("})";
    }
    return R"({"style": {"backgroundColor": [0.0, 0.0, 0.0, 1.0], "inactiveOpacity": 100},
        "partitions": [{"id": "p", "name": "P", "apps": [)" +
           apps + "]}]}";
}

struct Idle {
    double own = 0;
    double host = 0;
};

Idle idleFor(HANDLE tavlo, const TempFolder& dir, DWORD ms) {
    const double before = cpuSeconds(tavlo);
    const double hostBefore = hostCpuSeconds(dir);
    Sleep(ms);
    return Idle{cpuSeconds(tavlo) - before, hostCpuSeconds(dir) - hostBefore};
}

}  // namespace

int main(int argc, char** argv) {
    const DWORD idleSeconds = argc > 1 ? static_cast<DWORD>(std::max(1, std::atoi(argv[1]))) : 60;
    TempFolder dir;
    const std::wstring program = buildPath("tests/app/window_program.exe");
    for (int i = 0; i < kPrograms; ++i)
        CopyFileW(program.c_str(), dir.path(L"prog" + std::to_wstring(i) + L".exe").c_str(), FALSE);
    CopyFileW(program.c_str(), dir.path(L"player.exe").c_str(), FALSE);
    dir.write(L"config.json", programsConfig(dir));
    ChildProcess tavlo;
    HWND dock = startTavlo(dir, tavlo);
    if (!dock) return 1;
    Sleep(2000);
    RECT bar{};
    GetWindowRect(dock, &bar);

    // Ten cells 56 apart from 25; the dot's centre sits about 55 down the 58-pixel bar.
    std::vector<ChildProcess> programs;
    std::vector<double> windowToDot;
    std::vector<double> startToDot;
    for (int i = 0; i < kPrograms; ++i) {
        const int x = bar.left + 25 + 56 * i + 18;
        const int y = bar.top + 55;
        const Clock::time_point start = Clock::now();
        programs.emplace_back(L"\"" + dir.path(L"prog" + std::to_wstring(i) + L".exe") + L"\"");
        Clock::time_point shown{};
        const bool dotted = waitUntil(
            [&] {
                if (shown == Clock::time_point{} && visibleProgramWindow(programs.back().pid())) shown = Clock::now();
                return isWhite(screenPixel(x, y));
            },
            std::chrono::seconds(10), std::chrono::milliseconds(5));
        if (!dotted || shown == Clock::time_point{}) {
            std::printf("program %d: no dot within 10 s\n", i);
            return 1;
        }
        startToDot.push_back(millisecondsSince(start));
        windowToDot.push_back(std::chrono::duration<double, std::milli>(Clock::now() - shown).count());
    }
    Sleep(3000);
    const Idle running = idleFor(tavlo.handle(), dir, idleSeconds * 1000);

    const Clock::time_point fullScreenStart = Clock::now();
    ChildProcess player(L"\"" + dir.path(L"player.exe") + L"\" --fullscreen");
    waitUntil([&] { return !IsWindowVisible(dock); }, std::chrono::seconds(10), std::chrono::milliseconds(5));
    const double toHidden = millisecondsSince(fullScreenStart);
    Sleep(1000);
    const Idle aside = idleFor(tavlo.handle(), dir, idleSeconds * 1000);
    const Clock::time_point closed = Clock::now();
    player.terminate();
    waitUntil([&] { return IsWindowVisible(dock) != 0; }, std::chrono::seconds(10), std::chrono::milliseconds(5));
    const double toShown = millisecondsSince(closed);

    std::sort(windowToDot.begin(), windowToDot.end());
    std::sort(startToDot.begin(), startToDot.end());
    std::printf("ten programs on the bar, each started while the dock runs\n");
    std::printf("  window shown to dot:  median %6.0f ms, max %6.0f ms\n", windowToDot[kPrograms / 2],
                windowToDot.back());
    std::printf("  process start to dot: median %6.0f ms, max %6.0f ms\n", startToDot[kPrograms / 2],
                startToDot.back());
    std::printf("full-screen window: started to bar hidden %.0f ms, ended to bar shown %.0f ms\n", toHidden, toShown);
    const double per10 = 10.0 / idleSeconds;
    std::printf("dock CPU time idle, per 10 s (over %lu s)   GetProcessTimes   host (all threads)\n", idleSeconds);
    std::printf("  ten programs running                      %7.2f s          %7.2f s   (%.2f s in all)\n",
                running.own * per10, running.host * per10, running.host);
    std::printf("  bar aside for a full-screen window        %7.2f s          %7.2f s   (%.2f s in all)\n",
                aside.own * per10, aside.host * per10, aside.host);
    return 0;
}
