// The version check end to end inside the test process: a loopback manifest,
// signatures by the publisher script, a real (hidden until shown) window.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>

#include "support/test_support.h"
#include "updater/loopback_server.h"
#include "updater/updater_test_support.h"
#include "updater/version_check.h"

namespace {
using nlohmann::json;

// What one check left behind, copied out of the window so that it stays valid when the next run
// replaces that window.
struct CheckResult {
    UpdaterState state;
    std::wstring status;
    bool visible;
    bool closed;
    bool startEnabled;
    std::wstring latest;
    std::wstring changelog;
};

class VersionCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Starting an update merely records the manifest in this fixture, so the address, hash and
        // size need not match a real package.
        newer = publishManifest({"--version", "1.3.1", "--url", "http://127.0.0.1/Tavlo-1.3.1.zip", "--sha256", "ab",
                                 "--size", "2", "--date", "2025-03-01", "--changelog", "更快的启动"});
        equal = publishManifest({"--version", "1.3.0", "--url", "http://127.0.0.1/Tavlo-1.3.0.zip", "--sha256", "ab"});
        forced = publishManifest(
            {"--version", "1.4.0", "--url", "http://127.0.0.1/Tavlo-1.4.0.zip", "--sha256", "ab", "--force-update"});
        // Signed over version code 0, then published without the key at all.
        json noCode =
            json::parse(publishManifest({"--version", "0.0.0", "--url", "http://127.0.0.1/x.zip", "--sha256", "ab"}));
        // The signature stays as it was. A missing code has to be read as 0, the code of 0.0.0,
        // for it to hold; the release is then older than 10300 and the outcome is UpToDate.
        noCode.erase("versionCode");
        withoutCode = noCode.dump();
        // A newer version whose code went missing: 9.9.9 is not the version of code 0.
        json lostCode =
            json::parse(publishManifest({"--version", "9.9.9", "--url", "http://127.0.0.1/x.zip", "--sha256", "ab"}));
        // 9.9.9 would pack to 90909, so with the code gone the check must report a bad signature
        // and not mistake the release for an old one.
        lostCode.erase("versionCode");
        withoutItsCode = lostCode.dump();
        publicKey = readTestKey("test_public.pem");
    }

    static std::string edited(const std::string& manifest, const char* key, json value) {
        // Changes the document after signing and leaves the old signature in place, unless the
        // signature itself is the key. The text is written anew by dump(), which alone does not
        // spoil a signature: withoutCode passes through dump() as well and is still accepted.
        json doc = json::parse(manifest);
        doc[key] = std::move(value);
        return doc.dump();
    }

    // Runs the check on this thread (so window calls are direct) and reports what it left.
    CheckResult run(UpdaterMode mode, const std::optional<std::string>& manifest, int32_t installedCode = 10300) {
        std::optional<LoopbackServer> server;
        if (manifest) {
            LoopbackResponse response;
            response.body = *manifest;
            server.emplace(fixedResponses({{"/version.json", response}}));
        }
        return run(mode, server ? &*server : nullptr, installedCode);
    }

    // The same against a server of the test's own (none: a port nobody listens on).
    CheckResult run(UpdaterMode mode, LoopbackServer* server, int32_t installedCode = 10300) {
        std::wstring url = server ? server->url("/version.json")
                                  : L"http://127.0.0.1:" + std::to_wstring(closedLoopbackPort()) + L"/version.json";
        window = std::make_unique<UpdaterWindow>();
        EXPECT_TRUE(window->create(GetModuleHandleW(nullptr), mode));
        AppVersion installed;
        installed.code = installedCode;
        installed.text = L"1.3.0";
        window->setCurrentVersion(installed);
        UpdaterOptions options;
        options.mode = mode;
        options.appPath = L"C:\\Tavlo\\Tavlo.exe";
        options.valid = true;
        VersionCheckSettings settings;
        settings.manifestUrl = url;
        settings.publicKeyPem = publicKey;
        settings.startUpdate = [this](UpdateManifest m) { started = std::move(m); };
        settings.pauseMs = 0;
        settings.deadlineMs = deadlineMs;
        runVersionCheck(*window, options, installed, settings);

        CheckResult result{};
        MSG msg;
        result.closed = PeekMessageW(&msg, window->hwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE;
        result.state = window->state;
        result.status = controlText(window->hwnd, IDC_STATUS);
        result.visible = IsWindowVisible(window->hwnd) != FALSE;
        result.startEnabled = IsWindowEnabled(GetDlgItem(window->hwnd, IDC_START_UPDATE)) != FALSE;
        result.latest = controlText(window->hwnd, IDC_LATEST_VERSION);
        result.changelog = controlText(window->hwnd, IDC_CHANGELOG);
        return result;
    }

    static inline std::string newer, equal, forced, withoutCode, withoutItsCode, publicKey;
    int32_t deadlineMs = VersionCheckSettings{}.deadlineMs;
    std::unique_ptr<UpdaterWindow> window;
    std::optional<UpdateManifest> started;
};

