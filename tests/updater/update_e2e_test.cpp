// Whole updates as a user runs them: a release made by tools/make-release.py and signed with the
// test key, served on the test build's loopback address; an installation folder with a running
// Tavlo.exe and the test updater.exe, which is started as the dock starts it and driven by its
// start button.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/diagnostics.h"
#include "support/first_run_document.h"
#include "support/test_support.h"
#include "updater/file_hash.h"
#include "updater/loopback_server.h"
#include "updater/update_manifest.h"
#include "updater/update_run_support.h"
#include "updater/updater_options.h"
#include "updater/updater_test_support.h"
#include "updater/updater_window.h"
#include "updater/zip_extract.h"

namespace {
using namespace std::chrono_literals;
using Contents = std::map<std::wstring, std::string>;

std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string hostFile(const std::wstring& path) {
    return quote(unixPath(path));
}

std::string builtVersion() {
    return narrow(readAppVersion(buildPath("bin/Tavlo.exe")).text);
}

// The dock's timer that starts the silent update check.
constexpr UINT_PTR kUpdateCheckTimer = 2;

const std::string kManifestUrl = "http://127.0.0.1:" + std::to_string(UPDATER_E2E_PORT) + "/version.json";

// Runs tools/make-release.py; the package and version.json land in outputDir. Its output goes to
// log, so a refusal can be checked for its reason.
int makeRelease(const std::vector<std::string>& arguments, const std::wstring& outputDir, std::string* log = nullptr) {
    TempFolder scratch;
    std::wstring logFile = scratch.path(L"log.txt");
    std::string command = "python3 " + quote(std::string(TAVLO_SOURCE_DIR) + "/tools/make-release.py");
    command += " --output-dir " + hostFile(outputDir);
    for (const auto& argument : arguments) command += " " + quote(argument);
    command += " >" + hostFile(logFile) + " 2>&1";
    int status = runHostShell(command);
    if (log) *log = readFileBytes(logFile);
    return status;
}

// --- The release tool -----------------------------------------------------------------------------

class ReleaseTool : public ::testing::Test {
protected:
    std::vector<std::string> arguments(const std::string& version, const std::string& key = "test_private.pem",
                                       const std::wstring& updater = buildPath("tests/updater/e2e/updater.exe")) {
        return {"--tavlo",        unixPath(buildPath("bin/Tavlo.exe")),
                "--updater",      unixPath(updater),
                "--version",      version,
                "--manifest-url", "https://example.invalid/releases/version.json",
                "--key",          testKeyFile(key),
                "--changelog",    "更快的启动"};
    }
    std::wstring out() const { return dir.path(L"out"); }

    TempFolder dir;
};

TEST_F(ReleaseTool, MakesThePackageAndItsSignedManifest) {
    const std::string version = builtVersion();
    std::string log;
    ASSERT_EQ(makeRelease(arguments(version), out(), &log), 0) << log;

    const std::wstring zip = out() + L"\\Tavlo-" + widen(version) + L".zip";
    std::string text = readFileBytes(out() + L"\\version.json");
    UpdateManifest manifest;
    ASSERT_TRUE(parseManifest(text, manifest)) << text;
    EXPECT_TRUE(verifyManifest(manifest, readTestKey("test_public.pem")));
    EXPECT_FALSE(verifyManifest(manifest, readTestKey("other_public.pem")));
    EXPECT_EQ(manifest.version, widen(version));
    EXPECT_EQ(manifest.versionCode, readAppVersion(buildPath("bin/Tavlo.exe")).code);
    EXPECT_EQ(manifest.downloadUrl, L"https://example.invalid/releases/Tavlo-" + widen(version) + L".zip");
    std::string digest;
    ASSERT_TRUE(fileSha256(zip, digest));
    EXPECT_EQ(manifest.sha256, digest);
    EXPECT_EQ(manifest.size, static_cast<int64_t>(readFileBytes(zip).size()));
    EXPECT_EQ(manifest.changelog, std::vector<std::wstring>{L"更快的启动"});
    EXPECT_TRUE(manifest.whitelist.empty());
    EXPECT_TRUE(manifest.blacklist.empty());

    // The updater's own extraction reads it: the two programs and the empty resource folders.
    ZipExtractor extractor;
    ASSERT_TRUE(extractor.extract(zip, dir.path(L"unpacked"))) << narrow(extractor.lastError());
    Contents expected{
        {L"Tavlo.exe", fingerprint(readFileBytes(buildPath("bin/Tavlo.exe")))},
        {L"updater.exe", fingerprint(readFileBytes(buildPath("tests/updater/e2e/updater.exe")))},
    };
    for (const wchar_t* folder :
         {L"resources\\", L"resources\\icons\\", L"resources\\icons\\apps\\", L"resources\\icons\\groups\\",
          L"resources\\icons\\ui\\", L"resources\\themes\\", L"resources\\sounds\\", L"resources\\lang\\"})
        expected[folder] = "";
    EXPECT_EQ(folderContents(dir.path(L"unpacked")), expected);
}

TEST_F(ReleaseTool, RefusesReleasesThatCouldNotUpdate) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* reason;
    };
    std::vector<std::string> noKey = arguments(builtVersion());
    noKey[9] = "";
    const Case cases[] = {
        {"dock of another version", arguments("9.8.7"), "not 9.8.7"},
        {"updater without the signing key", arguments(builtVersion(), "other_private.pem"),
         "does not carry the public key"},
        {"no key", noKey, "no private key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        EXPECT_NE(makeRelease(c.arguments, out(), &log), 0);
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_TRUE(entriesStartingWith(out(), L"").empty());
    }
}

