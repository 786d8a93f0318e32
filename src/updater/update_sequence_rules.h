// The plain rules of one update run: the file filters, the temporary folder's
// name, and the percentages and texts of the progress reporters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The manifest's whitelist, or "*.exe" and "*.dll" when it names none.
std::vector<std::wstring> effectiveWhitelist(const std::vector<std::wstring>& manifestList);
// The manifest's blacklist with "updater.exe" appended unless an entry is exactly
// "updater.exe" or "Updater.exe", so the running updater is never overwritten.
std::vector<std::wstring> effectiveBlacklist(const std::vector<std::wstring>& manifestList);

// tempPath (as GetTempPath reports it, ending in a backslash) + "tavlo-update-" + token, a
// random text.
std::wstring updateTempDir(const std::wstring& tempPath, const std::wstring& token);

// An absolute folder path: a drive and a backslash, or a network share (two backslashes).
bool isAbsoluteFolder(const std::wstring& path);

// received × 50 / total; 0 when the total is unknown.
int downloadPercent(uint64_t received, uint64_t total);
// "正在下载... 2.5/5.0 MB", or "正在下载... 1 KB" when the total is unknown.
std::wstring downloadText(uint64_t received, uint64_t total);

// Lets a progress report through at most once per interval: the first one, one at least
// intervalMs after the last let through, and always the last one (its bytes are all there).
class ReportThrottle {
public:
    explicit ReportThrottle(uint64_t intervalMs) : intervalMs_(intervalMs) {}
    bool due(uint64_t nowMs, bool last);

private:
    uint64_t intervalMs_;
    bool reported_ = false;
    uint64_t lastMs_ = 0;
};

// base + current × span / total in 32-bit integers; base when total ≤ 0. Extraction is
// (55, 15), backup (70, 10) and install (80, 15).
int stepPercent(int base, int span, int current, int total);

// Image paths of processes: "/" and "\" alike, letter case ignored.
bool sameImagePath(const std::wstring& a, const std::wstring& b);
