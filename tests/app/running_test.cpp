// Running programs and full-screen windows against the live dock: in this process
// (which slots run, owned and hidden windows, the hotkey during a full-screen
// program) and the built Tavlo.exe (the dot on the screen after a launch from the
// bar, the bar stepping aside for a full-screen window). The programs are copies of
// window_program.exe, real processes with real windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "app/live_dock.h"
#include "dock/running.h"
#include "support/first_run_document.h"
#include "support/shortcuts.h"

namespace {

constexpr UINT kHideWindow = WM_APP + 1;
constexpr UINT kShowWindow = WM_APP + 2;
constexpr wchar_t kProgramClass[] = L"TavloTestProgramWindow";
constexpr DWORD kDeadline = 10000;
// Where no events come from other programs, the dock looks once a second (and a few times
// within the second after a watched program made a window): what it has not seen by then,
// it never will.
constexpr DWORD kPastALook = 1500;

std::wstring installProgram(const TempFolder& dir, const std::wstring& name) {
    const std::wstring path = dir.path(name);
    CopyFileW(buildPath("tests/app/window_program.exe").c_str(), path.c_str(), FALSE);
    return path;
}

// The window of a program's process with the title ("Window program" or "Full screen").
HWND programWindow(DWORD pid, const wchar_t* title = nullptr) {
    for (HWND w = FindWindowExW(nullptr, nullptr, kProgramClass, title); w;
         w = FindWindowExW(nullptr, w, kProgramClass, title)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (pid == 0 || owner == pid) return w;
    }
    return nullptr;
}

// A started copy of the window program; ended with it.
struct TestProgram {
    TestProgram(const std::wstring& exe, const std::wstring& options = L"") : process(L"\"" + exe + L"\" " + options) {}
    HWND window(const wchar_t* title = L"Window program") {
        HWND found = nullptr;
        waitUntil([&] { return (found = programWindow(process.pid(), title)) != nullptr; }, std::chrono::seconds(10));
        return found;
    }
    ChildProcess process;
};

// What is in front, for a failure to tell.
std::string foreground() {
    HWND window = GetForegroundWindow();
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    RECT r{};
    GetWindowRect(window, &r);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char text[256];
    std::snprintf(text, sizeof text, "in front: %p of class %ls, process %lu, (%ld, %ld, %ld, %ld), visible %d",
                  static_cast<void*>(window), name, pid, r.left, r.top, r.right, r.bottom, IsWindowVisible(window));
    return text;
}

// Ends every window program, also those the dock started.
void endAllPrograms() {
    while (HWND w = programWindow(0)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        OwnedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (!process) break;
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 5000);
    }
}

// Two program copies, a shortcut to the second, a folder and a web address on the bar.
class RunningPrograms : public ::testing::Test {
protected:
    void TearDown() override { endAllPrograms(); }

    std::string config(const std::string& dockMembers = "") {
        const std::wstring editor = installProgram(programs, L"Editor.exe");
        viewer = installProgram(programs, L"Viewer.exe");
        const std::wstring shortcut = programs.path(L"Viewer.lnk");
        EXPECT_TRUE(createShortcut(shortcut, viewer));
        this->editor = editor;
        // The bar names the editor in other letter case than the process reports it.
        std::wstring shouted = editor;
        CharUpperW(shouted.data());
        return R"({"dock": {)" + dockMembers + R"(}, "partitions": [{"id": "p", "name": "P", "apps": [
            {"id": "e", "name": "Editor", "path": ")" +
               jsonPath(shouted) + R"("},
            {"id": "v", "name": "Viewer", "path": ")" +
               jsonPath(shortcut) + R"("},
            {"id": "f", "name": "Folder", "path": ")" +
               jsonPath(programs.root()) + R"("},
            {"id": "w", "name": "Web", "path": "https://example.com/Editor.exe"}]}]})";
    }

    std::vector<bool> runningSlots(LiveDock& live) {
        std::vector<bool> slots;
        for (int s = 0; s < 4; ++s) slots.push_back(live.dock().running().isSlotRunning(s));
        return slots;
    }

    TempFolder programs;
    std::wstring editor;
    std::wstring viewer;
};

