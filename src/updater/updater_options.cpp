/*
 * Turns the updater's command line into options, derives the installation folder from the dock's
 * path and reads a version from an executable. Splitting and interpreting are separate steps, so
 * the parser also accepts a ready list of arguments. A command line that cannot be split or a
 * version that cannot be read comes back as default values with valid false.
 */
#include "updater/updater_options.h"

#include <windows.h>

#include <shellapi.h>

#include "common/owned.h"

namespace {
bool startsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.rfind(prefix, 0) == 0;
}
}  // namespace

UpdaterOptions parseUpdaterArguments(const std::vector<std::wstring>& args) {
    static const std::wstring kMode = L"--mode=";
    static const std::wstring kAppPath = L"--app-path=";
    UpdaterOptions options;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        // An unknown mode value is skipped; of repeated recognised ones the last wins.
        if (startsWith(arg, kMode)) {
            std::wstring value = arg.substr(kMode.size());
            if (value == L"silent") {
                options.mode = UpdaterMode::Silent;
            } else if (value == L"ui") {
                options.mode = UpdaterMode::Ui;
            }
        } else if (startsWith(arg, kAppPath)) {
            // Quotes escaped by the caller survive the split; the path never holds one.
            std::wstring value = arg.substr(kAppPath.size());
            if (!value.empty() && value.front() == L'"') {
                value.erase(0, 1);
                if (!value.empty() && value.back() == L'"') value.pop_back();
            }
            options.appPath = value;
        }
    }
    options.valid = !options.appPath.empty();
    return options;
}

UpdaterOptions parseUpdaterCommandLine(const wchar_t* commandLine) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine, &count);
    if (!argv) return {};
    // One block holds the array and its strings, so args copies them before owner frees it.
    OwnedLocal owner(reinterpret_cast<HLOCAL>(argv));
    std::vector<std::wstring> args(argv, argv + count);
    return parseUpdaterArguments(args);
}

std::wstring appDirOf(const std::wstring& appPath) {
    size_t slash = appPath.find_last_of(L'\\');
    // A bare file name gives the current folder.
    if (slash == std::wstring::npos) return L".\\";
    return appPath.substr(0, slash + 1);
}

AppVersion makeAppVersion(uint16_t major, uint16_t minor, uint16_t build) {
    AppVersion version;
    version.major = major;
    version.minor = minor;
    version.build = build;
    version.text = std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(build);
    // 1.2.3 gives 10203; minor and build need to stay below 100 for distinct versions to keep
    // distinct codes.
    version.code = major * 10000 + minor * 100 + build;
    version.valid = true;
    return version;
}

AppVersion readAppVersion(const std::wstring& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    // info points into block, so it is valid only while block lives.
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || !info || infoSize == 0)
        return {};
    // The fourth number of the file version, the low word of dwFileVersionLS, is dropped.
    return makeAppVersion(HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS));
}
