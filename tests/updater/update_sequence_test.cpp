// The update run in-process: its rules, and whole runs against a loopback server, a real ZIP and an
// installation folder with a running stand-in dock, with the window's texts and percentages recorded.
// The cancel cases raise the end of the program the moment the run posts a given text, as a user's
// confirmed cancel would, and look at the installation at the moment the program would end.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/test_support.h"
#include "updater/file_hash.h"
#include "updater/file_installer.h"
#include "updater/loopback_server.h"
#include "updater/update_run_support.h"
#include "updater/update_sequence.h"
#include "updater/update_sequence_rules.h"
#include "updater/updater_process.h"
#include "updater/updater_test_support.h"
#include "updater/updater_window.h"

namespace {
using namespace std::chrono_literals;
using Contents = std::map<std::wstring, std::string>;

TEST(UpdateRules, WhitelistDefaultAndBlacklistRule) {
    using List = std::vector<std::wstring>;
    EXPECT_EQ(effectiveWhitelist({}), (List{L"*.exe", L"*.dll"}));
    EXPECT_EQ(effectiveWhitelist({L"*"}), (List{L"*"}));

    const std::pair<List, List> blacklists[] = {
        {{}, {L"updater.exe"}},
        {{L"*.json"}, {L"*.json", L"updater.exe"}},
        {{L"updater.exe"}, {L"updater.exe"}},
        {{L"*.json", L"Updater.exe"}, {L"*.json", L"Updater.exe"}},
        {{L"UPDATER.EXE"}, {L"UPDATER.EXE", L"updater.exe"}},
        {{L" updater.exe"}, {L" updater.exe", L"updater.exe"}},
    };
    for (const auto& [given, expected] : blacklists) EXPECT_EQ(effectiveBlacklist(given), expected);
}

TEST(UpdateRules, FiltersOfARun) {
    struct Case {
        std::vector<std::wstring> whitelist, blacklist;
        std::wstring rel;
        bool installed;
    };
    const Case cases[] = {
        {{}, {}, L"Tavlo.exe", true},
        {{}, {}, L"plugins\\x.dll", true},
        {{}, {}, L"resources\\icon.png", false},
        {{}, {}, L"config.json", false},
        {{}, {}, L"updater.exe", false},
        {{}, {}, L"UPDATER.EXE", false},
        {{L"*"}, {}, L"config.json", true},
        {{L"*"}, {}, L"Updater.exe", false},
        {{L"*"}, {L"*.json"}, L"config.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.rel));
        FileInstaller installer;
        installer.setWhitelist(effectiveWhitelist(c.whitelist));
        installer.setBlacklist(effectiveBlacklist(c.blacklist));
        EXPECT_EQ(installer.isAllowed(c.rel) && !installer.isBlocked(c.rel), c.installed);
    }
}

TEST(UpdateRules, TemporaryFolder) {
    EXPECT_EQ(updateTempDir(L"C:\\Temp\\", L"0123abcd"), L"C:\\Temp\\tavlo-update-0123abcd");
    // Only an absolute folder will do: a relative one would be the current folder.
    for (const wchar_t* path : {L"C:\\Temp\\", L"d:\\", L"\\\\server\\share\\tmp\\"})
        EXPECT_TRUE(isAbsoluteFolder(path)) << narrow(path);
    for (const wchar_t* path : {L"", L"Temp\\", L".\\", L"C:Temp\\", L"\\Temp\\", L"\\\\\\x", L"1:\\"})
        EXPECT_FALSE(isAbsoluteFolder(path)) << narrow(path);
}

TEST(UpdateRules, DownloadReporter) {
    const uint64_t mib = 1048576;
    struct Case {
        uint64_t received, total;
        int percent;
        const wchar_t* text;
    };
    const Case cases[] = {
        {5 * mib / 2, 5 * mib, 25, L"正在下载... 2.5/5.0 MB"},
        {0, 5 * mib, 0, L"正在下载... 0.0/5.0 MB"},
        {5 * mib, 5 * mib, 50, L"正在下载... 5.0/5.0 MB"},
        {mib / 10, 3 * mib, 1, L"正在下载... 0.1/3.0 MB"},
        {1536, 0, 0, L"正在下载... 1 KB"},
        {1023, 0, 0, L"正在下载... 0 KB"},
        {20 * mib + 5, 0, 0, L"正在下载... 20480 KB"},
        {7ull << 32, 8ull << 32, 43, L"正在下载... 28672.0/32768.0 MB"},
        {3 * mib, mib, 50, L"正在下载... 3.0/1.0 MB"},  // more than announced: the bar stops at 50
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        EXPECT_EQ(downloadPercent(c.received, c.total), c.percent);
        EXPECT_EQ(downloadText(c.received, c.total), c.text);
    }
}

TEST(UpdateRules, StepPercentages) {
    struct Case {
        int base, span, current, total, percent;
    };
    const Case cases[] = {
        {55, 15, 0, 3, 55},  {55, 15, 1, 3, 60}, {55, 15, 3, 3, 70}, {55, 15, 0, 0, 55},
        {55, 15, 2, -1, 55}, {70, 10, 1, 3, 73}, {70, 10, 3, 3, 80}, {70, 10, 5, 0, 70},
        {80, 15, 2, 3, 90},  {80, 15, 1, 7, 82}, {80, 15, 7, 7, 95}, {80, 15, 1, 0, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.base) + " " + std::to_string(c.current) + "/" + std::to_string(c.total));
        EXPECT_EQ(stepPercent(c.base, c.span, c.current, c.total), c.percent);
    }
}

TEST(UpdateRules, ReportThrottle) {
    struct Step {
        uint64_t now;
        bool last, due;
    };
    const Step steps[] = {
        {1000, false, true}, {1100, false, false}, {1249, false, false}, {1250, false, true},
        {1300, true, true},  {1301, false, false}, {1551, false, true},  {1552, true, true},
    };
    ReportThrottle throttle(250);
    for (const auto& step : steps) EXPECT_EQ(throttle.due(step.now, step.last), step.due) << step.now;
}

// Every read reaches the reporter; the window hears of the first, then at most one per interval,
// and always of the last byte.
TEST(UpdateRules, DownloadReporterReportsAFewTimesASecond) {
    UpdaterWindow window;
    ASSERT_TRUE(window.create(GetModuleHandleW(nullptr), UpdaterMode::Ui));
    std::vector<int> percents;
    window.watcher = [&](const UpdaterEvent& event) {
        if (event.kind == UpdaterEvent::Kind::Progress) percents.push_back(event.percent);
    };
    cancelRequested = false;
    updaterWindow = &window;
    const uint64_t total = 1000 * 8192;
    HttpProgress slow = downloadReporter(60000);
    for (uint64_t read = 1; read <= 1000; ++read) EXPECT_TRUE(slow(read * 8192, total));
    EXPECT_EQ(percents, (std::vector<int>{0, 50}));

    percents.clear();
    HttpProgress every = downloadReporter(0);
    for (uint64_t read = 1; read <= 1000; ++read) every(read * 8192, total);
    EXPECT_EQ(percents.size(), 1000u);

    // Once the program is ending the transfer is told to stop, and the window hears nothing more.
    percents.clear();
    cancelRequested = true;
    EXPECT_FALSE(downloadReporter(0)(1, total));
    EXPECT_TRUE(percents.empty());
    cancelRequested = false;
    updaterWindow = nullptr;
}

TEST(UpdateRules, ImagePathsCompare) {
    EXPECT_TRUE(sameImagePath(L"C:\\Apps\\Tavlo\\Tavlo.exe", L"c:/apps/TAVLO/tavlo.EXE"));
    EXPECT_FALSE(sameImagePath(L"C:\\Apps\\Tavlo\\Tavlo.exe", L"C:\\Apps\\Tavlo\\Tavlo.exe.old"));
    EXPECT_FALSE(sameImagePath(L"C:\\Apps\\Tavlo\\Tavlo.exe", L"D:\\Apps\\Tavlo\\Tavlo.exe"));
}

// --- Whole runs ---------------------------------------------------------------------------------

struct Event {
    int percent;
    std::wstring text;
};

// What the status line and the bar were told, in order; optionally ends the program (as the
// interface thread does after a confirmed cancel) when the run first posts a status text.
struct Recorder {
    std::vector<Event> events;
    int percent = 0;
    std::wstring cancelAt;  // a status text prefix
    std::atomic<bool> cancelRaised{false};
    bool cancelled = false;
    // The installation and the temporary folder at the moment the program would have ended.
    Contents installAtEnd;
    std::vector<std::wstring> tempDuring;  // when the cancel came
    std::vector<std::wstring> tempAtEnd;
    size_t docksAtEnd = 0;
    std::function<void()> atCancel;  // on the run's thread
    std::function<void()> atEnd;
};
Recorder* recorder = nullptr;

LRESULT CALLBACK recordStatus(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_SETTEXT && recorder)
        recorder->events.push_back({recorder->percent, reinterpret_cast<const wchar_t*>(lp)});
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// On the run's thread, as it posts: the cancel comes exactly then, whatever the window does.
void watchNews(const UpdaterEvent& event) {
    if (!recorder || recorder->cancelAt.empty() || recorder->cancelRaised) return;
    const bool status = event.kind == UpdaterEvent::Kind::State || event.kind == UpdaterEvent::Kind::Progress;
    if (!status || event.text.rfind(recorder->cancelAt, 0) != 0) return;
    if (recorder->atCancel) recorder->atCancel();
    raiseCancel();
    recorder->cancelRaised = true;
}

LRESULT CALLBACK recordBar(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == PBM_SETPOS && recorder) recorder->percent = static_cast<int>(wp);
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// "tavlo-update-" and 32 lower-case hex digits.
bool isRandomTempName(const std::wstring& name) {
    const std::wstring prefix = L"tavlo-update-";
    if (name.size() != prefix.size() + 32 || name.compare(0, prefix.size(), prefix) != 0) return false;
    return name.find_first_not_of(L"0123456789abcdef", prefix.size()) == std::wstring::npos;
}

// Index of the first event at or after from whose text starts with prefix (and has the percent,
// when given); -1 when there is none.
int findEvent(const std::vector<Event>& events, size_t from, const std::wstring& prefix, int percent = -1) {
    for (size_t i = from; i < events.size(); ++i) {
        if (events[i].text.rfind(prefix, 0) == 0 && (percent < 0 || events[i].percent == percent))
            return static_cast<int>(i);
    }
    return -1;
}

class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        cancelRequested = false;
        ASSERT_TRUE(window.create(GetModuleHandleW(nullptr), UpdaterMode::Ui));
        SetWindowSubclass(window.statusLabel, &recordStatus, 1, 0);
        SetWindowSubclass(window.progressBar, &recordBar, 1, 0);
        recorder = &record;
        window.watcher = &watchNews;
        updaterWindow = &window;