using Slots = std::vector<bool>;

TEST_F(RunningPrograms, AProgramRunsWhileItsWindowIsShown) {
    LiveDock live(config());
    EXPECT_EQ(runningSlots(live), (Slots{false, false, false, false}));

    TestProgram first(editor);
    ASSERT_TRUE(pumpUntil([&] { return live.dock().running().isSlotRunning(0); }, kDeadline));
    TestProgram second(viewer);
    ASSERT_TRUE(pumpUntil([&] { return live.dock().running().isSlotRunning(1); }, kDeadline));
    // Folders and web addresses never run, whatever runs.
    EXPECT_EQ(runningSlots(live), (Slots{true, true, false, false}));

    // Closed by its window, and ended from outside without closing anything.
    PostMessageW(first.window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return !live.dock().running().isSlotRunning(0); }, kDeadline));
    second.process.terminate();
    EXPECT_TRUE(pumpUntil([&] { return !live.dock().running().isSlotRunning(1); }, kDeadline));
    EXPECT_EQ(runningSlots(live), (Slots{false, false, false, false}));
}

TEST_F(RunningPrograms, HiddenAndOwnedWindowsDoNotCount) {
    LiveDock live(config());
    TestProgram hidden(editor, L"--hidden");
    HWND window = hidden.window();
    ASSERT_NE(window, nullptr);
    TestProgram owned(viewer, L"--owned");
    ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(owned.window()) != 0; }, std::chrono::seconds(10)));
    // Long enough for every check that could wrongly count them.
    pumpMessages(kPastALook);
    EXPECT_EQ(runningSlots(live), (Slots{false, false, false, false}));

    PostMessageW(window, kShowWindow, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return live.dock().running().isSlotRunning(0); }, kDeadline));
    // Hidden while the process lives on: no exit tells, only the window.
    PostMessageW(window, kHideWindow, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return !live.dock().running().isSlotRunning(0); }, kDeadline));
    EXPECT_TRUE(hidden.process.running());
}

// Where no show events come, a hidden new window is looked after only when it could
// bring a dot: another program's wakes nothing, a watched program's is followed.
TEST_F(RunningPrograms, OnlyTheWatchedProgramsNewWindowsAreFollowed) {
    LiveDock live(config(R"("hideForFullScreen": false)"));
    const WindowWatch& watch = live.dock().running().windows();
    TestProgram other(installProgram(programs, L"Other.exe"), L"--hidden");
    ASSERT_NE(other.window(), nullptr);
    pumpMessages(1000);  // creations do arrive as events
    EXPECT_FALSE(watch.checkPending());

    TestProgram hidden(editor, L"--hidden");
    HWND window = hidden.window();
    ASSERT_NE(window, nullptr);
    if (!watch.eventsSeen().shows) {
        EXPECT_TRUE(pumpUntil([&] { return watch.checkPending(); }, kDeadline));
    }
    PostMessageW(window, kShowWindow, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return live.dock().running().isSlotRunning(0); }, kDeadline));
}

// Both switches turned off in the file: the dots go at once and the watch runs no check at all.
TEST_F(RunningPrograms, SwitchedOffNothingIsWatched) {
    LiveDock live(config());
    TestProgram first(editor);
    ASSERT_TRUE(pumpUntil([&] { return live.dock().running().isSlotRunning(0); }, kDeadline));
    live.folder().write(L"config.json", config(R"("showRunningIndicator": false, "hideForFullScreen": false)"));
    SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
    EXPECT_EQ(runningSlots(live), (Slots{false, false, false, false}));
    EXPECT_FALSE(live.dock().running().windows().checkPending());
    pumpMessages(kPastALook);
    EXPECT_EQ(runningSlots(live), (Slots{false, false, false, false}));
}

// The bar of three apps used by the visibility tests.
std::string barConfig(const std::string& dockMembers = "") {
    return R"({"dock": {)" + dockMembers + R"(}, "partitions": [{"id": "p", "name": "P", "apps": [
        {"id": "one", "name": "One", "path": "C:\\nowhere\\one.exe"}]}]})";
}

