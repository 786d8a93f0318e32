#include "updater/file_installer.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/diagnostics.h"
#include "common/owned.h"
#include "common/staged_updater.h"

namespace {
constexpr int kCopyAttempts = 3;

std::wstring parentOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring fileNamePart(const std::wstring& rel) {
    size_t slash = rel.find_last_of(L"\\/");
    return slash == std::wstring::npos ? rel : rel.substr(slash + 1);
}

// Testing the bare name as well lets the pattern "readme.txt" match "docs\readme.txt". An empty
// list matches nothing.
bool matchesAny(const std::vector<std::wstring>& patterns, const std::wstring& rel) {
    std::wstring name = fileNamePart(rel);
    for (const auto& pattern : patterns) {
        if (PathMatchSpecW(rel.c_str(), pattern.c_str()) || PathMatchSpecW(name.c_str(), pattern.c_str())) return true;
    }
    return false;
}

bool equalNoCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool pathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// The zero padding makes backup folder names sort by time: five past nine and seven seconds ends
// in "090507".
std::wstring backupTimeStamp(const SYSTEMTIME& time) {
    wchar_t text[32];
    swprintf(text, 32, L"%04u%02u%02u-%02u%02u%02u", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
             time.wSecond);
    return text;
}

CopyResult copyWithRetry(const std::wstring& from, const std::wstring& to, const std::function<void(DWORD)>& pause,
                         DWORD pauseMs) {
    CopyResult result;
    while (result.attempts < kCopyAttempts) {
        ++result.attempts;
        if (CopyFileW(from.c_str(), to.c_str(), FALSE)) {
            result.copied = true;
            result.error = ERROR_SUCCESS;
            return result;
        }
        result.error = GetLastError();
        if (result.attempts < kCopyAttempts && result.error == ERROR_SHARING_VIOLATION) {
            if (pause) {
                pause(pauseMs);
            } else {
                Sleep(pauseMs);
            }
        }
    }
    return result;
}

void FileInstaller::setTargetDir(const std::wstring& path) {
    targetDir_ = path;
    // The other methods append relative paths directly, so the folder must end in a backslash. An
    // empty path stays empty and does not turn into the drive's root.
    if (!targetDir_.empty() && targetDir_.back() != L'\\') targetDir_ += L'\\';
}

std::vector<std::wstring> FileInstaller::listFiles(const std::wstring& root) {
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders{root};
    while (!folders.empty()) {
        std::wstring folder = std::move(folders.back());
        folders.pop_back();
        WIN32_FIND_DATAW data;
        OwnedFind find(FindFirstFileW((folder + L"\\*").c_str(), &data));
        if (!find) continue;
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = std::wstring(folder).append(L"\\").append(name);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                folders.push_back(std::move(full));
            } else {
                files.push_back(std::move(full));
            }
        } while (FindNextFileW(find.get(), &data));
    }
    return files;
}

std::wstring FileInstaller::relativePath(const std::wstring& file, const std::wstring& root) {
    std::wstring base = root;
    if (base.empty() || base.back() != L'\\') base += L'\\';
    // The base includes its backslash, so the root "C:\new" does not claim "C:\newer\a.txt". The
    // size must be strictly greater, which keeps the result from being empty.
    if (file.size() > base.size() && equalNoCase(std::wstring_view(file).substr(0, base.size()), base)) {
        return file.substr(base.size());
    }
    return file;
}

bool FileInstaller::isAllowed(const std::wstring& rel) const {
    // An empty whitelist lets everything through, while an empty blacklist blocks nothing.
    return whitelist_.empty() || matchesAny(whitelist_, rel);
}

bool FileInstaller::isBlocked(const std::wstring& rel) const {
    return matchesAny(blacklist_, rel);
}

// The names are compared with the whole relative path, so rel must be relative to the installation
// folder: "config.json" is protected, "sub\config.json" is not.
bool FileInstaller::isProtected(const std::wstring& rel) {
    static const std::wstring_view kFiles[] = {kUpdaterFileName, kStagedUpdaterFileName, L"config.json"};
    static const std::wstring_view kFolder = L"resources\\icons\\";
    for (std::wstring_view file : kFiles)
        if (equalNoCase(rel, file)) return true;
    // The prefix ends in a backslash, so "resources\icons\a.png" is protected but
    // "resources\iconset\a.png" is not.
    return rel.size() > kFolder.size() && equalNoCase(std::wstring_view(rel).substr(0, kFolder.size()), kFolder);
}