        // A private temporary folder, so what a run leaves there is its own.
        ASSERT_TRUE(createFolders(tempRoot()));
        GetEnvironmentVariableW(L"TMP", savedTmp, MAX_PATH);
        SetEnvironmentVariableW(L"TMP", tempRoot().c_str());

        ASSERT_TRUE(createFolders(install()));
        std::string oldDock = readFileBytes(fakeDockPath(L"dock_1_2_3_4"));
        std::string newDock = readFileBytes(fakeDockPath(L"dock_1_3_0_0"));
        ASSERT_FALSE(oldDock.empty());
        ASSERT_NE(oldDock, newDock);
        oldDockPrint = fingerprint(oldDock);
        newDockPrint = fingerprint(newDock);
        installed = {
            {L"Tavlo.exe", oldDock},         {L"a.dll", "old a"},         {L"config.json", "{\"mine\": true}"},
            {L"updater.exe", "running one"}, {L"notes.txt", "old notes"},
        };
        for (auto& [rel, bytes] : installed) {
            ASSERT_TRUE(writeFileBytes(install() + L"\\" + rel, bytes));
            bytes = fingerprint(bytes);
        }
        package = {
            {L"Tavlo.exe", newDock},          {L"a.dll", "new a"},         {L"plugins\\b.dll", "new b"},
            {L"config.json", "{\"new\": 1}"}, {L"updater.exe", "new one"}, {L"notes.txt", "new notes"},
        };
        appPath = dockPath();
        appDir = install() + L"\\";
    }

    void TearDown() override {
        endProcessesWithImage(dockPath());
        updaterWindow = nullptr;
        recorder = nullptr;
        window.destroy();
        SetEnvironmentVariableW(L"TMP", savedTmp[0] ? savedTmp : nullptr);
        cancelRequested = false;
    }

    std::wstring install() const { return work.path(L"install"); }
    std::wstring tempRoot() const { return work.path(L"tmp"); }
    std::wstring dockPath() const { return install() + L"\\Tavlo.exe"; }

    // The installation after a successful update.
    Contents updatedInstall() const {
        Contents expected = installed;
        expected[L"Tavlo.exe"] = newDockPrint;
        expected[L"a.dll"] = "new a";
        expected[L"plugins\\"] = "";
        expected[L"plugins\\b.dll"] = "new b";
        // The running updater stays; the package's own waits beside it for the dock.
        expected[L"updater.exe.new"] = "new one";
        return expected;
    }

    void startDock() {
        std::string errors;
        dock = startStandIn(L"\"" + dockPath() + L"\"", install(), errors);
        ASSERT_TRUE(dock.started()) << "the stand-in dock did not start, system errors " << errors;
    }

    // Packs the package, serves it and returns a manifest for it.
    UpdateManifest servePackage(LoopbackResponse response = {}) {
        for (const auto& [rel, bytes] : package) work.write(L"stage\\" + rel, bytes);
        std::wstring zip = work.path(L"package.zip");
        EXPECT_TRUE(zipFolder(work.path(L"stage"), zip));
        UpdateManifest manifest;
        EXPECT_TRUE(fileSha256(zip, manifest.sha256));
        response.body = readFileBytes(zip);
        server = std::make_unique<LoopbackServer>(fixedResponses({{"/Tavlo-9.9.9.zip", response}}));
        EXPECT_TRUE(server->listening());
        manifest.version = L"9.9.9";
        manifest.versionCode = 90909;
        manifest.downloadUrl = server->url("/Tavlo-9.9.9.zip");
        return manifest;
    }

    // Runs the sequence on a worker while this thread serves the window, as the interface thread does.
    void run(const UpdateManifest& manifest) {
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            runUpdateSequence(manifest, settings);
            finished = true;
        });
        DWORD start = GetTickCount();
        while (!finished && GetTickCount() - start < 120000) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            pumpMessages();
            if (record.cancelRaised && !record.cancelled) {
                // The user's answer came; the program ends as soon as it may.
                endWorkersAndWait(nullptr);
                record.cancelled = true;
                if (record.atEnd) record.atEnd();
            }
        }
        worker.join();
        // The close request of a finished run arrives after the worker's end.
        pumpMessages();
    }

    void pumpMessages() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                windowClosed = true;
            } else {
                DispatchMessageW(&msg);
            }
        }
    }

    // Records the installation when the program would end.
    void cancelWhenStatusShows(const std::wstring& prefix) {
        record.cancelAt = prefix;
        record.atCancel = [this] { record.tempDuring = entriesStartingWith(tempRoot(), L"tavlo-update-"); };
        record.atEnd = [this] {
            record.installAtEnd = folderContents(install());
            record.tempAtEnd = entriesStartingWith(tempRoot(), L"tavlo-update-");
            record.docksAtEnd = processesWithImage(dockPath()).size();
        };
    }

    std::vector<std::wstring> leftTempFolders() const { return entriesStartingWith(tempRoot(), L"tavlo-update-"); }
    std::vector<std::wstring> backups() const { return entriesStartingWith(install(), L".backup-"); }

    TempFolder work;
    UpdaterWindow window;
    // The product's limits, with its waits shortened.
    UpdateSettings settings = [] {
        UpdateSettings quick;
        quick.pauseMs = 0;
        quick.dockSettleMs = 0;
        quick.sharingPauseMs = 20;
        quick.donePauseMs = 0;
        return quick;
    }();
    Recorder record;
    wchar_t savedTmp[MAX_PATH] = {};
    Contents installed;  // by fingerprint
    Contents package;    // by bytes
    std::string oldDockPrint, newDockPrint;
    ChildProcess dock;
    std::unique_ptr<LoopbackServer> server;
    bool windowClosed = false;
};

