#include "updater/update_sequence.h"

#include <windows.h>

#include <bcrypt.h>
#include <tlhelp32.h>

#include <exception>
#include <memory>

#include "common/diagnostics.h"
#include "common/owned.h"
#include "common/process.h"
#include "common/staged_updater.h"
#include "common/text.h"
#include "updater/file_hash.h"
#include "updater/file_installer.h"
#include "updater/http_client.h"
#include "updater/update_sequence_rules.h"
#include "updater/updater_process.h"
#include "updater/updater_window.h"
#include "updater/zip_extract.h"

namespace {
constexpr wchar_t kCancelled[] = L"用户取消";
constexpr DWORD kDockExitWaitMs = 5000;
constexpr wchar_t kNoTempFolder[] = L"无法创建临时目录";

// Every window call goes through here; without a published window the run reports nothing.
template <typename Call>
void report(Call call) {
    if (UpdaterWindow* window = updaterWindow) call(*window);
}

void progress(int percent, const std::wstring& text) {
    report([&](UpdaterWindow& window) { window.setProgress(percent, text); });
}

void state(UpdaterState newState, const std::wstring& detail) {
    report([&](UpdaterWindow& window) { window.setState(newState, detail); });
}

// Reporters stay quiet once the program is ending.
void reportProgress(int percent, const std::wstring& text) {
    if (!cancelRequested) progress(percent, text);
}

bool downloadPackage(HttpClient& client, const UpdateManifest& manifest, const std::wstring& zipPath,
                     DownloadedFile& downloaded, DWORD progressIntervalMs) {
    const uint64_t expectedSize = manifest.size > 0 ? static_cast<uint64_t>(manifest.size) : 0;
    return client.downloadToFile(manifest.downloadUrl, zipPath, downloadReporter(progressIntervalMs), downloaded,
                                 expectedSize);
}

// The user's temporary folder, absolute and ending in a backslash; empty when the platform
// reports none (never the current folder).
std::wstring userTempPath() {
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return {};
    std::wstring path(buffer, length);
    return isAbsoluteFolder(path) ? path : std::wstring();
}

// 128 random bits as hex: the temporary folder's name cannot be guessed and prepared beforehand.
std::wstring randomToken() {
    unsigned char bytes[16];
    const NTSTATUS status = BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
        noteHresult(L"make a random folder name", static_cast<HRESULT>(status));
        return {};
    }
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring token;
    for (unsigned char byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 0x0F];
    }
    return token;
}

// One update run. The paths are copied at the start: the worker is detached and must not read
// process-wide strings while the process ends.
class UpdateRun {
public:
    UpdateRun(UpdateManifest newManifest, const UpdateSettings& newSettings)
        : manifest_(std::move(newManifest)), settings_(newSettings), dockPath_(appPath), installDir_(appDir) {}

    // The steps in order; any exception ends the run like a failing step, with its own text.
    void run();

private:
    void steps();
    // Removes the temporary folder and shows the reason; the backup folder stays.
    void fail(const std::wstring& reason);
    bool cancelled() const { return cancelRequested; }
    void closeDock() const;
    void restartDock() const;
    // A package's updater that differs from the running one goes beside it under the staged
    // name, for the dock to put in place. False when it could not be written.
    bool stageUpdater();
    // The sleep before the restart, cut short when the program is ending.
    void donePause() const;

    UpdateManifest manifest_;
    UpdateSettings settings_;
    std::wstring dockPath_;
    std::wstring installDir_;
    HttpClient client_;
    FileInstaller installer_;
    std::wstring tempDir_;  // set once this run has created it
    std::wstring zipPath_;
    DownloadedFile package_;
    std::wstring extractDir_;
    std::wstring backupDir_;
    std::wstring stagedUpdater_;  // set once this run writes one
};

void UpdateRun::fail(const std::wstring& reason) {
    package_ = {};  // the open package would keep its folder
    if (!tempDir_.empty()) FileInstaller::removeTree(tempDir_);
    report([&](UpdaterWindow& window) { window.setError(reason); });
}

