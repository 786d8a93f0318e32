// Tavlo.exe end to end: start-up in an empty folder, the single-instance notice,
// reloading and following a hand-edited config.json, hostile files, and the bar's place and
// hit areas.
#include <gtest/gtest.h>

#include "app/dock_events.h"
#include "app/tavlo_process.h"
#include "common/diagnostics.h"
#include "common/owned.h"
#include "support/first_run_document.h"
#include "support/nested_document.h"

using namespace std::chrono_literals;

namespace {

const char kTwoPartitions[] = R"({
    "dock": {"alwaysOnTop": true},
    "style": {"backgroundColor": [1.0, 0.0, 0.0, 1.0], "inactiveOpacity": 100},
    "partitions": [
        {"id": "left", "name": "A", "apps": [{"id": "a1", "name": "One", "path": "C:\\nowhere\\one.exe"}]},
        {"id": "right", "name": "B", "apps": [{"id": "b1", "name": "Two", "path": "C:\\nowhere\\two.exe"}]}
    ]
})";

RECT windowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

LRESULT hitTestAt(HWND hwnd, int clientX, int clientY) {
    RECT r = windowRect(hwnd);
    return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(r.left + clientX, r.top + clientY));
}

// The bytes of the one kept copy of an unreadable config.json, or "" when there is none or more.
std::string keptCopy(const TempFolder& dir) {
    WIN32_FIND_DATAW found{};
    OwnedFind search(FindFirstFileW(dir.path(L"config.json.broken-*").c_str(), &found));
    if (!search) return {};
    std::string bytes = dir.read(found.cFileName);
    return FindNextFileW(search.get(), &found) ? std::string() : bytes;
}

// The notice box a second instance shows, with its text.
HWND findNotice(DWORD pid, std::wstring* text) {
    HWND box = nullptr;
    waitUntil(
        [&] {
            box = findWindowOfProcess(L"#32770", pid);
            wchar_t caption[64] = {};
            // The box gets its caption and text only after it was created.
            return box != nullptr && GetWindowTextW(box, caption, 64) > 0;
        },
        std::chrono::seconds(10));
    if (box && text) {
        wchar_t buffer[256] = {};
        GetDlgItemTextW(box, 0xFFFF, buffer, 256);
        *text = buffer;
    }
    return box;
}

// Tavlo.exe in a fresh folder, with a config.json of the test's own when given.
class Program : public ::testing::Test {
protected:
    HWND startDock(const char* config = nullptr) {
        if (config) dir.write(L"config.json", config);
        return tavlo.start() ? tavlo.waitForDock() : nullptr;
    }

    TempFolder dir;
    TavloProcess tavlo{dir.root()};
};

}  // namespace

TEST_F(Program, FirstStartInEmptyFolder) {
    HWND dock = startDock();
    ASSERT_NE(dock, nullptr);

    for (const wchar_t* folder : {L"resources\\icons\\apps", L"resources\\icons\\groups", L"resources\\icons\\ui",
                                  L"resources\\themes", L"resources\\sounds", L"resources\\lang"})
        EXPECT_TRUE(dir.exists(folder)) << narrow(folder);
    EXPECT_EQ(dir.read(L"config.json"), kFirstRunDocument);

    wchar_t title[64] = {};
    GetWindowTextW(dock, title, 64);
    EXPECT_STREQ(title, L"Tavlo Dock");
    LONG_PTR exStyle = GetWindowLongPtrW(dock, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_LAYERED);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);

    // One empty partition: a one-cell partition (36 + 2 x 16) plus both outsets (9).
    RECT r = windowRect(dock);
    EXPECT_EQ(r.right - r.left, 86);
    EXPECT_EQ(r.bottom - r.top, 58);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 86) / 2);
    EXPECT_EQ(r.top, GetSystemMetrics(SM_CYSCREEN) - 60 - 58);
}