TEST_F(UpdateRunTest, UpdatesEndsAndRestartsTheDock) {
    startDock();
    UpdateManifest manifest = servePackage();
    run(manifest);

    EXPECT_EQ(window.state, UpdaterState::Done);
    EXPECT_TRUE(windowClosed);
    EXPECT_EQ(folderContents(install()), updatedInstall());
    EXPECT_TRUE(backups().empty());
    EXPECT_TRUE(leftTempFolders().empty());

    // The old dock was ended; the new one runs with its quoted path as the whole command line.
    EXPECT_EQ(dock.wait(0), 0);
    std::vector<DWORD> docks = processesWithImage(dockPath());
    ASSERT_EQ(docks.size(), 1u);
    EXPECT_NE(docks[0], dock.pid());
    EXPECT_EQ(processCommandLine(docks[0]), L"\"" + dockPath() + L"\"");

    const auto& events = record.events;
    int at = findEvent(events, 0, L"正在下载更新包...");
    ASSERT_GE(at, 0);
    int firstDownload = findEvent(events, at, L"正在下载... ");
    ASSERT_GT(firstDownload, at);
    int verify = findEvent(events, firstDownload, L"正在校验文件完整性...", 50);
    ASSERT_GT(verify, firstDownload);
    for (int i = firstDownload; i < verify; ++i) {
        EXPECT_TRUE(events[i].text.rfind(L"正在下载... ", 0) == 0) << narrow(events[i].text);
        EXPECT_LE(events[i].percent, 50);
        EXPECT_TRUE(events[i].text.size() > 3 && events[i].text.substr(events[i].text.size() - 3) == L" MB");
    }
    EXPECT_EQ(events[verify - 1].percent, 50);
    const std::pair<const wchar_t*, int> steps[] = {
        {L"文件校验完成", 55},
        {L"正在解压更新包...", 55},
        {L"正在解压: ", -1},
        {L"正在解压: 解压完成", 70},
        {L"正在关闭主程序...", 68},
        {L"正在备份现有文件...", 68},
        {L"正在备份: ", -1},
        {L"正在安装更新...", 80},
        {L"正在安装: ", -1},
        {L"正在清理临时文件...", 95},
        {L"更新完成！即将重启应用程序...", 100},
    };
    for (const auto& [prefix, percent] : steps) {
        int next = findEvent(events, at + 1, prefix, percent);
        ASSERT_GT(next, at) << narrow(prefix) << " after " << narrow(events[at].text);
        at = next;
    }
    for (const auto& event : events) {
        if (event.text.rfind(L"正在备份: ", 0) == 0) {
            EXPECT_TRUE(event.percent >= 70 && event.percent <= 80) << event.percent;
        }
        if (event.text.rfind(L"正在安装: ", 0) == 0) {
            EXPECT_TRUE(event.percent >= 80 && event.percent <= 95) << event.percent;
            // Filtered files are never installed, so never named.
            EXPECT_EQ(event.text.find(L"config.json"), std::wstring::npos);
            EXPECT_EQ(event.text.find(L"updater.exe"), std::wstring::npos);
        }
    }
}