class FullScreen : public ::testing::Test {
protected:
    void TearDown() override { endAllPrograms(); }
    TempFolder programs;
    std::wstring program = installProgram(programs, L"Player.exe");
};

TEST_F(FullScreen, TheHotkeyStillShowsTheBarOnTop) {
    LiveDock live(barConfig());
    ASSERT_TRUE(IsWindowVisible(live.hwnd()));
    {
        TestProgram player(program, L"--fullscreen");
        ASSERT_NE(player.window(L"Full screen"), nullptr);
        ASSERT_TRUE(pumpUntil([&] { return !IsWindowVisible(live.hwnd()); }, kDeadline)) << foreground();

        // The hotkey's toggle shows it over the program, topmost as the settings say.
        PostMessageW(live.hwnd(), WM_DOCK_TOGGLE, 0, 0);
        ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(live.hwnd()) != 0; }, kDeadline));
        EXPECT_TRUE(GetWindowLongPtrW(live.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
        pumpMessages(kPastALook);
        EXPECT_TRUE(IsWindowVisible(live.hwnd())) << "hidden again though the user showed it";

        PostMessageW(player.window(L"Full screen"), WM_CLOSE, 0, 0);
        EXPECT_EQ(player.process.wait(kDeadline), 0);
    }
    pumpMessages(kPastALook);
    EXPECT_TRUE(IsWindowVisible(live.hwnd()));

    // Hidden by the user before the next one: it stays hidden when that one goes.
    PostMessageW(live.hwnd(), WM_DOCK_TOGGLE, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return !IsWindowVisible(live.hwnd()); }, kDeadline)) << foreground();
    {
        TestProgram player(program, L"--fullscreen");
        ASSERT_NE(player.window(L"Full screen"), nullptr);
        pumpMessages(kPastALook);
    }
    pumpMessages(kPastALook);
    EXPECT_FALSE(IsWindowVisible(live.hwnd()));
}

// Whether `upper` lies above `lower` in the z-order of top-level windows.
bool isAbove(HWND upper, HWND lower) {
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == lower) return true;
    return false;
}

// A bar that is not topmost comes back over the program too, and stays not topmost.
// (Wine raises any window it shows; Windows keeps a shown window's place in the z-order.)
TEST_F(FullScreen, TheHotkeyShowsABarThatIsNotTopmostOverTheProgram) {
    LiveDock live(barConfig(R"("alwaysOnTop": false)"));
    TestProgram player(program, L"--fullscreen");
    HWND screen = player.window(L"Full screen");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !IsWindowVisible(live.hwnd()); }, kDeadline)) << foreground();
    // Hidden, the bar lies where the program's coming to the front left it: below it.
    SetWindowPos(live.hwnd(), screen, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    PostMessageW(live.hwnd(), WM_DOCK_TOGGLE, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(live.hwnd()) != 0; }, kDeadline));
    EXPECT_TRUE(isAbove(live.hwnd(), screen));
    EXPECT_FALSE(GetWindowLongPtrW(live.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(FullScreen, SwitchedOffTheBarComesBackAndStays) {
    LiveDock live(barConfig());
    TestProgram player(program, L"--fullscreen");
    ASSERT_NE(player.window(L"Full screen"), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !IsWindowVisible(live.hwnd()); }, kDeadline)) << foreground();
    live.folder().write(L"config.json", barConfig(R"("hideForFullScreen": false)"));
    SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
    EXPECT_TRUE(IsWindowVisible(live.hwnd()));
    pumpMessages(kPastALook);
    EXPECT_TRUE(IsWindowVisible(live.hwnd()));
}

// The built Tavlo.exe on a black bar, so its white dot shows on the screen.
class TavloExe : public ::testing::Test {
protected:
    void TearDown() override {
        tavlo.stop();
        endAllPrograms();
    }
    TempFolder dir;
    TavloProcess tavlo{dir.root()};
};

bool isWhite(COLORREF c) {
    return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
}