void UpdateRun::run() {
    // The program does not end while the run works: a cancelled run still removes its temporary
    // folder, and the installation folder is left only at a safe point (after the backup, or
    // after install, roll-back or clean-up and the restart). Refused when the program is ending.
    FileWorkScope work;
    if (!work.ok()) return;
    try {
        steps();
    } catch (const std::exception& error) {
        fail(toUtf16(error.what()));
    }
}

void UpdateRun::steps() {
    client_.setTimeout(settings_.timeoutMs);
    client_.setDeadline(settings_.deadlineMs);
    client_.setRetries(3);
    client_.setPauses(settings_.pauseMs, settings_.maxRetryAfterMs);
    client_.setCancelCheck([] { return cancelRequested.load(); });
    installer_.setTargetDir(installDir_);
    installer_.setSharingPause(settings_.sharingPauseMs);
    installer_.setWhitelist(effectiveWhitelist(manifest_.whitelist));
    installer_.setBlacklist(effectiveBlacklist(manifest_.blacklist));
    // A new folder of our own, or no run: an existing one may have been prepared by someone else.
    const std::wstring tempPath = userTempPath();
    const std::wstring token = randomToken();
    if (tempPath.empty() || token.empty()) return fail(kNoTempFolder);
    const std::wstring newTempDir = updateTempDir(tempPath, token);
    if (!CreateDirectoryW(newTempDir.c_str(), nullptr)) {
        noteLastError(L"make " + newTempDir);
        return fail(kNoTempFolder);
    }
    tempDir_ = newTempDir;
    zipPath_ = tempDir_ + L"\\update.zip";
    extractDir_ = tempDir_ + L"\\extracted";

    state(UpdaterState::Downloading, L"正在下载更新包...");
    bool downloaded = downloadPackage(client_, manifest_, zipPath_, package_, settings_.progressIntervalMs);
    if (cancelled() || client_.cancelled()) return fail(kCancelled);
    if (!downloaded) return fail(client_.lastError());

    // The digest was taken while the bytes were written; the file has stayed open without write
    // sharing since, and stays so until it is extracted.
    progress(50, L"正在校验文件完整性...");
    if (package_.sha256.empty()) return fail(L"无法计算文件哈希值");
    if (!digestMatches(package_.sha256, manifest_.sha256)) return fail(L"文件校验失败，更新包可能已损坏");
    progress(55, L"文件校验完成");
    if (cancelled()) return fail(kCancelled);

    state(UpdaterState::Extracting, L"正在解压更新包...");
    progress(55, L"");
    FileInstaller::createFolder(extractDir_);
    ZipExtractor zip;
    bool extracted = zip.extract(
        package_.file.get(), extractDir_,
        [](const std::wstring& name, int current, int total) {
            reportProgress(stepPercent(55, 15, current, total), L"正在解压: " + name);
        },
        [] { return cancelRequested.load(); });
    package_ = {};
    if (cancelled()) return fail(kCancelled);
    if (!extracted) return fail(zip.lastError());

    progress(68, L"正在关闭主程序...");
    closeDock();
    if (cancelled()) return fail(kCancelled);

    state(UpdaterState::Installing, L"正在备份现有文件...");
    progress(70, L"");
    backupDir_ = installer_.backup(extractDir_, [](const std::wstring& rel, int current, int total) {
        reportProgress(stepPercent(70, 10, current, total), L"正在备份: " + rel);
    });
    if (backupDir_.empty()) return fail(installer_.lastError());
    // The last point at which a cancel leaves the installed files as they were.
    if (cancelled()) return fail(kCancelled);

    // Once copying has begun it is finished (or rolled back), whatever the user asks meanwhile.
    progress(80, L"正在安装更新...");
    bool installed = false;
    std::wstring installError;
    try {
        installed = installer_.install(extractDir_, [](const std::wstring& rel, int current, int total) {
            reportProgress(stepPercent(80, 15, current, total), L"正在安装: " + rel);
        });
        if (!installed) {
            installError = installer_.lastError();
        } else if (!stageUpdater()) {
            installed = false;
            installError = std::wstring(L"无法覆盖文件: ") + kUpdaterFileName;
        }
    } catch (const std::exception& error) {
        installError = toUtf16(error.what());
    }
    if (!installed) {
        state(UpdaterState::RollingBack, L"");
        // A staged updater of a release that did not install must not be put in place later.
        if (!stagedUpdater_.empty()) DeleteFileW(stagedUpdater_.c_str());
        bool restored = installer_.restore(backupDir_);
        return fail(restored ? installError : installer_.lastError());
    }

    progress(95, L"正在清理临时文件...");
    for (const std::wstring& folder : {backupDir_, tempDir_}) {
        if (!folder.empty() && !FileInstaller::removeTree(folder)) noteLastError(L"remove " + folder);
    }

    progress(100, L"");
    state(UpdaterState::Done, L"");
    donePause();
    restartDock();
    report([](UpdaterWindow& window) { window.close(); });
}