TEST_F(UpdateRunTest, CancelDuringTheDownloadStopsWithUserCancel) {
    startDock();
    LoopbackResponse slow;
    slow.firstPart = 16 * 1024;
    slow.pauseMs = 1500;
    UpdateManifest manifest = servePackage(slow);
    cancelWhenStatusShows(L"正在下载... ");
    run(manifest);

    EXPECT_TRUE(record.cancelled);
    EXPECT_EQ(window.state, UpdaterState::Failed);
    EXPECT_EQ(window.errorText, L"用户取消");
    // The run's own folder (a name nobody can guess) was there, and is gone before the program ends.
    ASSERT_EQ(record.tempDuring.size(), 1u);
    EXPECT_TRUE(isRandomTempName(record.tempDuring[0])) << narrow(record.tempDuring[0]);
    EXPECT_TRUE(record.tempAtEnd.empty());
    // The later attempts stop before they reach the server.
    EXPECT_EQ(server->requestCount(), 1u);
    EXPECT_EQ(folderContents(install()), installed);
    EXPECT_TRUE(leftTempFolders().empty());
    EXPECT_TRUE(dock.running());
}

TEST_F(UpdateRunTest, CancelDuringTheExtractionRemovesTheTemporaryFolder) {
    startDock();
    // Enough entries that the extraction is still running when the cancel arrives.
    for (int i = 0; i < 200; ++i) {
        package.emplace(L"resources\\many\\" + std::to_wstring(i) + L".dat", "small");
    }
    UpdateManifest manifest = servePackage();
    cancelWhenStatusShows(L"正在解压: ");
    run(manifest);

    ASSERT_TRUE(record.cancelled);
    EXPECT_EQ(record.tempDuring.size(), 1u);
    EXPECT_TRUE(record.tempAtEnd.empty());
    EXPECT_EQ(window.errorText, L"用户取消");
    EXPECT_EQ(folderContents(install()), installed);
    EXPECT_TRUE(dock.running());
}