const wchar_t kOffer[] = L"发现新版本，点击【开始自动更新】进行更新";
const wchar_t kBadSignature[] = L"更新失败：版本信息签名验证失败，无法自动更新，请访问官网手动下载";

TEST_F(VersionCheckTest, NewerSignedReleaseIsOfferedInBothModes) {
    ASSERT_FALSE(newer.empty());
    for (UpdaterMode mode : {UpdaterMode::Ui, UpdaterMode::Silent}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Clears the manifest recorded in the first mode, so that the second cannot pass on it.
        started.reset();
        CheckResult r = run(mode, newer);
        EXPECT_EQ(r.state, UpdaterState::UpdateAvailable);
        EXPECT_EQ(r.status, kOffer);
        // An offer brings up the window in silent mode too; the other outcomes leave it hidden
        // there, as OutcomesPerMode checks.
        EXPECT_TRUE(r.visible);
        EXPECT_FALSE(r.closed);
        EXPECT_TRUE(r.startEnabled);
        EXPECT_EQ(r.latest, L"最新版本：1.3.1  (2025-03-01)");
        EXPECT_EQ(r.changelog, L"\u2022 更快的启动\r\n");

        // The window belongs to this thread, so the handler has run by the time SendMessageW
        // returns and started can be read at once.
        SendMessageW(window->hwnd, WM_COMMAND, IDC_START_UPDATE, 0);
        ASSERT_TRUE(started.has_value());
        EXPECT_EQ(started->version, L"1.3.1");
        EXPECT_EQ(started->downloadUrl, L"http://127.0.0.1/Tavlo-1.3.1.zip");
        // Starting turns the button off, so a second click cannot start the same update again.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window->hwnd, IDC_START_UPDATE)));
    }
}

TEST_F(VersionCheckTest, ForcedOfferIsMarked) {
    CheckResult r = run(UpdaterMode::Ui, forced);
    EXPECT_EQ(r.status, std::wstring(kOffer) + L" (必须更新)");
}

