// updater.exe: reads the command line and the dock's version, shows the window
// and runs the version check; the update itself starts from the window.
#include <windows.h>

#include <commctrl.h>

#include "common/diagnostics.h"
#include "common/thread.h"
#include "updater/update_start.h"
#include "updater/updater_options.h"
#include "updater/updater_process.h"
#include "updater/updater_settings.h"
#include "updater/updater_window.h"
#include "updater/version_check.h"

namespace {
void checkForUpdate(UpdaterWindow& window, const UpdaterOptions& options, const AppVersion& version) {
    VersionCheckSettings settings;
    settings.manifestUrl = kManifestUrl;
    settings.publicKeyPem = kPublicKeyPem;
    settings.startUpdate = &startUpdateSequence;
    settings.cancelCheck = [] { return cancelRequested.load(); };
    try {
        runVersionCheck(window, options, version, settings);
    } catch (...) {
        // Out of memory on an endless manifest body, for example: a failed check, not a crash.
        if (options.mode == UpdaterMode::Ui) {
            window.setError(L"无法解析版本信息");
        } else {
            window.close();
        }
    }
}

void showError(const wchar_t* text) {
    MessageBoxW(nullptr, text, L"错误", MB_OK | MB_ICONERROR);
}
}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Libraries bound on first call come from the system folder only, never from a file
    // beside the program (an activation context's version still comes first).
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    UpdaterOptions options = parseUpdaterCommandLine(GetCommandLineW());
    if (!options.valid) return 1;
    appPath = options.appPath;
    appDir = appDirOf(appPath);
    // Beside the dock's config.json, where a report finds both programs' lines.
    setDiagnosticsLog(appDir + kDiagnosticsFileName, "updater");

    AppVersion version = readAppVersion(appPath);
    if (!version.valid) {
        showError(L"无法读取主程序版本信息。\n\n请确保主程序路径正确。");
        return 1;
    }

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    // Never freed: a detached update worker may report to it until the process is gone.
    auto* window = new UpdaterWindow;
    window->websiteUrl = kWebsiteUrl;
    if (!window->create(instance, options.mode)) {
        showError(L"无法创建更新窗口。");
        return 1;
    }
    updaterWindow = window;
    window->setCurrentVersion(version);

    Thread check;
    if (!check.start([window, &options, &version] { checkForUpdate(*window, options, version); })) {
        // Without a check there is nothing to offer; only a visible window says why.
        if (options.mode != UpdaterMode::Ui) return 0;
        window->setError(L"无法启动版本检查");
    }
    if (options.mode == UpdaterMode::Ui) window->show();

    MSG msg{};
    int exitCode = 0;
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            exitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (got == -1) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    // The user has closed the window: it goes at once, even if a transfer or the
    // file work must still end before the process may.
    ShowWindow(window->hwnd, SW_HIDE);
    endWorkersAndWait(check.handle());
    window->destroy();
    return exitCode;
}