bool UpdateRun::stageUpdater() {
    const std::wstring fresh = extractDir_ + L"\\" + kUpdaterFileName;
    if (GetFileAttributesW(fresh.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    // The release's own lists decide as for any file; only the rule that the running updater is
    // never overwritten does not apply to the staged copy.
    FileInstaller publisherLists;
    publisherLists.setWhitelist(effectiveWhitelist(manifest_.whitelist));
    publisherLists.setBlacklist(manifest_.blacklist);
    if (!publisherLists.isAllowed(kUpdaterFileName) || publisherLists.isBlocked(kUpdaterFileName)) return true;
    if (FileInstaller::sameContents(fresh, installer_.targetDir() + kUpdaterFileName)) return true;
    stagedUpdater_ = installer_.targetDir() + kStagedUpdaterFileName;
    SetFileAttributesW(stagedUpdater_.c_str(), FILE_ATTRIBUTE_NORMAL);
    return copyWithRetry(fresh, stagedUpdater_, {}, settings_.sharingPauseMs).copied;
}

void UpdateRun::closeDock() const {
    // A failed snapshot is INVALID_HANDLE_VALUE, as for files.
    OwnedFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        noteLastError(L"list the processes to close the dock");
        return;
    }
    const DWORD self = GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == self) continue;
        OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                        entry.th32ProcessID));
        if (!process) continue;
        wchar_t image[MAX_PATH] = {};
        DWORD length = MAX_PATH;
        if (!QueryFullProcessImageNameW(process.get(), 0, image, &length)) continue;
        if (!sameImagePath(std::wstring(image, length), dockPath_)) continue;
        if (!TerminateProcess(process.get(), 0)) noteLastError(L"close " + dockPath_);
        WaitForSingleObject(process.get(), kDockExitWaitMs);
        process.reset();
        // The ended dock's files may still be held for a moment.
        Sleep(settings_.dockSettleMs);
        return;
    }
}

void UpdateRun::restartDock() const {
    if (!startDetachedProcess(L"\"" + dockPath_ + L"\"")) noteLastError(L"start " + dockPath_);
}

void UpdateRun::donePause() const {
    constexpr DWORD kSlice = 50;
    const ULONGLONG end = GetTickCount64() + settings_.donePauseMs;
    for (ULONGLONG now = GetTickCount64(); now < end && !cancelRequested; now = GetTickCount64()) {
        const ULONGLONG left = end - now;
        Sleep(static_cast<DWORD>(left < kSlice ? left : kSlice));
    }
}
}  // namespace

HttpProgress downloadReporter(DWORD intervalMs) {
    auto throttle = std::make_shared<ReportThrottle>(intervalMs);
    return [throttle](uint64_t received, uint64_t total) {
        if (cancelRequested) return false;
        // Every read reports; the window hears of it a few times a second.
        if (throttle->due(GetTickCount64(), total > 0 && received >= total))
            reportProgress(downloadPercent(received, total), downloadText(received, total));
        return true;
    };
}

void runUpdateSequence(UpdateManifest manifest, const UpdateSettings& settings) {
    try {
        UpdateRun(std::move(manifest), settings).run();
    } catch (const std::exception& error) {
        // Not even the run could be set up (memory exhaustion).
        report([&](UpdaterWindow& window) { window.setError(toUtf16(error.what())); });
    }
}