TEST_F(Program, SecondInstanceShowsNoticeAndLeavesFirstRunning) {
    HWND dock = startDock();
    ASSERT_NE(dock, nullptr);

    ChildProcess second(L"\"" + tavlo.exePath() + L"\"", dir.root());
    ASSERT_TRUE(second.started());
    std::wstring text;
    HWND notice = findNotice(second.pid(), &text);
    ASSERT_NE(notice, nullptr);
    wchar_t caption[64] = {};
    GetWindowTextW(notice, caption, 64);
    EXPECT_STREQ(caption, L"提示");
    EXPECT_EQ(text, L"Tavlo 已经在运行。");

    PostMessageW(notice, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(second.wait(10000), 0);
    EXPECT_TRUE(tavlo.process().running());
    EXPECT_TRUE(IsWindow(dock));
    EXPECT_EQ(findWindowOfProcess(L"TavloDockWindowClass", second.pid()), nullptr);
}

TEST_F(Program, ReloadFollowsHandEditedConfig) {
    HWND dock = startDock(kTwoPartitions);
    ASSERT_NE(dock, nullptr);
    RECT before = windowRect(dock);
    EXPECT_EQ(before.right - before.left, 184);
    EXPECT_TRUE(GetWindowLongPtrW(dock, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // A third item in the right partition widens it by one cell and one gap.
    std::string edited = kTwoPartitions;
    edited.replace(edited.find("\"alwaysOnTop\": true"), 19, "\"alwaysOnTop\": false");
    edited.replace(edited.find(R"("path": "C:\\nowhere\\two.exe"})"), 31,
                   R"("path": "C:\\nowhere\\two.exe"}, {"id": "b2", "path": "C:\\nowhere\\three.exe"})");
    dir.write(L"config.json", edited);
    SendMessageW(dock, kDockReload, 0, 0);

    RECT after = windowRect(dock);
    EXPECT_EQ(after.right - after.left, 184 + 56);
    EXPECT_FALSE(GetWindowLongPtrW(dock, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The file still says "never placed", so the wider bar is centred again.
    EXPECT_EQ(after.left, (GetSystemMetrics(SM_CXSCREEN) - 240) / 2);
}

// A failure nobody sees goes to the log beside config.json: a picture that cannot be read has
// the shell's icon instead. A start without one writes no log.
TEST_F(Program, AnUnseenFailureIsNotedBesideConfigJson) {
    HWND dock = startDock(kTwoPartitions);
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dir.exists(kDiagnosticsFileName));

    const std::wstring picture = dir.write(L"broken.png", "not a picture");
    std::string edited = kTwoPartitions;
    edited.replace(edited.find(R"("name": "One",)"), 14, R"("name": "One", "icon": ")" + jsonPath(picture) + "\",");
    dir.write(L"config.json", edited);
    SendMessageW(dock, kDockReload, 0, 0);
    EXPECT_TRUE(waitUntil([&] { return dir.exists(kDiagnosticsFileName); }, std::chrono::seconds(10)));
    const std::string log = dir.read(kDiagnosticsFileName);
    EXPECT_NE(log.find(" Tavlo decode " + narrow(picture) + ": hr 0x"), std::string::npos) << log;
}

TEST_F(Program, AHandEditIsShownWithoutAMessage) {
    HWND dock = startDock(kTwoPartitions);
    ASSERT_NE(dock, nullptr);
    ASSERT_EQ(windowRect(dock).right - windowRect(dock).left, 184);

    // Icons of 48 widen each one-cell partition by 12; nothing tells the dock.
    std::string edited = kTwoPartitions;
    edited.replace(edited.find("\"alwaysOnTop\": true"), 19, "\"alwaysOnTop\": true, \"iconSize\": 48");
    dir.write(L"config.json", edited);
    EXPECT_TRUE(waitUntil(
        [&] {
            RECT r = windowRect(dock);
            return r.right - r.left == 184 + 24;
        },
        std::chrono::seconds(5)));
}

TEST_F(Program, TwoPartitionsPlaceHitAreasAndPixels) {
    HWND dock = startDock(kTwoPartitions);
    ASSERT_NE(dock, nullptr);

    // 68 + 30 + 68 of content, 9 of outset on both sides, at the bottom centre.
    RECT r = windowRect(dock);
    EXPECT_EQ(r.right - r.left, 184);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 184) / 2);
    EXPECT_EQ(r.top, GetSystemMetrics(SM_CYSCREEN) - 60 - 58);

    // Content starts at 9; the first cell spans 25..61 and 11..47; the first
    // partition's background 0..86, the second's from 98.
    struct Probe {
        int x, y;
        LRESULT hit;
    };
    const Probe probes[] = {
        {43, 29, HTCLIENT},           {25, 11, HTCLIENT},   {61, 47, HTCLIENT},      {24, 29, HTCAPTION},
        {5, 29, HTCAPTION},           {86, 29, HTCAPTION},  {92, 29, HTTRANSPARENT}, {98, 29, HTCAPTION},
        {98 + 16 + 18, 29, HTCLIENT}, {183, 29, HTCAPTION},
    };
    for (const Probe& p : probes) EXPECT_EQ(hitTestAt(dock, p.x, p.y), p.hit) << p.x << "," << p.y;

    // The bar as seen on the screen: red partitions, the translucent white
    // placeholder square on them, and no red in the gap between them.
    EXPECT_TRUE(waitUntil([&] { return GetRValue(screenPixel(POINT{r.left + 5, r.top + 29})) > 200; }, 10s));
    COLORREF background = screenPixel(POINT{r.left + 5, r.top + 29});
    COLORREF icon = screenPixel(POINT{r.left + 43, r.top + 29});
    COLORREF gap = screenPixel(POINT{r.left + 92, r.top + 29});
    EXPECT_GT(GetRValue(background), 200);
    EXPECT_LT(GetGValue(background), 60);
    EXPECT_GT(GetGValue(icon), 100);
    EXPECT_FALSE(GetRValue(gap) > 200 && GetGValue(gap) < 60) << std::hex << gap;
}

TEST_F(Program, FiveMinutesAfterStartTheUpdaterRunsSilently) {
    HWND dock = startDock();
    ASSERT_NE(dock, nullptr);
    // Without updater.exe beside the dock the silent check shows nothing. The toggle posted
    // after it hides the bar once the timer was handled, or from inside a box it opened.
    PostMessageW(dock, WM_TIMER, 2, 0);
    PostMessageW(dock, WM_DOCK_TOGGLE, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(dock); }, 10s));
    EXPECT_EQ(findWindowOfProcess(L"#32770", tavlo.process().pid()), nullptr);

    // A stand-in updater reports the command line it was started with.
    tavlo.stop();
    std::wstring updater = dir.path(L"updater.exe");
    ASSERT_TRUE(CopyFileW(buildPath("tests/launch/launch_marker.exe").c_str(), updater.c_str(), FALSE));
    dock = startDock();
    ASSERT_NE(dock, nullptr);
    PostMessageW(dock, WM_TIMER, 2, 0);
    ASSERT_TRUE(waitUntil([&] { return fileExists(updater + L".marker"); }, std::chrono::seconds(10)));
    std::string report = readFileBytes(updater + L".marker");
    std::string expected = quoted(narrow(updater)) + " --mode=silent --app-path=" + quoted(narrow(tavlo.exePath()));
    EXPECT_NE(report.find(expected), std::string::npos) << report;
}