// --- Whole updates ------------------------------------------------------------------------------------

class UpdateE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // A private temporary folder for the updater (inherited), so what it leaves there is visible.
        ASSERT_TRUE(createFolders(tempRoot()));
        GetEnvironmentVariableW(L"TMP", savedTmp, MAX_PATH);
        SetEnvironmentVariableW(L"TMP", tempRoot().c_str());

        // The installed release: an older build of the dock, its configuration, the updater.
        ASSERT_TRUE(createFolders(install()));
        std::string olderDock = readFileBytes(buildPath("bin/Tavlo.exe"));
        ASSERT_TRUE(setFileVersion(olderDock, 0, 0, 1, 0));
        ASSERT_TRUE(writeFileBytes(dockPath(), olderDock));
        ASSERT_TRUE(writeFileBytes(install() + L"\\config.json", kFirstRunDocument));
        ASSERT_TRUE(writeFileBytes(install() + L"\\a.dll", "old a"));
        ASSERT_TRUE(CopyFileW(buildPath("tests/updater/e2e/updater.exe").c_str(), updaterPath().c_str(), FALSE));

        // The new release's updater differs from the running one.
        std::string newUpdater = readFileBytes(buildPath("tests/updater/e2e/updater.exe")) + "new release";
        releaseUpdater = work.write(L"build\\updater.exe", newUpdater);
    }

    void TearDown() override {
        // Nothing started here outlives the test: an updater whose dock is gone would wait on
        // its error message for ever.
        endProcessesWithImage(updaterPath());
        endProcessesWithImage(dockPath());
        SetEnvironmentVariableW(L"TMP", savedTmp[0] ? savedTmp : nullptr);
    }

    std::wstring install() const { return work.path(L"Tavlo"); }
    std::wstring tempRoot() const { return work.path(L"tmp"); }
    std::wstring dockPath() const { return install() + L"\\Tavlo.exe"; }
    std::wstring updaterPath() const { return install() + L"\\updater.exe"; }
    std::wstring releaseDir() const { return work.path(L"release"); }
    std::wstring packagePath() const { return releaseDir() + L"\\Tavlo-" + widen(builtVersion()) + L".zip"; }
    std::string packageRoute() const { return "/Tavlo-" + builtVersion() + ".zip"; }

    // Starts the installed dock and waits for its bar; returns its process id.
    DWORD startDock() {
        std::string errors;
        dock = startStandIn(L"\"" + dockPath() + L"\"", install(), errors);
        EXPECT_TRUE(dock.started()) << "the dock did not start, system errors " << errors;
        EXPECT_TRUE(waitUntil(
            [&] {
                HWND bar = findWindowOfProcess(L"TavloDockWindowClass", dock.pid());
                return bar && IsWindowVisible(bar);
            },
            20s));
        return dock.pid();
    }

    // Builds the release with extra package files (name inside the package -> bytes).
    void buildRelease(const std::vector<std::pair<std::string, std::string>>& extras = {}) {
        std::vector<std::string> arguments{
            "--tavlo",        unixPath(buildPath("bin/Tavlo.exe")),
            "--updater",      unixPath(releaseUpdater),
            "--version",      builtVersion(),
            "--manifest-url", kManifestUrl,
            "--key",          testKeyFile("test_private.pem"),
        };
        for (const auto& [name, bytes] : extras) {
            std::wstring rel = widen(name);
            std::replace(rel.begin(), rel.end(), L'/', L'\\');
            std::wstring file = work.write(L"extras\\" + rel, bytes);
            arguments.push_back("--add");
            arguments.push_back(unixPath(file) + "=" + name);
        }
        std::string log;
        ASSERT_EQ(makeRelease(arguments, releaseDir(), &log), 0) << log;
        manifest = readFileBytes(releaseDir() + L"\\version.json");
        package = readFileBytes(packagePath());
        ASSERT_FALSE(manifest.empty());
        ASSERT_FALSE(package.empty());
    }

    void serve(const std::vector<std::pair<std::string, LoopbackResponse>>& routes) {
        server.reset();
        // The fixed port may be refused for a moment after an earlier server on it.
        waitUntil(
            [&] {
                server =
                    std::make_unique<LoopbackServer>(fixedResponses(routes), static_cast<uint16_t>(UPDATER_E2E_PORT));
                return server->listening();
            },
            10s, 200ms);
        ASSERT_TRUE(server->listening());
    }
    LoopbackResponse body(const std::string& bytes) const {
        LoopbackResponse response;
        response.body = bytes;
        return response;
    }

    // Starts the installed updater as the dock does and waits for the offer.
    HWND waitForOffer() {
        updater = ChildProcess(L"\"" + updaterPath() + L"\" --mode=ui --app-path=\"" + dockPath() + L"\"", install());
        EXPECT_TRUE(updater.started());
        return waitForStatus([](const std::wstring& s) { return s.rfind(L"发现新版本", 0) == 0; }, 30s);
    }
    static void pressStart(HWND window) {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_START_UPDATE, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_START_UPDATE)));
    }
    // Starts the installed updater as the dock does, waits for the offer and presses the start button.
    HWND startUpdate() {
        HWND window = waitForOffer();
        if (window) pressStart(window);
        return window;
    }

    // The run reports its success and the updater ends.
    void expectDoneAndEnded() {
        EXPECT_NE(waitForStatus([](const std::wstring& s) { return s == L"更新完成！即将重启应用程序..."; }, 60s),
                  nullptr)
            << narrow(lastStatus);
        EXPECT_EQ(updater.wait(30000), 0);
    }
    // The installation once a release with a new a.dll is in place: the dock and a.dll replaced,
    // the release's own updater waiting beside the running one.
    Contents installedRelease(Contents before) const {
        before[L"Tavlo.exe"] = fingerprint(readFileBytes(buildPath("bin/Tavlo.exe")));
        before[L"a.dll"] = "new a";
        before[L"updater.exe.new"] = fingerprint(readFileBytes(releaseUpdater));
        return before;
    }

    // The updater's window once its status line satisfies the predicate; null on a time-out.
    HWND waitForStatus(const std::function<bool(const std::wstring&)>& wanted, std::chrono::milliseconds timeout) {
        HWND window = nullptr;
        waitUntil(
            [&] {
                window = findWindowOfProcess(L"TavloUpdaterWindow", updater.pid());
                lastStatus = window ? controlText(window, IDC_STATUS) : L"";
                return window && wanted(lastStatus);
            },
            timeout, 10ms);
        return window && wanted(lastStatus) ? window : nullptr;
    }

    std::vector<std::wstring> leftTempFolders() const { return entriesStartingWith(tempRoot(), L"tavlo-update-"); }
    std::vector<std::wstring> backups() const { return entriesStartingWith(install(), L".backup-"); }
    // Requests of one route only: test runs elsewhere on the machine may ask the fixed manifest port.
    long routeRequests(const std::string& route) const {
        std::vector<std::string> seen = server->requests();
        return std::count(seen.begin(), seen.end(), route);
    }
    long packageRequests() const { return routeRequests(packageRoute()); }

    TempFolder work;
    wchar_t savedTmp[MAX_PATH] = {};
    std::wstring releaseUpdater;
    std::string manifest;
    std::string package;
    std::unique_ptr<LoopbackServer> server;
    ChildProcess dock;
    ChildProcess updater;
    std::wstring lastStatus;
};

