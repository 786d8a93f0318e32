/*
 * Downloads the manifest, parses it, checks its signature and compares its version code with the
 * installed one, then turns the outcome into window calls. An update is offered, in either mode,
 * when the signature verifies and the code is newer. Otherwise Ui mode gets a text to show, while
 * other modes just close the window.
 */
#include "updater/version_check.h"

#include "updater/http_client.h"

void runVersionCheck(UpdaterWindow& window, const UpdaterOptions& options, const AppVersion& installed,
                     const VersionCheckSettings& settings) {
    const bool ui = options.mode == UpdaterMode::Ui;
    HttpClient client;
    client.setTimeout(settings.timeoutMs);
    client.setDeadline(settings.deadlineMs);
    client.setRetries(3);
    client.setCancelCheck(settings.cancelCheck);

    std::string bytes;
    const bool fetched = client.fetch(settings.manifestUrl, bytes);
    // Asked before fetched is looked at, so a transfer cut short by the program's end is not
    // reported as a connection error.
    if (settings.cancelCheck && settings.cancelCheck()) return;
    if (!fetched) {
        if (ui) {
            window.setError(L"无法连接到更新服务器");
        } else {
            window.close();
        }
        return;
    }
    UpdateManifest manifest;
    if (!parseManifest(bytes, manifest)) {
        if (ui) {
            window.setError(L"无法解析版本信息");
        } else {
            window.close();
        }
        return;
    }

    const bool signatureValid = verifyManifest(manifest, settings.publicKeyPem);
    const bool newer = isNewer(manifest.versionCode, installed.code);
    // Display only: the manifest is handed over even when its signature failed. What may start an
    // update is decided by the condition below.
    window.setManifest(manifest);

    if (signatureValid && newer) {
        // Installed before the state change that enables the button.
        // One run per start of the updater, even if the button's command arrives twice.
        window.setStartUpdateHandler([&window, manifest, start = settings.startUpdate, started = false]() mutable {
            if (started) return;
            started = true;
            window.enableStartButton(false);
            if (start) start(manifest);
        });
        window.setState(UpdaterState::UpdateAvailable, L"");
        window.show();
    } else if (!ui) {
        window.close();
    } else if (signatureValid) {
        window.setState(UpdaterState::UpToDate, L"");
        window.show();
    } else {
        window.setError(L"版本信息签名验证失败，无法自动更新，请访问官网手动下载");
        window.show();
    }
}
