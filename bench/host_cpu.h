// CPU time of a program the benchmark started, all threads, as the host counts it.
#pragma once

#include <cstdlib>
#include <string>

#include "support/test_support.h"

// The host's process id of the program started from the run's folder: other
// programs of the same name (another build's tests) may run on the machine.
inline std::string hostPid(const TempFolder& dir, const std::wstring& exeName) {
    const std::string folder = narrow(dir.root().substr(dir.root().find_last_of(L'\\') + 1));
    // The bracket keeps the pattern from matching the shell that runs it; "." stands for the backslash.
    std::string pattern = "[";
    pattern += folder.front();
    pattern += ']';
    pattern.append(folder, 1);
    pattern += '.';
    pattern += narrow(exeName);
    runHostShell("pgrep -n -f -- '" + pattern + "' > '" + unixPath(dir.path(L"pid.txt")) + "'");
    std::string pid = dir.read(L"pid.txt");
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == '\r')) pid.pop_back();
    return pid;
}

// The host's figure for all threads of a process: under Wine, GetProcessTimes
// of another process leaves out most of them.
inline double hostCpuSeconds(const TempFolder& dir, const std::string& pid) {
    const std::string out = unixPath(dir.path(L"cpu.txt"));
    runHostShell("awk '{print ($14+$15)/100}' /proc/" + pid + "/stat > '" + out + "'");
    return std::atof(dir.read(L"cpu.txt").c_str());
}
