// Command line, installation folder and the dock's version as the updater reads them.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "updater/updater_options.h"
#include "updater/updater_test_support.h"

namespace {
// Checks how the updater reads its start-up facts, first through direct calls and then through the
// built program. Tables of inputs and expected results go through parseUpdaterCommandLine,
// appDirOf and readAppVersion, with the failing row named in the output. The process tests then
// start updater.exe with a missing, empty or unusable path and expect exit code 1, so they need
// that program and the fake docks to be built beforehand.
struct CommandLineCase {
    const char* name;
    const wchar_t* commandLine;
    UpdaterMode mode;
    const wchar_t* appPath;
};

// The raw strings keep each backslash, so \" reaches the parser as an escaped quote. By the usual
// Windows splitting rules, --app-path=\"C:\x\Tavlo.exe\" becomes an argument whose value still has
// quotes around it, and the expected path is that value without them. Unescaped quotes only group
// text and are gone after the split.
const CommandLineCase kCommandLines[] = {
    {"as the dock writes it", LR"("C:\Apps\Dock\updater.exe" --mode=ui --app-path="C:\Apps\Dock\Tavlo.exe")",
     UpdaterMode::Ui, LR"(C:\Apps\Dock\Tavlo.exe)"},
    {"path with spaces", LR"(updater.exe --mode=silent "--app-path=C:\Program Files\Tavlo\Tavlo.exe")",
     UpdaterMode::Silent, LR"(C:\Program Files\Tavlo\Tavlo.exe)"},
    {"no mode is silent", LR"(updater.exe --app-path=C:\x\Tavlo.exe)", UpdaterMode::Silent, LR"(C:\x\Tavlo.exe)"},
    {"mode compared with case", LR"(updater.exe --mode=UI --app-path=C:\x\Tavlo.exe)", UpdaterMode::Silent,
     LR"(C:\x\Tavlo.exe)"},
    {"unknown mode leaves the earlier one", LR"(updater.exe --mode=ui --mode=loud --app-path=a.exe)", UpdaterMode::Ui,
     L"a.exe"},
    {"last mode wins", LR"(updater.exe --mode=ui --mode=silent --app-path=a.exe)", UpdaterMode::Silent, L"a.exe"},
    {"last path wins", LR"(updater.exe --app-path=a.exe --mode=ui --app-path=b.exe)", UpdaterMode::Ui, L"b.exe"},
    {"quotes surviving the split are removed", LR"(updater.exe --app-path=\"C:\x\Tavlo.exe\")", UpdaterMode::Silent,
     LR"(C:\x\Tavlo.exe)"},
    {"a lone leading quote is removed", LR"(updater.exe --app-path=\"C:\x\Tavlo.exe)", UpdaterMode::Silent,
     LR"(C:\x\Tavlo.exe)"},
    {"a lone trailing quote stays", LR"(updater.exe --app-path=C:\x\Tavlo.exe\")", UpdaterMode::Silent,
     LR"(C:\x\Tavlo.exe")"},
    {"other arguments ignored", LR"(updater.exe /quiet --verbose --app-path=a.exe)", UpdaterMode::Silent, L"a.exe"},
    {"the program name is not an option", LR"(--app-path=a.exe)", UpdaterMode::Silent, L""},
    {"no path", LR"(updater.exe --mode=ui)", UpdaterMode::Ui, L""},
    {"empty path", LR"(updater.exe --mode=ui --app-path=)", UpdaterMode::Ui, L""},
    {"only quotes", LR"(updater.exe --app-path=\"\")", UpdaterMode::Silent, L""},
};

TEST(UpdaterCommandLine, ParsesModeAndPath) {
    for (const auto& c : kCommandLines) {
        SCOPED_TRACE(c.name);
        UpdaterOptions options = parseUpdaterCommandLine(c.commandLine);
        EXPECT_EQ(options.mode, c.mode);
        EXPECT_EQ(options.appPath, c.appPath);
        // Validity hangs on the path alone: "no path" still expects mode Ui, yet valid must be
        // false.
        EXPECT_EQ(options.valid, !std::wstring(c.appPath).empty());
    }
}

TEST(UpdaterCommandLine, InstallationFolder) {
    // The folder keeps its trailing backslash, so a file name can be appended directly; a path
    // without any backslash gives the current folder.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {LR"(C:\Apps\Dock\Tavlo.exe)", LR"(C:\Apps\Dock\)"},
        {L"Tavlo.exe", L".\\"},
        {L"C:/Apps/Tavlo.exe", L".\\"},  // only backslashes separate folders
        {LR"(\\server\share\Tavlo.exe)", LR"(\\server\share\)"},
    };
    for (const auto& [path, dir] : cases) EXPECT_EQ(appDirOf(path), dir) << narrow(path);
}