bool isBlack(COLORREF c) {
    return GetRValue(c) < 40 && GetGValue(c) < 40 && GetBValue(c) < 40;
}

TEST_F(TavloExe, AProgramStartedFromTheBarGetsItsDotUntilItEnds) {
    const std::wstring editor = installProgram(dir, L"Editor.exe");
    dir.write(L"config.json", R"({"style": {"backgroundColor": [0.0, 0.0, 0.0, 1.0], "inactiveOpacity": 100},
        "partitions": [{"id": "p", "name": "P", "apps": [{"id": "e", "name": "Editor", "path": ")" +
                                  jsonPath(editor) + R"("}]}]})");
    SetCursorPos(5, 5);
    ASSERT_TRUE(tavlo.start());
    HWND dock = tavlo.waitForDock();
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(waitForIdle(dock));  // its first frame drawn

    // One item: its cell spans 25..61 and 11..47 of the 86 x 58 bar.
    RECT bar{};
    GetWindowRect(dock, &bar);
    const RunningDot dot = runningDot(RectF{25, 11, 61, 47}, 58, 36);
    const POINT dotPixel{bar.left + static_cast<LONG>(dot.cx), bar.top + static_cast<LONG>(dot.cy)};
    EXPECT_TRUE(isBlack(screenPixel(dotPixel))) << std::hex << screenPixel(dotPixel);

    moveMouseTo(POINT{bar.left + 43, bar.top + 29});
    mouseButton(true);
    mouseButton(false);
    const auto clicked = std::chrono::steady_clock::now();
    moveMouseTo(POINT{5, 5});
    HWND window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (window = programWindow(0)) != nullptr; }, std::chrono::seconds(10)));
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] { return isWhite(screenPixel(dotPixel)); }, std::chrono::seconds(10)))
        << std::hex << screenPixel(dotPixel);
    const auto dotted = std::chrono::steady_clock::now();
    auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    std::printf("click to window %lld ms, window to dot %lld ms\n", static_cast<long long>(ms(shown - clicked)),
                static_cast<long long>(ms(dotted - shown)));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitUntil([&] { return isBlack(screenPixel(dotPixel)); }, std::chrono::seconds(10)))
        << std::hex << screenPixel(dotPixel);
}

TEST_F(TavloExe, DocumentsComeBackByteForByte) {
    // The first-run document, placed, and the same with both new switches off: read, saved
    // again at the end of a move that left the bar where it was.
    std::string placed = kFirstRunDocument;
    for (const auto& [from, to] : {std::pair{"\"x\": -1", "\"x\": 100"}, std::pair{"\"y\": -1", "\"y\": 200"}})
        placed.replace(placed.find(from), std::string(from).size(), to);
    std::string off = placed;
    off.insert(off.find("        \"hotkeyShowAtCursor\""), "        \"hideForFullScreen\": false,\r\n");
    off.insert(off.find("        \"showTooltip\""), "        \"showRunningIndicator\": false,\r\n");
    for (const std::string& document : {placed, off}) {
        dir.write(L"config.json", document);
        ASSERT_TRUE(tavlo.start());
        HWND dock = tavlo.waitForDock();
        ASSERT_NE(dock, nullptr);
        SendMessageW(dock, WM_EXITSIZEMOVE, 0, 0);
        EXPECT_EQ(dir.read(L"config.json"), document);
        tavlo.stop();
    }
}

TEST_F(TavloExe, StepsAsideForAFullScreenWindow) {
    const std::wstring player = installProgram(dir, L"Player.exe");
    ASSERT_TRUE(tavlo.start());
    HWND dock = tavlo.waitForDock();
    ASSERT_NE(dock, nullptr);

    TestProgram fullScreen(player, L"--fullscreen");
    HWND window = fullScreen.window(L"Full screen");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !IsWindowVisible(dock); }, std::chrono::seconds(10))) << foreground();
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(fullScreen.process.wait(kDeadline), 0);
    EXPECT_TRUE(waitUntil([&] { return IsWindowVisible(dock) != 0; }, std::chrono::seconds(10))) << foreground();
}

}  // namespace
