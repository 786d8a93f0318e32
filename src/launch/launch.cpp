#include "launch/launch.h"

#include <windows.h>

#include <shellapi.h>
#include <shlwapi.h>

#include <atomic>
#include <memory>
#include <vector>

#include "common/owned.h"
#include "common/paths.h"
#include "common/process.h"
#include "common/thread.h"
#include "config/config_file.h"

namespace {

std::atomic<LaunchObserver> launchObserver{nullptr};

// Removes the last component in place; the buffer is as long as the target, so a
// long target keeps its whole folder.
std::wstring removeFileSpec(const std::wstring& target) {
    std::vector<wchar_t> buffer(target.begin(), target.end());
    buffer.push_back(L'\0');
    PathRemoveFileSpecW(buffer.data());
    return buffer.data();
}

}  // namespace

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
    const LaunchRequest request = makeLaunchRequest(item, programFolder());
    if (startDetachedThread([request] { runLaunchRequest(new LaunchRequest(request)); }, kShellThreadStackBytes))
        return;
    // No thread could be made: the item starts from here rather than never.
    runLaunchRequest(new LaunchRequest(request));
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