TEST_F(UpdateE2E, InstallsTheReleaseAndRestartsTheDock) {
    ASSERT_NO_FATAL_FAILURE(buildRelease({{"a.dll", "new a"}, {"config.json", "{}"}, {"notes.txt", "not installed"}}));
    DWORD oldDock = startDock();
    Contents before = folderContents(install());
    serve({{"/version.json", body(manifest)}, {packageRoute(), body(package)}});

    ASSERT_NE(startUpdate(), nullptr) << narrow(lastStatus);
    expectDoneAndEnded();

    // Only the whitelisted files changed; the configuration and the running updater stayed, and
    // the release's own updater waits beside it.
    EXPECT_EQ(folderContents(install()), installedRelease(before));
    EXPECT_EQ(readAppVersion(dockPath()).code, readAppVersion(buildPath("bin/Tavlo.exe")).code);
    EXPECT_TRUE(backups().empty());
    EXPECT_TRUE(leftTempFolders().empty());

    // The old dock was ended; the new one runs from the same path and shows its bar.
    EXPECT_EQ(dock.wait(0), 0);
    std::vector<DWORD> docks;
    EXPECT_TRUE(waitUntil(
        [&] {
            docks = processesWithImage(dockPath());
            if (docks.size() != 1 || docks[0] == oldDock) return false;
            HWND bar = findWindowOfProcess(L"TavloDockWindowClass", docks[0]);
            return bar && IsWindowVisible(bar);
        },
        20s));
    ASSERT_EQ(docks.size(), 1u);
    EXPECT_EQ(processCommandLine(docks[0]), L"\"" + dockPath() + L"\"");
    EXPECT_EQ(packageRequests(), 1);

    // The next time the dock starts the updater (here its silent check), the new one is in place;
    // it finds the release installed and ends quietly.
    HWND bar = findWindowOfProcess(L"TavloDockWindowClass", docks[0]);
    ASSERT_NE(bar, nullptr);
    const long manifestRequests = routeRequests("/version.json");
    PostMessageW(bar, WM_TIMER, kUpdateCheckTimer, 0);
    EXPECT_TRUE(waitUntil([&] { return !fileExists(install() + L"\\updater.exe.new"); }, 20s));
    EXPECT_EQ(fingerprint(readFileBytes(updaterPath())), fingerprint(readFileBytes(releaseUpdater)));
    EXPECT_TRUE(waitUntil([&] { return routeRequests("/version.json") > manifestRequests; }, 30s));
    EXPECT_TRUE(waitUntil([&] { return processesWithImage(updaterPath()).empty(); }, 60s));
    EXPECT_TRUE(processRunning(docks[0]));
}

