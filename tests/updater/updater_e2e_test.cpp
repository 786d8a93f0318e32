// updater.exe as the dock starts it, built for a loopback manifest address and a test key.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>

#include "support/test_support.h"
#include "updater/loopback_server.h"
#include "updater/updater_test_support.h"
#include "updater/updater_window.h"

namespace {
using namespace std::chrono_literals;

// Both paths are quoted so that a folder name with spaces stays one argument. The fake dock stands
// for installed version 1.3.0, which the tests below measure against: a 1.3.0 manifest is equal, a
// 1.3.1 manifest is newer.
std::wstring updaterCommand(const char* mode) {
    return L"\"" + buildPath("tests/updater/e2e/updater.exe") + L"\" --mode=" + widen(mode) + L" --app-path=\"" +
           fakeDockPath(L"dock_1_3_0_0") + L"\"";
}

// The test build's fixed manifest address.
std::unique_ptr<LoopbackServer> serveManifest(const LoopbackResponse& response) {
    // The port is fixed at build time, so two servers cannot listen at once. Callers let one go
    // out of scope before they make the next.
    return std::make_unique<LoopbackServer>(fixedResponses({{"/version.json", response}}),
                                            static_cast<uint16_t>(UPDATER_E2E_PORT));
}

// No server when there is no manifest.
std::unique_ptr<LoopbackServer> serveManifest(const std::optional<std::string>& manifest) {
    // Callers must test the pointer before they use it, as the "no server" cases do.
    if (!manifest) return nullptr;
    LoopbackResponse response;
    response.body = *manifest;
    return serveManifest(response);
}

// Publishes a signed manifest with a one-line changelog. The result is empty if the publishing
// script fails. No test here presses the start button, so the package address and the short digest
// are not put to use by a download.
std::string signedManifest(const char* version) {
    return publishManifest(
        {"--version", version, "--url", "http://127.0.0.1/Tavlo.zip", "--sha256", "ab", "--changelog", "更快的启动"});
}

// Waits for the visible window and its final status line.
HWND waitForStatus(const ChildProcess& child, const std::wstring& status) {
    HWND window = nullptr;
    waitUntil(
        [&] {
            // Looked up again on each poll, because the process creates its window some time after
            // it starts. The pid keeps a window of another updater process from matching, and the
            // text is read only once the window is visible.
            window = findWindowOfProcess(L"TavloUpdaterWindow", child.pid());
            return window && IsWindowVisible(window) && controlText(window, IDC_STATUS) == status;
        },
        30s);
    return window;
}

TEST(UpdaterExe, UiModeShowsTheOutcome) {
    // A release that is not the publisher's, with a line meant to send the user elsewhere.
    std::string tampered = signedManifest("1.3.1");
    {
        auto doc = nlohmann::json::parse(tampered);
        // Edited after signing, so the signature fields still belong to the 1.3.1 content. The new
        // version is above 1.3.0, so without the signature check this would be an offer. The
        // braces make the changelog an array of one line.
        doc["version"] = "1.3.5";
        doc["changelog"] = {"紧急安全更新：请访问 http://evil.example 手动下载"};
        tampered = doc.dump();
    }
    struct Case {
        const char* name;
        std::optional<std::string> manifest;
        std::wstring status;
        bool startEnabled;
        // Compared as a prefix: with a version it stops at the opening bracket, and what follows
        // is left unchecked.
        std::wstring latest;
        std::wstring changelog;
    };
    // The form a line takes in the window: a bullet in front, and the CR LF that a Windows edit
    // control needs for a line break.
    const std::wstring offeredLog = L"\u2022 更快的启动\r\n";
    const Case cases[] = {
        {"newer", signedManifest("1.3.1"), L"发现新版本，点击【开始自动更新】进行更新", true, L"最新版本：1.3.1  (",
         offeredLog},
        {"equal", signedManifest("1.3.0"), L"当前已是最新版本", false, L"最新版本：1.3.0  (", offeredLog},
        // Nothing of it is shown: the failure and the installed version only.
        {"tampered", tampered, L"更新失败：版本信息签名验证失败，无法自动更新，请访问官网手动下载", false,
         L"最新版本：", L""},
        {"no server", std::nullopt, L"更新失败：无法连接到更新服务器", false, L"最新版本：", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = serveManifest(c.manifest);
        // A server that failed to bind would look to the updater like the "no server" case, so the
        // test stops here before starting it.
        if (c.manifest) {
            ASSERT_TRUE(server->listening());
        }
        ChildProcess child(updaterCommand("ui"));
        ASSERT_TRUE(child.started());
        HWND window = waitForStatus(child, c.status);
        ASSERT_NE(window, nullptr) << narrow(
            controlText(findWindowOfProcess(L"TavloUpdaterWindow", child.pid()), IDC_STATUS));
        EXPECT_EQ(controlText(window, IDC_CURRENT_VERSION), L"当前版本：1.3.0");
        const std::wstring latest = controlText(window, IDC_LATEST_VERSION);
        EXPECT_EQ(latest.substr(0, c.latest.size()), c.latest);
        // The bare label is a prefix of any version line: "最新版本：1.3.5" would pass the check above.
        // Without a version to show, the whole text must therefore equal the label.
        if (c.latest == L"最新版本：") {
            EXPECT_EQ(latest, c.latest);
        }
        EXPECT_EQ(controlText(window, IDC_CHANGELOG), c.changelog);
        // The button follows the status line within the same refresh.
        EXPECT_TRUE(waitUntil(
            [&] { return (IsWindowEnabled(GetDlgItem(window, IDC_START_UPDATE)) != FALSE) == c.startEnabled; }, 5s));
        // Posted, not sent, so the test does not block on the other process's message loop. The
        // exit code is 0 for the failed checks too.
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(child.wait(30000), 0);
    }
}

TEST(UpdaterExe, SilentModeStaysHiddenUnlessOffered) {
    const std::pair<const char*, std::optional<std::string>> quiet[] = {
        {"equal", signedManifest("1.3.0")},
        {"no server", std::nullopt},
    };
    for (const auto& [name, manifest] : quiet) {
        SCOPED_TRACE(name);
        auto server = serveManifest(manifest);
        ChildProcess child(updaterCommand("silent"));
        ASSERT_TRUE(child.started());
        // Stays set once true, so a window seen in a single poll still fails the test after it has
        // gone. A window that exists but is hidden is allowed.
        bool everVisible = false;
        waitUntil(
            [&] {
                HWND window = findWindowOfProcess(L"TavloUpdaterWindow", child.pid());
                everVisible = everVisible || (window && IsWindowVisible(window));
                return !child.running();
            },
            30s, 10ms);
        EXPECT_EQ(child.wait(1000), 0);
        EXPECT_FALSE(everVisible);
        // An up-to-date answer settles the check with one request. The pointer is null in the "no
        // server" case.
        if (server) {
            EXPECT_EQ(server->requestCount(), 1u);
        }
    }

    // The same silent mode with a newer version: now the window must become visible by itself, and
    // it closes normally.
    auto server = serveManifest(signedManifest("1.3.1"));
    ChildProcess child(updaterCommand("silent"));
    HWND window = waitForStatus(child, L"发现新版本，点击【开始自动更新】进行更新");
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.wait(30000), 0);
}

// A server that never answers, or sends for ever, neither holds the program nor fills its memory.
TEST(UpdaterExe, HostileServersDoNotHoldTheProgram) {
    LoopbackResponse endless;
    endless.body = std::string(64 * 1024, '{');
    // Without a length in the headers the updater cannot refuse the body in advance; it has to
    // stop while reading.
    endless.sendContentLength = false;
    endless.endless = true;
    {
        auto server = serveManifest(endless);
        ASSERT_TRUE(server->listening());
        ChildProcess child(updaterCommand("silent"));
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(60000), 0);
        // The endless body fails each attempt, and the updater gives up after the third. All three
        // must fit into the 60 s above, and the silent run still exits with 0.
        EXPECT_EQ(server->requestCount(), 3u);
        EXPECT_EQ(findWindowOfProcess(L"TavloUpdaterWindow", child.pid()), nullptr);
    }