// Groups nested thousands deep once overflowed the stack at every start and on every reload.
TEST_F(Program, DeeplyNestedFileStartsReloadsAndIsKept) {
    const std::string nested = nestedGroupsDocument(3800);
    HWND dock = startDock(nested.c_str());
    ASSERT_NE(dock, nullptr);
    // What the model holds: one group, so one cell.
    EXPECT_EQ(windowRect(dock).right - windowRect(dock).left, 86);
    EXPECT_EQ(dir.read(L"config.json"), nested);

    // A running dock re-reads it as well.
    dir.write(L"config.json", kTwoPartitions);
    SendMessageW(dock, kDockReload, 0, 0);
    EXPECT_EQ(windowRect(dock).right - windowRect(dock).left, 184);
    dir.write(L"config.json", nested);
    SendMessageW(dock, kDockReload, 0, 0);
    ASSERT_TRUE(tavlo.process().running());
    EXPECT_EQ(windowRect(dock).right - windowRect(dock).left, 86);
    EXPECT_EQ(dir.read(L"config.json"), nested);

    // The end of a move saves: the file's bytes are kept beside it first.
    SendMessageW(dock, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_TRUE(waitUntil([&] { return dir.read(L"config.json") != nested; }, std::chrono::seconds(10)));
    EXPECT_EQ(keptCopy(dir), nested);
    EXPECT_TRUE(tavlo.process().running());
}

// Sizes no system can make a window of: the window is held below the ceiling, placed where
// the screen reaches it, and the file keeps its values.
TEST_F(Program, AbsurdSizesGiveAWindowTheSystemCanMake) {
    struct Case {
        const char* config;
        int width, height;
    };
    const Case cases[] = {
        {R"({"dock":{"iconSize":2147483647}})", 16384, 58},
        {R"({"dock":{"height":2147483647}})", 86, 16384},
        {R"({"dock":{"height":1e18}})", 86, 16384},
        {R"({"dock":{"iconSize":2147483647,"height":2147483647}})", 16384, 16384},
    };
    const int cx = GetSystemMetrics(SM_CXSCREEN);
    const int cy = GetSystemMetrics(SM_CYSCREEN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        HWND dock = startDock(c.config);
        ASSERT_NE(dock, nullptr);
        // Back in its loop after the first frame was drawn into the window's surface.
        EXPECT_TRUE(waitForIdle(dock));
        ASSERT_TRUE(tavlo.process().running());

        RECT r = windowRect(dock);
        EXPECT_EQ(r.right - r.left, c.width);
        EXPECT_EQ(r.bottom - r.top, c.height);
        RECT client{};
        GetClientRect(dock, &client);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
        // Bottom centre as far as the screen allows: a bar wider or taller than the screen
        // ends at its right or bottom edge.
        EXPECT_EQ(r.left, c.width == 86 ? (cx - 86) / 2 : cx - 16384);
        EXPECT_EQ(r.top, c.height == 58 ? cy - 60 - 58 : cy - 16384);
        EXPECT_EQ(dir.read(L"config.json"), c.config);
        tavlo.stop();
    }
}