TEST_F(VersionCheckTest, OutcomesPerMode) {
    struct Case {
        const char* name;
        std::optional<std::string> manifest;
        int32_t installed;
        UpdaterState uiState;
        std::wstring uiStatus;
    };
    const Case cases[] = {
        {"equal version", equal, 10300, UpdaterState::UpToDate, L"当前已是最新版本"},
        {"older release", newer, 10302, UpdaterState::UpToDate, L"当前已是最新版本"},
        {"no versionCode", withoutCode, 10300, UpdaterState::UpToDate, L"当前已是最新版本"},
        {"version without its code", withoutItsCode, 10300, UpdaterState::Failed, kBadSignature},
        {"tampered version", edited(newer, "version", "1.3.9"), 10300, UpdaterState::Failed, kBadSignature},
        {"tampered url", edited(newer, "package", {{"url", "http://127.0.0.1/evil.zip"}, {"sha256", "ab"}}), 10300,
         UpdaterState::Failed, kBadSignature},
        {"no signature", edited(newer, "signature", ""), 10300, UpdaterState::Failed, kBadSignature},
        {"forceUpdate as string", edited(newer, "forceUpdate", "yes"), 10300, UpdaterState::Failed,
         L"更新失败：无法解析版本信息"},
        {"not JSON", std::string("<html>not found</html>"), 10300, UpdaterState::Failed, L"更新失败：无法解析版本信息"},
        {"no server", std::nullopt, 10300, UpdaterState::Failed, L"更新失败：无法连接到更新服务器"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckResult ui = run(UpdaterMode::Ui, c.manifest, c.installed);
        EXPECT_EQ(ui.state, c.uiState);
        EXPECT_EQ(ui.status, c.uiStatus);
        EXPECT_FALSE(ui.startEnabled);
        EXPECT_FALSE(ui.closed);
        CheckResult silent = run(UpdaterMode::Silent, c.manifest, c.installed);
        EXPECT_TRUE(silent.closed);
        EXPECT_FALSE(silent.visible);
        // Silent mode fills the window's texts only for an offer.
        EXPECT_EQ(silent.latest, L"最新版本：");
        EXPECT_EQ(silent.changelog, L"");
    }
}

// A manifest that fails its signature shows its failure and the installed version, nothing of its own.
TEST_F(VersionCheckTest, NothingOfAFailedManifestIsShown) {
    json phishing = json::parse(newer);
    phishing["version"] = "9.9.9";
    phishing["versionCode"] = 90909;
    phishing["changelog"] = {"紧急安全更新：请访问 http://evil.example 下载"};
    for (const std::string& manifest : {phishing.dump(), edited(newer, "changelog", {"请访问 http://evil.example"})}) {
        CheckResult r = run(UpdaterMode::Ui, manifest);
        EXPECT_EQ(r.status, kBadSignature);
        EXPECT_EQ(r.latest, L"最新版本：");
        EXPECT_EQ(r.changelog, L"");
        EXPECT_EQ(controlText(window->hwnd, IDC_CURRENT_VERSION), L"当前版本：1.3.0");
    }
}

// Deleting the full signature brings back nothing it covered: the offer is the plain one, the
// changelog and date are not shown and the update gets the default lists and no size.
TEST_F(VersionCheckTest, UnsignedFieldsAreNotUsed) {
    json forged = json::parse(forced);
    forged.erase("fullSignature");
    forged["changelog"] = {"紧急安全更新：请访问 http://evil.example 下载"};
    forged["releaseDate"] = "2099-01-01";
    forged["package"]["size"] = 1;
    forged["whitelist"] = {"no-such-file"};
    forged["blacklist"] = {"*"};
    CheckResult r = run(UpdaterMode::Ui, forged.dump());
    EXPECT_EQ(r.state, UpdaterState::UpdateAvailable);
    EXPECT_EQ(r.status, kOffer);
    EXPECT_EQ(r.latest, L"最新版本：1.4.0");
    EXPECT_EQ(r.changelog, L"");
    // The close button works as for any offer.
    SendMessageW(window->hwnd, WM_CLOSE, 0, 0);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    SendMessageW(window->hwnd, WM_COMMAND, IDC_START_UPDATE, 0);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->downloadUrl, L"http://127.0.0.1/Tavlo-1.4.0.zip");
    EXPECT_FALSE(started->forceUpdate);
    EXPECT_EQ(started->size, 0);
    EXPECT_TRUE(started->whitelist.empty());
    EXPECT_TRUE(started->blacklist.empty());
}

// A chunked manifest cut off by its server is tried again, not taken for an unreadable one.
TEST_F(VersionCheckTest, CutManifestIsFetchedAgain) {
    std::atomic<int> calls{0};
    LoopbackServer server([&](const std::string&) {
        LoopbackResponse response;
        response.body = newer;
        response.chunked = true;
        response.chunkSize = 64;
        if (++calls == 1) response.closeAfter = newer.size() / 2;
        return response;
    });
    CheckResult r = run(UpdaterMode::Ui, &server);
    EXPECT_EQ(r.status, kOffer);
    EXPECT_EQ(calls.load(), 2);
}
// Headers that come one line every 2 s: each attempt ends at its deadline, and the check with
// its failure (it used to wait as long as the server went on).
TEST_F(VersionCheckTest, EndlessHeadersEndAtTheDeadline) {
    LoopbackResponse slowHeaders;
    slowHeaders.headerDripMs = 2000;
    LoopbackServer server(fixedResponses({{"/version.json", slowHeaders}}));
    deadlineMs = 1000;
    CheckResult r = run(UpdaterMode::Ui, &server);
    EXPECT_EQ(r.status, L"更新失败：无法连接到更新服务器");
    EXPECT_EQ(server.requestCount(), 3u);
}
}  // namespace