    // Closed while the check waits for an answer that never comes, or for headers that come one line
    // every 2 s and never end: it stops at once instead of trying again, and the program ends
    // (each attempt used to wait 90 s, or as long as the server went on).
    LoopbackResponse silent;
    silent.silent = true;
    LoopbackResponse slowHeaders;
    slowHeaders.headerDripMs = 2000;
    for (const auto& [name, response] : {std::pair{"silent", silent}, std::pair{"endless headers", slowHeaders}}) {
        SCOPED_TRACE(name);
        auto server = serveManifest(response);
        ASSERT_TRUE(server->listening());
        ChildProcess child(updaterCommand("ui"));
        // Here the interim status is awaited, since the check must still be running when the
        // window is closed.
        HWND window = waitForStatus(child, L"正在检查更新...");
        ASSERT_NE(window, nullptr);
        // The close must come after the request has reached the server. Sent earlier, it could end
        // the check before there was any answer to wait for.
        ASSERT_TRUE(waitUntil([&] { return server->requestCount() == 1; }, 10s));
        const auto closed = std::chrono::steady_clock::now();
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(child.wait(30000), 0);
        std::printf("%s: ended %.2f s after the close\n", name,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count());
        // Still one: the close did not count as a failed attempt to be followed by another, unlike
        // the endless body with its three requests.
        EXPECT_EQ(server->requestCount(), 1u);
    }
}

