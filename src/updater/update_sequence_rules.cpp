/*
 * Supplies the update run with its file filters, temporary path and progress figures, and compares
 * process image paths for it. The functions work on their arguments alone; only ReportThrottle
 * remembers anything between calls. Download progress fills 0 to 50, and stepPercent scales later
 * steps from the base its caller gives.
 */
#include "updater/update_sequence_rules.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

std::vector<std::wstring> effectiveWhitelist(const std::vector<std::wstring>& manifestList) {
    if (manifestList.empty()) return {L"*.exe", L"*.dll"};
    return manifestList;
}

std::vector<std::wstring> effectiveBlacklist(const std::vector<std::wstring>& manifestList) {
    std::vector<std::wstring> list = manifestList;
    bool named = std::any_of(list.begin(), list.end(), [](const std::wstring& entry) {
        return entry == L"updater.exe" || entry == L"Updater.exe";
    });
    if (!named) list.push_back(L"updater.exe");
    return list;
}

std::wstring updateTempDir(const std::wstring& tempPath, const std::wstring& token) {
    return tempPath + L"tavlo-update-" + token;
}

bool isAbsoluteFolder(const std::wstring& path) {
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && path[2] == L'\\';
    // The shortest share that passes has five characters, such as \\a\b.
    const bool share = path.size() >= 5 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
    return drive || share;
}

int downloadPercent(uint64_t received, uint64_t total) {
    if (total == 0) return 0;
    // A server may send more than it announced; the bar still ends at 50.
    if (received >= total) return 50;
    // Multiplying first keeps the fraction: 3 of 4 bytes gives 150 / 4 = 37, while 3 / 4 first
    // would give 0.
    return static_cast<int>(received * 50 / total);
}

std::wstring downloadText(uint64_t received, uint64_t total) {
    wchar_t amount[64];
    if (total == 0) {
        swprintf(amount, 64, L"%llu KB", static_cast<unsigned long long>(received / 1024));
    } else {
        swprintf(amount, 64, L"%.1f/%.1f MB", static_cast<double>(received) / 1048576.0,
                 static_cast<double>(total) / 1048576.0);
    }
    return std::wstring(L"正在下载... ") + amount;
}

bool ReportThrottle::due(uint64_t nowMs, bool last) {
    // A held-back report leaves lastMs_ alone: with interval 250 and a report let through at 1000,
    // 1249 is dropped and 1250 passes.
    if (reported_ && !last && nowMs - lastMs_ < intervalMs_) return false;
    reported_ = true;
    lastMs_ = nowMs;
    return true;
}

int stepPercent(int base, int span, int current, int total) {
    if (total <= 0) return base;
    // With (55, 15), item 1 of 4 gives 55 + 15 / 4 = 58 and item 4 gives 70.
    return base + current * span / total;
}

bool sameImagePath(const std::wstring& a, const std::wstring& b) {
    std::wstring left = a;
    std::wstring right = b;
    std::replace(left.begin(), left.end(), L'/', L'\\');
    std::replace(right.begin(), right.end(), L'/', L'\\');
    // A failed comparison returns 0, not CSTR_EQUAL, so it counts as a different image.
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}