TEST_F(UpdateRunTest, NoTemporaryFolderMeansNoRun) {
    startDock();
    UpdateManifest manifest = servePackage();
    // A folder that is not there, and a path too long to be one: never the current folder instead.
    TempFolder current;
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(current.root().c_str());
    std::wstring tooLong = L"C:\\";
    tooLong.append(300, L'x');
    for (const std::wstring& temp : {tempRoot() + L"\\missing", tooLong}) {
        SCOPED_TRACE(narrow(temp.substr(0, 40)));
        SetEnvironmentVariableW(L"TMP", temp.c_str());
        run(manifest);
        EXPECT_EQ(window.errorText, L"无法创建临时目录");
        EXPECT_EQ(server->requestCount(), 0u);
        EXPECT_TRUE(entriesStartingWith(current.root(), L"tavlo-update-").empty());
    }
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(folderContents(install()), installed);
    EXPECT_TRUE(dock.running());
}

TEST_F(UpdateRunTest, CancelDuringTheBackupStopsBeforeInstalling) {
    startDock();
    UpdateManifest manifest = servePackage();
    cancelWhenStatusShows(L"正在备份: ");
    run(manifest);

    ASSERT_TRUE(record.cancelled);
    // The program could end only after the run had stopped, with nothing installed.
    EXPECT_EQ(folderContents(install(), L".backup-"), installed);
    EXPECT_TRUE(record.tempAtEnd.empty());
    EXPECT_EQ(record.docksAtEnd, 0u);
    EXPECT_EQ(window.state, UpdaterState::Failed);
    EXPECT_EQ(window.errorText, L"用户取消");
    // The backup made stays, as after any failure past it; the dock stays closed.
    EXPECT_EQ(backups().size(), 1u);
    EXPECT_FALSE(dock.running());
    EXPECT_TRUE(processesWithImage(dockPath()).empty());
}

