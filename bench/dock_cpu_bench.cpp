// CPU time of a running Tavlo.exe: idle for 10 s (no timer may run, the watcher of
// config.json sleeps), then while the pointer keeps hovering over its icons for 10 s;
// and how soon a hand edit of config.json shows on the bar.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tavlo_bench.h"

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

}  // namespace

int main() {
    TempFolder dir;
    dir.write(L"config.json", tenApps());
    ChildProcess tavlo;
    HWND dock = startTavlo(dir, tavlo);
    if (!dock) return 1;
    Sleep(3000);  // icons decoded, start-up done

    double before = cpuSeconds(tavlo.handle());
    double hostBefore = hostCpuSeconds(dir);
    Sleep(10000);
    double idle = cpuSeconds(tavlo.handle()) - before;
    double hostIdle = hostCpuSeconds(dir) - hostBefore;

    RECT r{};
    GetWindowRect(dock, &r);
    int y = (r.top + r.bottom) / 2;
    before = cpuSeconds(tavlo.handle());
    hostBefore = hostCpuSeconds(dir);
    DWORD end = GetTickCount() + 10000;
    for (int step = 0; static_cast<int>(end - GetTickCount()) > 0; ++step) {
        // Sweep back and forth over the icons so springs keep moving.
        double phase = (step % 200) / 200.0;
        int x = r.left + static_cast<int>((r.right - r.left) * (0.5 - 0.45 * std::cos(phase * 6.2831853)));
        moveMouseTo(x, y);
        Sleep(16);
    }
    double hovered = cpuSeconds(tavlo.handle()) - before;
    double hostHovered = hostCpuSeconds(dir) - hostBefore;
    moveMouseTo(5, 5);

    // Hand edits of the icon size, each timed until the bar has its new width.
    std::vector<double> delays;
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

    std::printf("dock CPU time over 10 s        GetProcessTimes   host (all threads)\n");
    std::printf("  idle                            %7.2f s          %7.2f s\n", idle, hostIdle);
    std::printf("  hovered continuously            %7.2f s          %7.2f s\n", hovered, hostHovered);
    std::printf("hand edit of config.json shown after: median %.3f s, slowest %.3f s (10 edits)\n",
                delays[delays.size() / 2], delays.back());
    return 0;
}