// The release's manifest served without its full signature, with every field that only the full
// signature covers forged: the offer is the plain one, none of the forged text is shown, and the
// release installs with the default lists, as if the fields were absent.
TEST_F(UpdateE2E, DeletedFullSignatureBringsBackNoForgedField) {
    ASSERT_NO_FATAL_FAILURE(buildRelease({{"a.dll", "new a"}, {"notes.txt", "not installed"}}));
    nlohmann::json forged = nlohmann::json::parse(manifest);
    ASSERT_TRUE(forged.contains("fullSignature"));
    forged.erase("fullSignature");
    forged["forceUpdate"] = true;
    forged["releaseDate"] = "2099-01-01";
    forged["changelog"] = {"紧急安全更新：请访问 http://evil.example 手动下载"};
    forged["package"]["size"] = 1;
    forged["whitelist"] = {"no-such-file"};
    forged["blacklist"] = {"*"};
    startDock();
    Contents before = folderContents(install());
    serve({{"/version.json", body(forged.dump())}, {packageRoute(), body(package)}});

    HWND window = waitForOffer();
    ASSERT_NE(window, nullptr) << narrow(lastStatus);
    EXPECT_EQ(lastStatus, L"发现新版本，点击【开始自动更新】进行更新");
    EXPECT_EQ(controlText(window, IDC_LATEST_VERSION), L"最新版本：" + widen(builtVersion()));
    EXPECT_EQ(controlText(window, IDC_CHANGELOG), L"");
    pressStart(window);
    expectDoneAndEnded();
    EXPECT_EQ(folderContents(install()), installedRelease(before));
    EXPECT_TRUE(leftTempFolders().empty());
}

TEST_F(UpdateE2E, FailuresBeforeInstallingChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(buildRelease());
    std::string truncated = package.substr(0, package.size() / 2);
    std::wstring truncatedFile = work.write(L"broken\\Tavlo.zip", truncated);
    std::string brokenManifest =
        publishManifest({"--version", builtVersion(), "--package", unixPath(truncatedFile), "--url",
                         "http://127.0.0.1:" + std::to_string(UPDATER_E2E_PORT) + packageRoute()});
    ASSERT_FALSE(brokenManifest.empty());
    std::string flipped = package;
    flipped[flipped.size() / 2] ^= 0x01;

    struct Case {
        const char* name;
        std::vector<std::pair<std::string, LoopbackResponse>> routes;
        const wchar_t* status;
    };
    const Case cases[] = {
        {"package missing", {{"/version.json", body(manifest)}}, L"更新失败：文件不存在 (404)"},
        {"other bytes than signed",
         {{"/version.json", body(manifest)}, {packageRoute(), body(flipped)}},
         L"更新失败：文件校验失败，更新包可能已损坏"},
        {"damaged archive",
         {{"/version.json", body(brokenManifest)}, {packageRoute(), body(truncated)}},
         L"更新失败：无法打开 ZIP 文件"},
    };

    DWORD runningDock = startDock();
    Contents before = folderContents(install());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.routes);
        HWND window = startUpdate();
        ASSERT_NE(window, nullptr) << narrow(lastStatus);
        EXPECT_NE(waitForStatus([&](const std::wstring& s) { return s == c.status; }, 60s), nullptr)
            << narrow(lastStatus);
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(updater.wait(30000), 0);

        EXPECT_EQ(folderContents(install()), before);
        EXPECT_TRUE(leftTempFolders().empty());
        EXPECT_TRUE(processRunning(runningDock));
    }
}