TEST_F(UpdateRunTest, CancelDuringTheInstallFinishesItAndRestartsTheDock) {
    // No dock running: closing it does nothing and the run goes on.
    UpdateManifest manifest = servePackage();
    cancelWhenStatusShows(L"正在安装: ");
    run(manifest);

    ASSERT_TRUE(record.cancelled);
    // Installed, cleaned up and the dock started again before the program could end.
    EXPECT_EQ(record.installAtEnd, updatedInstall());
    EXPECT_TRUE(record.tempAtEnd.empty());
    EXPECT_EQ(record.docksAtEnd, 1u);
    EXPECT_EQ(window.state, UpdaterState::Done);
    EXPECT_TRUE(backups().empty());
    EXPECT_EQ(processesWithImage(dockPath()).size(), 1u);
}

// Whatever the manifest's whitelist admits, the user's data and the running updater stay.
TEST_F(UpdateRunTest, ProtectedFilesHoldAgainstAWhitelistOfEverything) {
    startDock();
    for (const wchar_t* rel : {L"resources\\icons\\apps\\mine.png", L"resources\\icons\\groups\\team.png"}) {
        const std::wstring path = install() + L"\\" + rel;
        ASSERT_TRUE(createFolders(path.substr(0, path.find_last_of(L'\\'))));
        ASSERT_TRUE(writeFileBytes(path, "the user's icon"));
        installed[rel] = "the user's icon";
        package[rel] = "the release's icon";
    }
    installed[L"resources\\"] = installed[L"resources\\icons\\"] = "";
    installed[L"resources\\icons\\apps\\"] = installed[L"resources\\icons\\groups\\"] = "";
    package[L"updater.exe.new"] = "smuggled";
    UpdateManifest manifest = servePackage();
    manifest.whitelist = {L"*"};
    run(manifest);

    EXPECT_EQ(window.state, UpdaterState::Done) << narrow(window.errorText);
    Contents expected = updatedInstall();
    expected[L"notes.txt"] = "new notes";  // admitted by "*", and nobody's data
    EXPECT_EQ(folderContents(install()), expected);
}

