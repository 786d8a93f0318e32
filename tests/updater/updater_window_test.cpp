// The updater window driven in-process: texts, the start button and the close rules.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/test_support.h"
#include "updater/updater_test_support.h"
#include "updater/updater_window.h"

namespace {
using namespace std::chrono_literals;

// Every test gets a fresh window made on the test's own thread, so SendMessage calls the window
// procedure directly and its effects are there when the call returns. The quit message also lands
// in this thread's queue, where drainQuit can find it.
class UpdaterWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.create(GetModuleHandleW(nullptr), UpdaterMode::Ui));
        // The tests share one thread and so one queue: a quit message left by an earlier test
        // would otherwise count as the answer to this test's first close.
        drainQuit();
    }

    std::wstring status() const { return controlText(window.hwnd, IDC_STATUS); }
    bool startEnabled() const { return IsWindowEnabled(GetDlgItem(window.hwnd, IDC_START_UPDATE)) != FALSE; }

    // True when handling the message posted the quit message.
    static bool drainQuit() {
        MSG msg;
        bool quit = false;
        // The null window matters: WM_QUIT belongs to the thread, and a filter by window handle
        // would not return it. PeekMessageW does not wait, so the loop ends once the queue is
        // empty, and it goes on after a quit message to dispatch what remains.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
            } else {
                DispatchMessageW(&msg);
            }
        }
        return quit;
    }

    bool closeEndsLoop() {
        // While a question box is open this call does not return, so a test that expects one has
        // to start answerMessageBox first.
        SendMessageW(window.hwnd, WM_CLOSE, 0, 0);
        return drainQuit();
    }

    // Answers the next message box of this process with the given button; records its texts.
    std::thread answerMessageBox(int button) {
        // The thread writes boxCaption and boxText without a lock, so join it before reading them.
        // When no box shows up within 20 s it ends and both strings keep their old values.
        return std::thread([this, button] {
            HWND box = nullptr;
            wchar_t text[256] = {};
            waitUntil(
                [&] {
                    box = findWindowOfProcess(L"#32770", GetCurrentProcessId());
                    // The box can be found before it is ready, hence the wait for it to be visible
                    // and have a caption.
                    return box && IsWindowVisible(box) && GetWindowTextW(box, text, 256) > 0;
                },
                20s);
            if (!box) return;
            boxCaption = text;
            boxText = controlText(box, 0xFFFF);
            // A WM_COMMAND with the button's id acts like a click on it. It is posted, so this
            // thread need not wait for the box to close.
            PostMessageW(box, WM_COMMAND, button, 0);
        });
    }

    UpdaterWindow window;
    std::wstring boxCaption;
    std::wstring boxText;
};

TEST_F(UpdaterWindowTest, StatusTextOfEveryState) {
    const std::pair<UpdaterState, const wchar_t*> cases[] = {
        {UpdaterState::Checking, L"正在检查更新..."},
        {UpdaterState::UpToDate, L"当前已是最新版本"},
        {UpdaterState::UpdateAvailable, L"发现新版本，点击【开始自动更新】进行更新"},
        {UpdaterState::Downloading, L"正在下载更新..."},
        {UpdaterState::Extracting, L"正在解压更新包..."},
        {UpdaterState::Installing, L"正在安装更新..."},
        {UpdaterState::Done, L"更新完成！即将重启应用程序..."},
        {UpdaterState::RollingBack, L"正在回滚更改..."},
    };
    EXPECT_EQ(status(), L"正在检查更新...");
    for (const auto& [state, text] : cases) {
        SCOPED_TRACE(static_cast<int>(state));
        // An empty detail selects the state's own text. Failed is not in the table because its
        // text needs a reason, which setError gives below.
        window.setState(state, L"");
        EXPECT_EQ(status(), text);
        EXPECT_EQ(startEnabled(), state == UpdaterState::UpdateAvailable);
    }
    window.setError(L"无法创建文件");
    EXPECT_EQ(status(), L"更新失败：无法创建文件");
    EXPECT_FALSE(startEnabled());

    UpdateManifest forced;
    forced.forceUpdate = true;
    window.setManifest(forced);
    window.setState(UpdaterState::UpdateAvailable, L"");
    EXPECT_EQ(status(), L"发现新版本，点击【开始自动更新】进行更新 (必须更新)");
    EXPECT_TRUE(startEnabled());
    window.enableStartButton(false);
    EXPECT_FALSE(startEnabled());
}

