// File-system work of an update: listing, filtering by whitelist and
// blacklist, backup, installation, restore and removal of folder trees.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "common/paths.h"

// Called after each handled file with its relative path, the number of files
// of the list handled so far (filtered-out ones included) and the list's length.
using FileReporter = std::function<void(const std::wstring& relativePath, int current, int total)>;

// "YYYYMMDD-HHMMSS", 24-hour clock, every field zero-padded.
std::wstring backupTimeStamp(const SYSTEMTIME& time);

struct CopyResult {
    bool copied = false;
    int attempts = 0;
    DWORD error = ERROR_SUCCESS;  // of the last failed attempt
};

// How long a copy waits after a sharing violation before it tries again.
inline constexpr DWORD kSharingPauseMs = 500;

// Copies over an existing file, up to three attempts. Only a sharing violation
// (the closed dock's files may still be open for a moment) pauses pauseMs before
// the next attempt; pause defaults to Sleep.
CopyResult copyWithRetry(const std::wstring& from, const std::wstring& to,
                         const std::function<void(DWORD ms)>& pause = {}, DWORD pauseMs = kSharingPauseMs);

class FileInstaller {
public:
    void setTargetDir(const std::wstring& path);
    void setWhitelist(std::vector<std::wstring> patterns) { whitelist_ = std::move(patterns); }
    void setBlacklist(std::vector<std::wstring> patterns) { blacklist_ = std::move(patterns); }
    // The wait after a sharing violation, and how it is waited (Sleep unless given).
    void setSharingPause(DWORD ms, std::function<void(DWORD ms)> pause = {}) {
        sharingPauseMs_ = ms;
        pause_ = std::move(pause);
    }

    const std::wstring& targetDir() const { return targetDir_; }
    const std::vector<std::wstring>& whitelist() const { return whitelist_; }
    const std::vector<std::wstring>& blacklist() const { return blacklist_; }
    const std::wstring& lastError() const { return lastError_; }

    // Full paths of every file below root, depth first; folders are not listed.
    static std::vector<std::wstring> listFiles(const std::wstring& root);
    // file below root without the root and its backslash; otherwise file unchanged.
    static std::wstring relativePath(const std::wstring& file, const std::wstring& root);

    // A pattern matches the whole relative path or its file name.
    bool isAllowed(const std::wstring& rel) const;
    bool isBlocked(const std::wstring& rel) const;
    // The user's data and the running updater, never installed or backed up whatever the lists
    // say: updater.exe (and the name a newer one is staged under), config.json and everything
    // below resources\icons\ (letter case ignored).
    static bool isProtected(const std::wstring& rel);
    // Both files readable and byte for byte the same.
    static bool sameContents(const std::wstring& a, const std::wstring& b);

    // Copies the installed files that sourceDir's allowed files will replace into
    // targetDir + ".backup-<stamp>"; returns that folder, or empty on failure.
    std::wstring backup(const std::wstring& sourceDir, const FileReporter& reporter = {});
    // Copies sourceDir's allowed files over targetDir; stops at the first failure.
    bool install(const std::wstring& sourceDir, const FileReporter& reporter = {});
    // Copies every file of backupDir back into targetDir.
    bool restore(const std::wstring& backupDir, const FileReporter& reporter = {});

    // Removes the folder and everything below it; links and junctions inside are removed, never
    // followed. A path that is itself a link or junction is refused (false, nothing removed).
    static bool removeTree(const std::wstring& path);
    static bool createFolder(const std::wstring& path) { return createFolderTree(path); }

private:
    bool admits(const std::wstring& rel) const { return isAllowed(rel) && !isBlocked(rel) && !isProtected(rel); }
    // Copies every file of sourceDir (only the admitted ones when filtered) over targetDir.
    bool copyIntoTarget(const std::wstring& sourceDir, bool filtered, const wchar_t* failure,
                        const FileReporter& reporter);

    std::wstring targetDir_;
    std::vector<std::wstring> whitelist_;
    std::vector<std::wstring> blacklist_;
    std::wstring lastError_;
    DWORD sharingPauseMs_ = kSharingPauseMs;
    std::function<void(DWORD ms)> pause_;
};