bool FileInstaller::sameContents(const std::wstring& a, const std::wstring& b) {
    // Shared every way: one of them may be the running updater.
    auto open = [](const std::wstring& path) {
        return OwnedFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    };
    OwnedFile first = open(a);
    OwnedFile second = open(b);
    LARGE_INTEGER firstSize{}, secondSize{};
    // Comparing the sizes first settles most differences without reading any contents.
    if (!first || !second || !GetFileSizeEx(first.get(), &firstSize) || !GetFileSizeEx(second.get(), &secondSize) ||
        firstSize.QuadPart != secondSize.QuadPart)
        return false;
    constexpr DWORD kBlock = 64 * 1024;
    std::vector<char> left(kBlock), right(kBlock);
    for (;;) {
        DWORD leftRead = 0, rightRead = 0;
        if (!ReadFile(first.get(), left.data(), kBlock, &leftRead, nullptr) ||
            !ReadFile(second.get(), right.data(), kBlock, &rightRead, nullptr) || leftRead != rightRead)
            return false;
        // Both counts are equal at this point, so zero means that both files ended together; two
        // empty files count as the same.
        if (leftRead == 0) return true;
        if (std::memcmp(left.data(), right.data(), leftRead) != 0) return false;
    }
}

std::wstring FileInstaller::backup(const std::wstring& sourceDir, const FileReporter& reporter) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::wstring backupDir = targetDir_ + L".backup-" + backupTimeStamp(now);
    if (!createFolderTree(backupDir)) {
        noteLastError(L"make " + backupDir);
        lastError_ = L"无法创建备份目录";
        return {};
    }

    std::vector<std::wstring> files = listFiles(sourceDir);
    int total = static_cast<int>(files.size());
    int current = 0;
    for (const auto& file : files) {
        ++current;
        std::wstring rel = relativePath(file, sourceDir);
        if (!admits(rel)) continue;
        std::wstring installed = targetDir_ + rel;
        if (pathExists(installed)) {
            std::wstring saved = std::wstring(backupDir).append(L"\\").append(rel);
            createFolderTree(parentOf(saved));
            const CopyResult copy = copyWithRetry(installed, saved, pause_, sharingPauseMs_);
            if (!copy.copied) {
                noteFailure(betweenPaths(L"copy", installed, saved), copy.error);
                lastError_ = L"无法备份文件: " + rel;
                removeTree(backupDir);
                return {};
            }
        }
        if (reporter) reporter(rel, current, total);
    }
    return backupDir;
}

bool FileInstaller::install(const std::wstring& sourceDir, const FileReporter& reporter) {
    return copyIntoTarget(sourceDir, true, L"无法覆盖文件: ", reporter);
}

bool FileInstaller::restore(const std::wstring& backupDir, const FileReporter& reporter) {
    if (backupDir.empty() || !pathExists(backupDir)) {
        lastError_ = L"备份目录不存在";
        return false;
    }
    // Unfiltered, because the saved files already passed the filter in backup; lists changed since
    // then must not hold any of them back.
    return copyIntoTarget(backupDir, false, L"无法恢复文件: ", reporter);
}

bool FileInstaller::copyIntoTarget(const std::wstring& sourceDir, bool filtered, const wchar_t* failure,
                                   const FileReporter& reporter) {
    std::vector<std::wstring> files = listFiles(sourceDir);
    int total = static_cast<int>(files.size());
    int current = 0;
    for (const auto& file : files) {
        ++current;
        std::wstring rel = relativePath(file, sourceDir);
        if (filtered && !admits(rel)) continue;
        std::wstring destination = targetDir_ + rel;
        // Results unchecked: a missing folder or a kept read-only flag shows up as a failed copy.
        createFolderTree(parentOf(destination));
        SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
        const CopyResult copy = copyWithRetry(file, destination, pause_, sharingPauseMs_);
        if (!copy.copied) {
            noteFailure(betweenPaths(L"copy", file, destination), copy.error);
            lastError_ = failure + rel;
            return false;
        }
        if (reporter) reporter(rel, current, total);
    }
    return true;
}

bool FileInstaller::removeTree(const std::wstring& path) {
    // Without this check an empty path would become the search "\*", which lists the root of the
    // current drive.
    if (path.empty()) return true;
    // A root that is itself a junction or link would be emptied through: the folder it names is not ours.
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass for a link, so it is ruled out
    // first.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    WIN32_FIND_DATAW data;
    OwnedFind find(FindFirstFileW((path + L"\\*").c_str(), &data));
    if (find) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            // A junction carries both flags, so this test must come before the plain folder one.
            // There the recursive call would refuse the link, and its parent could not be removed.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                // A junction or folder link: remove the link, never what it points to.
                RemoveDirectoryW(child.c_str());
            } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                // DeleteFileW fails on read-only files, so the flag is cleared first. Results are
                // ignored here because a child that remains makes the final RemoveDirectoryW fail,
                // which takes empty folders only.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find.get(), &data));
    }
    // The open search handle keeps the folder in use, so it must be closed before the folder can
    // be removed.
    find.reset();
    return RemoveDirectoryW(path.c_str()) != FALSE;
}
