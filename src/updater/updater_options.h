// The updater's command line and the installed dock's version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class UpdaterMode : int { Silent = 0, Ui = 1 };

struct UpdaterOptions {
    UpdaterMode mode = UpdaterMode::Silent;
    std::wstring appPath;
    bool valid = false;
};

// args as split by the platform, the program name first (it is skipped).
UpdaterOptions parseUpdaterArguments(const std::vector<std::wstring>& args);
// Splits a whole command line with CommandLineToArgvW, then parses it.
UpdaterOptions parseUpdaterCommandLine(const wchar_t* commandLine);

// The installation folder: appPath up to and including its last backslash.
std::wstring appDirOf(const std::wstring& appPath);

struct AppVersion {
    std::wstring text = L"0.0.0";
    int32_t code = 0;
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    bool valid = false;
};

AppVersion makeAppVersion(uint16_t major, uint16_t minor, uint16_t build);
// The file version of an executable's version block; valid is false on any failure.
AppVersion readAppVersion(const std::wstring& path);