TEST(AppVersionRead, FromVersionBlocks) {
    struct Case {
        const wchar_t* dock;
        const wchar_t* text;
        int32_t code;
    };
    // The codes fit major * 10000 + minor * 100 + build: 0.9.15 gives 0 + 900 + 15 = 915. The
    // fourth number in a dock's name shows up in neither text nor code.
    const Case cases[] = {
        {L"dock_1_2_3_4", L"1.2.3", 10203},
        {L"dock_0_9_15_0", L"0.9.15", 915},
        {L"dock_1_3_0_0", L"1.3.0", 10300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.dock));
        AppVersion version = readAppVersion(fakeDockPath(c.dock));
        EXPECT_TRUE(version.valid);
        EXPECT_EQ(version.text, c.text);
        EXPECT_EQ(version.code, c.code);
    }
}

TEST(AppVersionRead, FailsWithoutVersionBlockOrFile) {
    EXPECT_FALSE(readAppVersion(fakeDockPath(L"dock_noversion")).valid);
    EXPECT_FALSE(readAppVersion(fakeDockPath(L"no_such_dock")).valid);
    // A default AppVersion already has a printable text, so callers must look at valid, not at the
    // text, to learn whether a read succeeded.
    AppVersion unread;
    EXPECT_EQ(unread.text, L"0.0.0");
}

// The real program: exit code 1 and no window without a path or without a readable version.
TEST(UpdaterProcess, EndsWithCodeOneWithoutUsablePath) {
    std::wstring updater = buildPath("tests/updater/e2e/updater.exe");
    // Nothing here answers a dialog, so the program has to end by itself within the wait.
    EXPECT_EQ(runAndWait(L"\"" + updater + L"\" --mode=ui", 30000), 1);
    EXPECT_EQ(runAndWait(L"\"" + updater + L"\" --mode=ui --app-path=", 30000), 1);
}

TEST(UpdaterProcess, UnreadableVersionShowsMessageAndEndsWithCodeOne) {
    std::wstring updater = buildPath("tests/updater/e2e/updater.exe");
    ChildProcess child(L"\"" + updater + L"\" --mode=ui --app-path=\"" + fakeDockPath(L"dock_noversion") + L"\"");
    ASSERT_TRUE(child.started());
    HWND box = nullptr;
    wchar_t caption[64] = {};
    // The box is polled until it is visible and has a caption, because it can be found before it
    // is fully set up. The last poll leaves box and caption filled for the checks below.
    ASSERT_TRUE(waitUntil(
        [&] {
            // #32770 is the system's window class for dialogs, message boxes included.
            box = findWindowOfProcess(L"#32770", child.pid());
            return box && IsWindowVisible(box) && GetWindowTextW(box, caption, 64) > 0;
        },
        std::chrono::seconds(30)));
    EXPECT_STREQ(caption, L"错误");
    EXPECT_EQ(controlText(box, 0xFFFF), L"无法读取主程序版本信息。\n\n请确保主程序路径正确。");
    // Checked while the box is still open, so the updater's own window was not created before the
    // error.
    EXPECT_EQ(findWindowOfProcess(L"TavloUpdaterWindow", child.pid()), nullptr);
    // The message box holds the program until it is answered, so OK has to be posted before
    // waiting for the exit code.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(child.wait(30000), 1);
}
}  // namespace
