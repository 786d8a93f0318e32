#include "launch/launch.h"

#include <windows.h>

#include <shellapi.h>
#include <shlwapi.h>

#include <atomic>
#include <memory>
#include <vector>

#include "common/owned.h"
#include "common/process.h"
#include "config/config_file.h"

namespace {

std::atomic<LaunchObserver> launchObserver{nullptr};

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

// Removes the last component in place; the buffer is as long as the target, so a
// long target keeps its whole folder.
std::wstring removeFileSpec(const std::wstring& target) {
    std::vector<wchar_t> buffer(target.begin(), target.end());
    buffer.push_back(L'\0');
    PathRemoveFileSpecW(buffer.data());
    return buffer.data();
}

DWORD WINAPI launchThread(void* parameter) {
    runLaunchRequest(static_cast<LaunchRequest*>(parameter));
    return 0;
}

}  // namespace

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

LaunchRequest makeLaunchRequest(const DockItem& item, const std::wstring& programFolder) {
    LaunchRequest request;
    request.target = item.path;
    if (!isPathTarget(item.path)) return request;
    if (item.useRelativePath || PathIsRelativeW(item.path.c_str())) {
        std::wstring combined = combineFolderPath(programFolder, item.path);
        if (!combined.empty()) request.target = std::move(combined);
    }
    request.workingFolder = removeFileSpec(request.target);
    return request;
}

void launchItem(const DockItem& item) {
    auto request = std::make_unique<LaunchRequest>(makeLaunchRequest(item, programFolder()));
    OwnedHandle thread(CreateThread(nullptr, 0, launchThread, request.get(), 0, nullptr));
    if (thread) {
        request.release();  // the worker owns it now
        return;
    }
    runLaunchRequest(request.release());
}

void runLaunchRequest(LaunchRequest* request) {
    std::unique_ptr<LaunchRequest> owned(request);
    if (!owned) return;
    if (LaunchObserver observer = launchObserver.load()) observer(*owned);

    // Shell handlers may need COM on this thread.
    ComScope com;
    const std::wstring document = shellDocument(owned->target);
    if (!document.empty()) {
        ShellExecuteW(nullptr, L"open", document.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }

    // An empty folder means "the dock's own", which CreateProcess takes as null.
    const wchar_t* folder = owned->workingFolder.empty() ? nullptr : owned->workingFolder.c_str();
    if (startDetachedProcess(L"\"" + owned->target + L"\"", owned->target.c_str(), folder, CREATE_UNICODE_ENVIRONMENT,
                             STARTF_FORCEOFFFEEDBACK))
        return;
    // Not a program (shortcut, document, folder, missing file): its handler gets it.
    ShellExecuteW(nullptr, L"open", owned->target.c_str(), nullptr, folder, SW_SHOWNORMAL);
}

void setLaunchObserver(LaunchObserver observer) {
    launchObserver.store(observer);
}