TEST_F(UpdateRunTest, UpdaterIsStagedOnlyWhenItChanged) {
    // The same updater as the running one: nothing is staged.
    ASSERT_TRUE(writeFileBytes(install() + L"\\updater.exe", "new one"));
    installed[L"updater.exe"] = "new one";
    UpdateManifest manifest = servePackage();
    run(manifest);
    EXPECT_EQ(window.state, UpdaterState::Done) << narrow(window.errorText);
    EXPECT_FALSE(fileExists(install() + L"\\updater.exe.new"));
    EXPECT_EQ(readFileBytes(install() + L"\\updater.exe"), "new one");
}

TEST_F(UpdateRunTest, UpdaterThatCannotBeStagedRollsBack) {
    startDock();
    // A folder where the staged updater would go.
    ASSERT_TRUE(createFolders(install() + L"\\updater.exe.new"));
    installed[L"updater.exe.new\\"] = "";
    UpdateManifest manifest = servePackage();
    run(manifest);

    EXPECT_EQ(window.state, UpdaterState::Failed);
    EXPECT_EQ(window.errorText, L"无法覆盖文件: updater.exe");
    // Rolled back; only the file the release added (it had no earlier version) stays.
    Contents expected = installed;
    expected[L"plugins\\"] = "";
    expected[L"plugins\\b.dll"] = "new b";
    EXPECT_EQ(folderContents(install(), L".backup-"), expected);
    EXPECT_TRUE(leftTempFolders().empty());
}