TEST_F(UpdaterWindowTest, DetailAndProgressTexts) {
    window.setState(UpdaterState::Downloading, L"正在下载更新包...");
    EXPECT_EQ(status(), L"正在下载更新包...");
    window.setProgress(25, L"正在下载... 2.5/5.0 MB");
    EXPECT_EQ(status(), L"正在下载... 2.5/5.0 MB");
    EXPECT_EQ(SendMessageW(GetDlgItem(window.hwnd, IDC_PROGRESS), PBM_GETPOS, 0, 0), 25);
    window.setProgress(30, L"");
    EXPECT_EQ(status(), L"正在下载... 2.5/5.0 MB");
    EXPECT_EQ(SendMessageW(GetDlgItem(window.hwnd, IDC_PROGRESS), PBM_GETPOS, 0, 0), 30);
    // A failure shows its reason, not the last progress text.
    window.setError(L"下载已取消");
    EXPECT_EQ(status(), L"更新失败：下载已取消");
    // The stored detail has to go with the error, or the Extracting state below would show old
    // text instead of its own. The bar keeps its 30 through both changes.
    EXPECT_TRUE(window.detailText.empty());
    window.setState(UpdaterState::Extracting, L"");
    EXPECT_EQ(status(), L"正在解压更新包...");
    EXPECT_EQ(SendMessageW(GetDlgItem(window.hwnd, IDC_PROGRESS), PBM_GETPOS, 0, 0), 30);
}

TEST_F(UpdaterWindowTest, VersionLabelsAndChangelog) {
    EXPECT_EQ(controlText(window.hwnd, IDC_CURRENT_VERSION), L"当前版本：");
    EXPECT_EQ(controlText(window.hwnd, IDC_LATEST_VERSION), L"最新版本：");
    AppVersion installed = makeAppVersion(1, 2, 3);
    window.setCurrentVersion(installed);
    EXPECT_EQ(controlText(window.hwnd, IDC_CURRENT_VERSION), L"当前版本：1.2.3");
    // The code packs the version as major * 10000 + minor * 100 + patch: 1.2.3 gives 10000 + 200 +
    // 3.
    EXPECT_EQ(window.currentVersionCode, 10203);

    UpdateManifest m;
    m.version = L"1.3.0";
    m.releaseDate = L"2025-03-01";
    window.setManifest(m);
    EXPECT_EQ(controlText(window.hwnd, IDC_LATEST_VERSION), L"最新版本：1.3.0  (2025-03-01)");
    EXPECT_EQ(controlText(window.hwnd, IDC_CHANGELOG), L"");
    m.releaseDate.clear();
    m.changelog = {L"a", L"b"};
    window.setManifest(m);
    EXPECT_EQ(controlText(window.hwnd, IDC_LATEST_VERSION), L"最新版本：1.3.0");
    EXPECT_EQ(controlText(window.hwnd, IDC_CHANGELOG), L"\u2022 a\r\n\u2022 b\r\n");
}

// A changelog longer than a window can usefully show is cut, with a marker.
TEST(UpdaterChangelog, CutAtTheBounds) {
    const std::wstring marker = std::wstring(kChangelogCutMarker) + L"\r\n";
    auto lines = [](size_t count, size_t length) {
        return std::vector<std::wstring>(count, std::wstring(length, L'x'));
    };
    auto rendered = [](size_t count, size_t length) {
        std::wstring text;
        for (size_t i = 0; i < count; ++i) text += L"\u2022 " + std::wstring(length, L'x') + L"\r\n";
        return text;
    };
    EXPECT_EQ(changelogText(lines(kMaxChangelogLines, 10)), rendered(kMaxChangelogLines, 10));
    EXPECT_EQ(changelogText(lines(kMaxChangelogLines + 1, 10)), rendered(kMaxChangelogLines, 10) + marker);
    // Lines that fill the budget exactly are kept whole; one more character is cut.
    const size_t fill = kMaxChangelogChars / 10 - 4;
    // Each line costs its text plus four characters: bullet, space, CR and LF. With a budget of
    // 1000, fill would be 96 and ten lines of 100 would use it up.
    EXPECT_EQ(changelogText(lines(10, fill)), rendered(10, fill));
    std::vector<std::wstring> over = lines(10, fill);
    over.back() += L"y";
    EXPECT_EQ(changelogText(over), rendered(9, fill) + L"\u2022 " + std::wstring(fill, L'x') + L"\r\n" + marker);
    // One endless line keeps what fits.
    const std::wstring huge = changelogText({std::wstring(300000, L'x')});
    EXPECT_EQ(huge, rendered(1, kMaxChangelogChars - 4) + marker);
    // A cut never splits a surrogate pair.
    std::wstring pairs;
    while (pairs.size() < kMaxChangelogChars) pairs += L"\U0001F600";
    const std::wstring cut = changelogText({pairs});
    // Step back over the marker with its line end, then over the CR and LF of the shortened line;
    // cut[end - 1] is the last character kept. A high surrogate there would have lost its other
    // half.
    const size_t end = cut.size() - marker.size() - 2;
    EXPECT_FALSE(IS_HIGH_SURROGATE(cut[end - 1]));
    EXPECT_LE(cut.size(), kMaxChangelogChars + marker.size());
}

