// Tavlo.exe with ten programs on its bar: how soon each program's dot follows its
// window, the CPU time of the dock (all threads, as the host counts it) left idle
// while all ten run, and the same while a full-screen window has put the bar aside.
// Idle spells last 60 s (or the seconds given) and are reported per 10 s: the host
// counts in hundredths of a second, too coarse for one 10-second spell.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "host_cpu.h"
#include "support/test_support.h"

namespace {

// Sets up a temporary folder with a dock, ten copies of a test program and a configuration naming
// them, then times the dock from outside through window lookups and screen pixels. The programs
// start one after another, each waited for until its dot shows, and keep running while the first
// idle spell is measured. A full-screen player then hides the bar for the second spell and is
// ended to time the bar's return. CPU figures come from the host, by a process id found once at
// the start.
constexpr int kPrograms = 10;

bool isWhite(COLORREF c) {
    return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
}

COLORREF screenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

std::wstring programName(int i) {
    return L"prog" + std::to_wstring(i) + L".exe";
}

// The ten programs on a black bar, so that their white dots show on the screen.
std::string programsConfig(const TempFolder& dir) {
    std::string apps;
    for (int i = 0; i < kPrograms; ++i) {
        std::string path;
        // JSON needs each backslash doubled: C:\a is written as C:\\a.
        for (char c : narrow(dir.path(programName(i)))) path += c == '\\' ? "\\\\" : std::string(1, c);
        if (i) apps += ",";
        apps += R"({"id": "p)" + std::to_string(i) + R"(", "name": "P", "path": ")" + path + R"("})";
    }
    return R"({"style": {"backgroundColor": [0.0, 0.0, 0.0, 1.0], "inactiveOpacity": 100},
        "partitions": [{"id": "p", "name": "P", "apps": [)" +
           apps + "]}]}";
}

// Returns the CPU seconds of the whole spell, not a rate; main scales them to 10 s.
double idleCpuSeconds(const TempFolder& dir, const std::string& pid, DWORD seconds) {
    const double before = hostCpuSeconds(dir, pid);
    Sleep(seconds * 1000);
    return hostCpuSeconds(dir, pid) - before;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is no number reads as 0 and is raised to 1, so the later division by idleSeconds
    // never meets zero.
    const DWORD idleSeconds = argc > 1 ? static_cast<DWORD>(std::max(1, std::atoi(argv[1]))) : 60;
    TempFolder dir;
    const std::wstring program = buildPath("tests/app/window_program.exe");
    // Each program gets a file name of its own, so that every item in the configuration has a
    // different path.
    for (int i = 0; i < kPrograms; ++i) CopyFileW(program.c_str(), dir.path(programName(i)).c_str(), FALSE);
    CopyFileW(program.c_str(), dir.path(L"player.exe").c_str(), FALSE);
    dir.write(L"config.json", programsConfig(dir));
    const std::wstring exe = dir.path(L"Tavlo.exe");
    CopyFileW(buildPath("bin/Tavlo.exe").c_str(), exe.c_str(), FALSE);

    SetCursorPos(5, 5);
    ChildProcess tavlo(L"\"" + exe + L"\"", dir.root());
    HWND dock = nullptr;
    waitUntil(
        [&] {
            dock = findWindowOfProcess(L"TavloDockWindowClass", tavlo.pid());
            return dock && IsWindowVisible(dock);
        },
        std::chrono::seconds(20));
    // The host numbers processes differently from tavlo.pid(), hence the separate lookup. A
    // missing window leaves the text empty too, so one check covers both failures.
    const std::string pid = dock ? hostPid(dir, L"Tavlo.exe") : std::string();
    if (pid.empty()) {
        std::printf("Tavlo.exe did not show its window\n");
        return 1;
    }
    Sleep(2000);
    RECT bar{};
    GetWindowRect(dock, &bar);

    // Ten cells 56 apart from 25; the dot's centre sits about 55 down the 58-pixel bar.
    std::vector<ChildProcess> programs;
    std::vector<double> windowToDot;
    std::vector<double> startToDot;
    for (int i = 0; i < kPrograms; ++i) {
        // Program 0 is probed 43 pixels from the bar's left edge, program 9 at 547. The bar's
        // position was read once, so it must not move during the loop.
        const int x = bar.left + 25 + 56 * i + 18;
        const int y = bar.top + 55;
        const double start = nowMicroseconds();
        // Held in the vector beyond this pass, because the idle spells need all ten programs
        // running.
        programs.emplace_back(L"\"" + dir.path(programName(i)) + L"\"");
        double shown = 0.0;
        const bool dotted = waitUntil(
            [&] {
                // Zero means not seen yet, so only the first sighting sets the time. The window is
                // looked up before the pixel is read, which lets one poll record both.
                if (shown == 0.0) {
                    HWND w = findWindowOfProcess(L"TavloTestProgramWindow", programs.back().pid());
                    if (w && IsWindowVisible(w)) shown = nowMicroseconds();
                }
                return isWhite(screenPixel(x, y));
            },
            std::chrono::seconds(10), std::chrono::milliseconds(5));
        if (!dotted || shown == 0.0) {
            std::printf("program %d: no dot within 10 s\n", i);
            return 1;
        }
        const double dot = nowMicroseconds();
        // Counted from before the process was created, so this includes loading the program;
        // windowToDot leaves that out. Both are in milliseconds and no finer than the 5 ms
        // polling.
        startToDot.push_back((dot - start) / 1000.0);
        windowToDot.push_back((dot - shown) / 1000.0);
    }
    Sleep(3000);
    const double running = idleCpuSeconds(dir, pid, idleSeconds);

    const double fullScreenStart = nowMicroseconds();
    ChildProcess player(L"\"" + dir.path(L"player.exe") + L"\" --fullscreen");
    waitUntil([&] { return !IsWindowVisible(dock); }, std::chrono::seconds(10), std::chrono::milliseconds(5));
    // Includes the player's own start. A bar still visible at the time limit gives about 10000 ms
    // here.
    const double toHidden = (nowMicroseconds() - fullScreenStart) / 1000.0;
    Sleep(1000);
    const double aside = idleCpuSeconds(dir, pid, idleSeconds);
    // Taken before the player is ended, so toShown includes its shutdown.
    const double closed = nowMicroseconds();
    player.terminate();
    waitUntil([&] { return IsWindowVisible(dock) != 0; }, std::chrono::seconds(10), std::chrono::milliseconds(5));
    const double toShown = (nowMicroseconds() - closed) / 1000.0;

    std::printf("ten programs on the bar, each started while the dock runs\n");
    // Every pass of the loop either added a sample or left main, so the lists are not empty and
    // max_element can be dereferenced.
    std::printf("  window shown to dot:  median %6.0f ms, slowest %6.0f ms\n", median(windowToDot),
                *std::max_element(windowToDot.begin(), windowToDot.end()));
    std::printf("  process start to dot: median %6.0f ms, slowest %6.0f ms\n", median(startToDot),
                *std::max_element(startToDot.begin(), startToDot.end()));
    std::printf("full-screen window: started to bar hidden %.0f ms, ended to bar shown %.0f ms\n", toHidden, toShown);
    // With 60 s the factor is 1/6: 1.2 s in all prints as 0.20 s per 10 s.
    const double per10 = 10.0 / idleSeconds;
    std::printf("dock CPU time idle, all threads (host), per 10 s over %lu s\n", idleSeconds);
    std::printf("  ten programs running                  %5.2f s   (%.2f s in all)\n", running * per10, running);
    std::printf("  bar aside for a full-screen window    %5.2f s   (%.2f s in all)\n", aside * per10, aside);
    return 0;
}
