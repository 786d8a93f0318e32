// A Tavlo.exe for the benchmarks: started in a folder of its own, and its CPU time as
// Windows reports it and as the host sees it.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_support.h"

inline double cpuSeconds(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    auto toSeconds = [](FILETIME t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
    };
    return toSeconds(kernel) + toSeconds(user);
}

// The same figure as the host sees it: under Wine, GetProcessTimes of another
// process leaves out most threads (Direct2D draws on threads of its own). The
// Tavlo.exe is the one started from `dir` (other builds may run theirs meanwhile).
inline double hostCpuSeconds(const TempFolder& dir) {
    const std::string folder = narrow(dir.root().substr(dir.root().find_last_of(L'\\') + 1));
    const std::string out = unixPath(dir.path(L"cpu.txt"));
    runHostShell("for p in $(pgrep -x Tavlo.exe); do tr '\\0' ' ' < /proc/$p/cmdline | grep -qF '" + folder +
                 "' && awk '{print ($14+$15)/100}' /proc/$p/stat > '" + out + "'; done");
    return std::atof(dir.read(L"cpu.txt").c_str());
}

// Copies the built Tavlo.exe into `dir` (which holds its config.json), starts it with
// the pointer out of the way and returns its shown dock window, or nullptr.
inline HWND startTavlo(const TempFolder& dir, ChildProcess& tavlo) {
    const std::wstring exe = dir.path(L"Tavlo.exe");
    CopyFileW(buildPath("bin/Tavlo.exe").c_str(), exe.c_str(), FALSE);
    SetCursorPos(5, 5);
    tavlo = ChildProcess(L"\"" + exe + L"\"", dir.root());
    HWND dock = nullptr;
    waitUntil(
        [&] {
            dock = findWindowOfProcess(L"TavloDockWindowClass", tavlo.pid());
            return dock && IsWindowVisible(dock);
        },
        std::chrono::seconds(20));
    if (!dock) std::printf("Tavlo.exe did not show its window\n");
    return dock;
}
