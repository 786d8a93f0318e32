#include "updater/version_check.h"

#include "updater/http_client.h"

void runVersionCheck(UpdaterWindow& window, const UpdaterOptions& options, const AppVersion& installed,
                     const VersionCheckSettings& settings) {
    const bool ui = options.mode == UpdaterMode::Ui;
    HttpClient client;
    client.setTimeout(settings.timeoutMs);
    client.setDeadline(settings.deadlineMs);
    client.setRetries(3);
    client.setPauses(settings.pauseMs, settings.maxRetryAfterMs);
    client.setCancelCheck(settings.cancelCheck);

    std::string bytes;
    const bool fetched =
        client.fetch(settings.manifestUrl, bytes, [](const std::string& body) { return !isCutShortJson(body); });
    if (settings.cancelCheck && settings.cancelCheck()) return;
    // In silent mode the window's texts are filled only for an offer: nothing else is ever shown.
    auto fail = [&](const wchar_t* reason) {
        if (ui) {
            window.setError(reason);
            window.show();
        } else {
            window.close();
        }
    };
    if (!fetched) return fail(L"无法连接到更新服务器");
    UpdateManifest parsed;
    if (!parseManifest(bytes, parsed)) return fail(L"无法解析版本信息");
    // Nothing of a manifest that fails its signature reaches the window.
    if (!verifyManifest(parsed, settings.publicKeyPem))
        return fail(L"版本信息签名验证失败，无法自动更新，请访问官网手动下载");

    const UpdateManifest manifest = signedFieldsOnly(parsed);
    if (isNewer(manifest.versionCode, installed.code)) {
        window.setManifest(manifest);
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
    } else {
        window.setManifest(manifest);
        window.setState(UpdaterState::UpToDate, L"");
        window.show();
    }
}