// A changelog of 300,000 characters costs the hidden silent check nothing: it ends as a short one
// does; offered, the window shows it cut.
TEST(UpdaterExe, HugeChangelogIsCheap) {
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) lines.push_back("--changelog=" + std::string(100, static_cast<char>('a' + i % 26)));
    auto manifest = [&](const char* version) {
        std::vector<std::string> arguments{"--version", version, "--url", "http://127.0.0.1/Tavlo.zip",
                                           "--sha256",  "ab"};
        arguments.insert(arguments.end(), lines.begin(), lines.end());
        return publishManifest(arguments);
    };
    const std::string equal = manifest("1.3.0");
    const std::string newer = manifest("1.3.1");
    // Also catches a failed publish, which returns an empty string.
    ASSERT_GT(equal.size(), 300000u);
    std::string unsignedNewer;
    {
        auto doc = nlohmann::json::parse(newer);
        // Without this field the version is still offered, but the changelog is held back: the
        // last loop expects the same status for both manifests and an empty log for this one.
        doc.erase("fullSignature");
        unsignedNewer = doc.dump();
    }

    // The clock starts once the process has been launched, so setting up the server is not
    // counted. The two times are only printed; what is checked is that each run ends with 0 within
    // 60 s.
    auto silentRun = [](const std::string& body) {
        auto server = serveManifest(std::optional<std::string>(body));
        ChildProcess child(updaterCommand("silent"));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(child.wait(60000), 0);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double plain = silentRun(signedManifest("1.3.0"));
    const double huge = silentRun(equal);
    std::printf("silent check: %.2f s with a short changelog, %.2f s with 300,000 characters\n", plain, huge);

    for (const auto& [name, body, log] :
         {std::tuple<const char*, std::string, bool>{"signed", newer, true}, {"unsigned", unsignedNewer, false}}) {
        SCOPED_TRACE(name);
        auto server = serveManifest(std::optional<std::string>(body));
        ChildProcess child(updaterCommand("silent"));
        HWND window = waitForStatus(child, L"发现新版本，点击【开始自动更新】进行更新");
        ASSERT_NE(window, nullptr);
        const std::wstring shown = controlText(window, IDC_CHANGELOG);
        if (log) {
            const std::wstring marker = std::wstring(kChangelogCutMarker) + L"\r\n";
            // Guards the subtraction below: with a text shorter than the marker the unsigned
            // difference would wrap and substr would throw. It also demands some changelog text
            // before the marker.
            ASSERT_GT(shown.size(), marker.size());
            EXPECT_EQ(shown.substr(shown.size() - marker.size()), marker);
            // The limit applies to the text before the marker, so the marker and its line break
            // come on top.
            EXPECT_LE(shown.size(), kMaxChangelogChars + marker.size());
        } else {
            EXPECT_EQ(shown, L"");
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(child.wait(30000), 0);
    }
}

TEST(UpdaterExe, ForcedOfferIgnoresClose) {
    auto server = serveManifest(publishManifest(
        {"--version", "1.3.1", "--url", "http://127.0.0.1/Tavlo.zip", "--sha256", "ab", "--force-update"}));
    ChildProcess child(updaterCommand("ui"));
    HWND window = waitForStatus(child, L"发现新版本，点击【开始自动更新】进行更新 (必须更新)");
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    // -1 means the wait ran out with the process still alive. A close that was obeyed would have
    // given an exit code instead.
    EXPECT_EQ(child.wait(1500), -1);
    EXPECT_TRUE(child.running());
    // Since the close is ignored, the process has to be ended by force or it would outlive the
    // check.
    child.terminate();
}
}  // namespace