int changelogSets = 0;
// Counts the text changes of the box it is attached to and passes each message on, so the box
// still works. The count is a global because a window procedure can't capture a test's variables.
LRESULT CALLBACK countSetText(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_SETTEXT) ++changelogSets;
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// The box is filled once per changelog, not again with every state the run passes through.
TEST_F(UpdaterWindowTest, HugeChangelogIsShownCutAndOnce) {
    SetWindowSubclass(window.changelogBox, &countSetText, 1, 0);
    changelogSets = 0;
    UpdateManifest m;
    m.version = L"1.3.0";
    m.changelog.assign(3000, std::wstring(100, L'x'));
    window.setManifest(m);
    const std::wstring shown = controlText(window.hwnd, IDC_CHANGELOG);
    EXPECT_EQ(shown, changelogText(m.changelog));
    EXPECT_EQ(shown.substr(shown.size() - wcslen(kChangelogCutMarker) - 2),
              std::wstring(kChangelogCutMarker) + L"\r\n");
    for (UpdaterState state : {UpdaterState::UpdateAvailable, UpdaterState::Downloading, UpdaterState::Extracting})
        window.setState(state, L"");
    EXPECT_EQ(changelogSets, 1);
    RemoveWindowSubclass(window.changelogBox, &countSetText, 1);
}

TEST_F(UpdaterWindowTest, StartButtonRunsHandler) {
    int runs = 0;
    window.setStartUpdateHandler([&] { ++runs; });
    window.setState(UpdaterState::UpdateAvailable, L"");
    SendMessageW(window.hwnd, WM_COMMAND, MAKEWPARAM(IDC_START_UPDATE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window.hwnd, IDC_START_UPDATE)));
    EXPECT_EQ(runs, 1);
    window.setStartUpdateHandler(nullptr);
    // The bare id equals the MAKEWPARAM form above, as BN_CLICKED is 0. With the handler cleared,
    // the click must do nothing rather than call an empty function.
    SendMessageW(window.hwnd, WM_COMMAND, IDC_START_UPDATE, 0);
    EXPECT_EQ(runs, 1);
}

TEST_F(UpdaterWindowTest, CloseEndsTheLoopInQuietStates) {
    for (UpdaterState state : {UpdaterState::Checking, UpdaterState::UpToDate, UpdaterState::UpdateAvailable,
                               UpdaterState::Done, UpdaterState::Failed, UpdaterState::RollingBack}) {
        SCOPED_TRACE(static_cast<int>(state));
        window.setState(state, L"");
        EXPECT_TRUE(closeEndsLoop());
        EXPECT_TRUE(IsWindow(window.hwnd));  // destroyed only after the loop
    }
}

TEST_F(UpdaterWindowTest, ForcedOfferCannotBeClosed) {
    UpdateManifest forced;
    forced.forceUpdate = true;
    window.setManifest(forced);
    window.setState(UpdaterState::UpdateAvailable, L"");
    EXPECT_FALSE(closeEndsLoop());
    // Once it fails, the window closes as usual.
    window.setError(L"x");
    EXPECT_TRUE(closeEndsLoop());
}

TEST_F(UpdaterWindowTest, CloseWhileWorkingAsksFirst) {
    UpdateManifest forced;
    forced.forceUpdate = true;
    // A forced manifest blocks closing an offer, but during the work the question is still asked
    // and Yes still closes.
    window.setManifest(forced);
    for (UpdaterState state : {UpdaterState::Downloading, UpdaterState::Extracting, UpdaterState::Installing}) {
        SCOPED_TRACE(static_cast<int>(state));
        window.setState(state, L"");
        std::thread no = answerMessageBox(IDNO);
        bool quit = closeEndsLoop();
        no.join();
        EXPECT_FALSE(quit);
        EXPECT_EQ(boxCaption, L"取消更新");
        EXPECT_EQ(boxText, L"确定要取消更新吗？");
        // No leaves both the window and the running state as they were, so the same state can be
        // asked again with Yes.
        EXPECT_EQ(window.state, state);

        std::thread yes = answerMessageBox(IDYES);
        quit = closeEndsLoop();
        yes.join();
        EXPECT_TRUE(quit);
    }
}

TEST_F(UpdaterWindowTest, OperationsFromAnotherThread) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        window.setState(UpdaterState::Downloading, L"正在下载更新包...");
        window.setProgress(40, L"正在下载... 2.0/5.0 MB");
        window.setError(L"文件不存在 (404)");
        window.close();
        done = true;
    });
    bool quit = false;
    waitUntil(
        [&] {
            // drainQuit stands first so that it runs in each round: with the operands swapped,
            // messages would no longer be handled once the quit was seen, and a worker call
            // waiting for this thread could hang.
            quit = drainQuit() || quit;
            return done && quit;
        },
        20s, 5ms);
    worker.join();
    EXPECT_TRUE(quit);
    EXPECT_EQ(status(), L"更新失败：文件不存在 (404)");
}
}  // namespace
