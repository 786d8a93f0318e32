// The version check end to end inside the test process: a loopback manifest,
// signatures by the publisher script, a real (hidden until shown) window.
#include <gtest/gtest.h>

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

// Signs its manifests once for the suite, since each one costs a run of the publisher script. Each
// call of run() then gets its own window and, if it has a manifest, its own server.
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
        // Without a manifest this address stays in use, and its closed port produces the case of
        // an unreachable server.
        std::wstring url = L"http://127.0.0.1:" + std::to_wstring(closedLoopbackPort()) + L"/version.json";
        if (manifest) {
            LoopbackResponse response;
            response.body = *manifest;
            // The server is declared at function level so that it outlives this block and can
            // answer while the check runs.
            server.emplace(fixedResponses({{"/version.json", response}}));
            url = server->url("/version.json");
        }
        window = std::make_unique<UpdaterWindow>();
        EXPECT_TRUE(window->create(GetModuleHandleW(nullptr), mode));
        AppVersion installed;
        installed.code = installedCode;
        UpdaterOptions options;
        options.mode = mode;
        options.appPath = L"C:\\Tavlo\\Tavlo.exe";
        options.valid = true;
        VersionCheckSettings settings;
        settings.manifestUrl = url;
        settings.publicKeyPem = publicKey;
        settings.startUpdate = [this](UpdateManifest m) { started = std::move(m); };
        runVersionCheck(*window, options, installed, settings);

        CheckResult result{};
        MSG msg;
        // Takes a posted WM_CLOSE off the queue without dispatching it. The window therefore never
        // handles the close, and its state and controls can still be read below.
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
        // Packed version code: 10302 is 1.3.2, which makes the 1.3.1 release (10301) the older
        // one, while 10300 equals the code of 1.3.0.
        int32_t installed;
        UpdaterState uiState;
        std::wstring uiStatus;
    };
    // Edited manifests keep the signature of newer, except where the signature itself is blanked.
    // The url case replaces the whole package object, not just one key in it. A forceUpdate of the
    // wrong type counts as unreadable version information, not as a bad signature.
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
        // The same input in silent mode must ask for the window to close without ever showing it,
        // whether the app is up to date or the check failed.
        CheckResult silent = run(UpdaterMode::Silent, c.manifest, c.installed);
        EXPECT_TRUE(silent.closed);
        EXPECT_FALSE(silent.visible);
    }
    // A bad signature still shows what the release says.
    CheckResult r = run(UpdaterMode::Ui, edited(newer, "version", "1.3.9"));
    EXPECT_EQ(r.latest, L"最新版本：1.3.9  (2025-03-01)");
    EXPECT_EQ(r.changelog, L"\u2022 更快的启动\r\n");
}
}  // namespace