TEST_F(UpdateRunTest, FailedInstallRollsBack) {
    startDock();
    // A file where the package needs a folder: plugins\b.dll cannot be written, after the root files.
    installed[L"plugins"] = "not a folder";
    ASSERT_TRUE(writeFileBytes(install() + L"\\plugins", "not a folder"));
    UpdateManifest manifest = servePackage();
    run(manifest);

    EXPECT_EQ(window.state, UpdaterState::Failed);
    EXPECT_EQ(window.errorText, L"无法覆盖文件: plugins\\b.dll");
    EXPECT_GE(findEvent(record.events, 0, L"正在回滚更改..."), findEvent(record.events, 0, L"正在安装: "));
    EXPECT_GE(findEvent(record.events, 0, L"正在安装: "), 0);
    EXPECT_EQ(folderContents(install(), L".backup-"), installed);
    ASSERT_EQ(backups().size(), 1u);
    Contents saved = folderContents(install() + L"\\" + backups()[0]);
    EXPECT_EQ(saved, (Contents{{L"Tavlo.exe", oldDockPrint}, {L"a.dll", "old a"}}));
    EXPECT_TRUE(leftTempFolders().empty());
    EXPECT_TRUE(processesWithImage(dockPath()).empty());
}

TEST_F(UpdateRunTest, FailedRestoreReportsItsOwnReason) {
    // Readable for the backup, but neither the install nor the restore can write it.
    OwnedFile held(CreateFileW((install() + L"\\a.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr));
    ASSERT_TRUE(held);
    UpdateManifest manifest = servePackage();
    run(manifest);

    EXPECT_EQ(window.state, UpdaterState::Failed);
    EXPECT_EQ(window.errorText, L"无法恢复文件: a.dll");
    EXPECT_EQ(readFileBytes(install() + L"\\a.dll"), "old a");
    EXPECT_EQ(backups().size(), 1u);
}

TEST_F(UpdateRunTest, StepFailuresLeaveTheInstallationAlone) {
    startDock();
    struct Case {
        const char* name;
        std::function<void(UpdateManifest&)> spoil;
        const wchar_t* reason;
    };
    const Case cases[] = {
        {"missing package", [](UpdateManifest& m) { m.downloadUrl += L".missing"; }, L"文件不存在 (404)"},
        {"other digest", [](UpdateManifest& m) { m.sha256[0] = m.sha256[0] == 'a' ? 'b' : 'a'; },
         L"文件校验失败，更新包可能已损坏"},
        {"no digest", [](UpdateManifest& m) { m.sha256.clear(); }, L"文件校验失败，更新包可能已损坏"},
    };
    UpdateManifest good = servePackage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateManifest manifest = good;
        c.spoil(manifest);
        run(manifest);
        EXPECT_EQ(window.state, UpdaterState::Failed);
        EXPECT_EQ(window.errorText, c.reason);
        EXPECT_EQ(folderContents(install()), installed);
        EXPECT_TRUE(leftTempFolders().empty());
        EXPECT_TRUE(dock.running());
    }

    // A package that is no archive, with the digest it really has.
    LoopbackResponse notZip;
    notZip.body = "this is not a zip archive";
    LoopbackServer other(fixedResponses({{"/p.zip", notZip}}));
    TempFolder scratch;
    UpdateManifest manifest = good;
    manifest.downloadUrl = other.url("/p.zip");
    ASSERT_TRUE(fileSha256(scratch.write(L"p.zip", notZip.body), manifest.sha256));
    run(manifest);
    EXPECT_EQ(window.errorText, L"无法打开 ZIP 文件");
    EXPECT_EQ(folderContents(install()), installed);
    EXPECT_TRUE(leftTempFolders().empty());
    EXPECT_TRUE(dock.running());
}
}  // namespace