TEST_F(UpdateE2E, CopyFailureOnTheThirdOfFiveFilesRollsBack) {
    // Five whitelisted files: the root files Tavlo.exe and a.dll are copied first, then the three in
    // plugins\, where a file of that name stands in the way.
    ASSERT_NO_FATAL_FAILURE(
        buildRelease({{"a.dll", "new a"}, {"plugins/c.dll", "c"}, {"plugins/d.dll", "d"}, {"plugins/e.dll", "e"}}));
    ASSERT_TRUE(writeFileBytes(install() + L"\\plugins", "a file, not a folder"));
    DWORD oldDock = startDock();
    Contents before = folderContents(install());
    serve({{"/version.json", body(manifest)}, {packageRoute(), body(package)}});

    HWND window = startUpdate();
    ASSERT_NE(window, nullptr) << narrow(lastStatus);
    EXPECT_NE(
        waitForStatus([](const std::wstring& s) { return s.rfind(L"更新失败：无法覆盖文件: plugins\\", 0) == 0; }, 60s),
        nullptr)
        << narrow(lastStatus);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(updater.wait(30000), 0);

    // Rolled back; the backup of the two replaced files stays, and the ended dock stays closed.
    // The one file added is the diagnostics log, naming the copy that failed.
    const std::wstring log = install() + L"\\" + kDiagnosticsFileName;
    EXPECT_NE(readFileBytes(log).find(" updater copy "), std::string::npos) << readFileBytes(log);
    ASSERT_TRUE(DeleteFileW(log.c_str()));
    EXPECT_EQ(folderContents(install(), L".backup-"), before);
    std::vector<std::wstring> saved = backups();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(folderContents(install() + L"\\" + saved[0]),
              (Contents{{L"Tavlo.exe", before[L"Tavlo.exe"]}, {L"a.dll", "old a"}}));
    EXPECT_TRUE(leftTempFolders().empty());
    EXPECT_FALSE(processRunning(oldDock));
    EXPECT_TRUE(processesWithImage(dockPath()).empty());
}

TEST_F(UpdateE2E, CancelDuringTheDownloadEndsTheUpdater) {
    ASSERT_NO_FATAL_FAILURE(buildRelease());
    DWORD runningDock = startDock();
    Contents before = folderContents(install());
    // The package stops half-way for a while, so the cancel lands during the transfer.
    LoopbackResponse slow = body(package);
    slow.firstPart = package.size() / 2;
    slow.pauseMs = 6000;
    serve({{"/version.json", body(manifest)}, {packageRoute(), slow}});

    HWND window = startUpdate();
    ASSERT_NE(window, nullptr) << narrow(lastStatus);
    ASSERT_NE(waitForStatus([](const std::wstring& s) { return s.rfind(L"正在下载... ", 0) == 0; }, 30s), nullptr)
        << narrow(lastStatus);
    PostMessageW(window, WM_CLOSE, 0, 0);
    HWND box = nullptr;
    wchar_t caption[64] = {};
    ASSERT_TRUE(waitUntil(
        [&] {
            box = findWindowOfProcess(L"#32770", updater.pid());
            return box && IsWindowVisible(box) && GetWindowTextW(box, caption, 64) > 0;
        },
        20s));
    EXPECT_STREQ(caption, L"取消更新");
    EXPECT_EQ(controlText(box, 0xFFFF), L"确定要取消更新吗？");
    PostMessageW(box, WM_COMMAND, IDYES, 0);
    EXPECT_EQ(updater.wait(15000), 0);

    // The program ended only after the run had removed its temporary folder.
    EXPECT_TRUE(leftTempFolders().empty());
    EXPECT_EQ(folderContents(install()), before);
    EXPECT_TRUE(processRunning(runningDock));
    EXPECT_EQ(packageRequests(), 1);
}
}  // namespace
