#include "common/paths.h"

#include <shlwapi.h>

#include <vector>

namespace {

bool isUncPath(std::wstring_view path) {
    return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

// Length of the part ".." never climbs over: "\\server\share", "X:" or "\", each
// with the backslash that follows it when withSlash is set.
size_t rootLength(std::wstring_view path, bool withSlash) {
    size_t root = 0;
    if (isUncPath(path)) {
        root = path.find(L'\\', 2);
        if (root != std::wstring_view::npos) root = path.find(L'\\', root + 1);
        if (root == std::wstring_view::npos) return path.size();
    } else if (path.size() >= 2 && path[1] == L':') {
        root = 2;
    } else if (!path.empty() && path[0] == L'\\') {
        return withSlash ? 1 : 0;
    } else {
        return 0;
    }
    if (withSlash && root < path.size() && path[root] == L'\\') ++root;
    return root;
}

// Drops "." segments and lets ".." remove the segment before it, never the root.
std::wstring canonicalize(std::wstring_view path) {
    const size_t root = rootLength(path, true);
    std::wstring_view rest = path.substr(root);
    std::vector<std::wstring_view> kept;
    bool trailingSlash = false;
    bool endsClimbing = false;
    size_t start = 0;
    for (;;) {
        size_t end = rest.find(L'\\', start);
        const bool last = end == std::wstring_view::npos;
        if (last) end = rest.size();
        std::wstring_view segment = rest.substr(start, end - start);
        if (last && segment.empty()) {
            trailingSlash = !kept.empty();
            break;
        }
        endsClimbing = segment == L"..";
        if (endsClimbing) {
            if (!kept.empty()) kept.pop_back();
        } else if (segment != L".") {
            kept.push_back(segment);
        }
        if (last) break;
        start = end + 1;
    }
    // Climbing back to a share names the share itself, as the shell does: "\\server\share".
    const bool bareShare = kept.empty() && endsClimbing && isUncPath(path);
    std::wstring result(path.substr(0, bareShare ? rootLength(path, false) : root));
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) result += L'\\';
        result += kept[i];
    }
    if (trailingSlash) result += L'\\';
    return result;
}

}  // namespace

std::wstring programPath() {
    // Grown until the name fits: a program folder may be longer than MAX_PATH.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring programFolder() {
    std::wstring folder = programPath();
    const size_t slash = folder.find_last_of(L"\\/");
    folder.erase(slash == std::wstring::npos ? 0 : slash);
    return folder + L"\\";
}

std::wstring combineWithoutLimit(const std::wstring& folder, const std::wstring& path) {
    if (path.empty()) return canonicalize(folder);
    if (folder.empty()) return canonicalize(path);
    if (!PathIsRelativeW(path.c_str())) {
        // Only a root-relative path ("\Apps\x.exe") takes something of the folder: its drive or share.
        if (path[0] != L'\\' || isUncPath(path)) return canonicalize(path);
        return canonicalize(folder.substr(0, rootLength(folder, false)) + path);
    }
    std::wstring joined = folder;
    if (joined.back() != L'\\') joined += L'\\';
    joined += path;
    return canonicalize(joined);
}

std::wstring combineFolderPath(const std::wstring& folder, const std::wstring& path) {
    if (folder.size() + 1 + path.size() < MAX_PATH) {
        wchar_t combined[MAX_PATH] = {};
        if (PathCombineW(combined, folder.c_str(), path.c_str())) return combined;
        return {};
    }
    return combineWithoutLimit(folder, path);
}

bool createFolderTree(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(path.c_str(), length, full.data(), nullptr));
    const size_t root = rootLength(full, true);
    while (full.size() > root && full.back() == L'\\') full.pop_back();
    // Up to the nearest folder that is there, then down again making each.
    std::vector<std::wstring> missing;
    for (std::wstring at = full;; at.resize(at.find_last_of(L'\\'))) {
        const DWORD attributes = GetFileAttributesW(at.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;  // a file stands in the way
            break;
        }
        if (at.size() <= root || at.find_last_of(L'\\') == std::wstring::npos) return false;
        missing.push_back(at);
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (!CreateDirectoryW(folder->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return true;
}
