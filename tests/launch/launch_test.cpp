/*
 * Checks how a dock item becomes a launch: first the text rules that turn its path into a target
 * and a working folder, then real starts of a small marker program. The text tests are tables run
 * through isWebUrl, makeLaunchRequest, shellDocument and combineWithoutLimit, with no process
 * started. The start tests copy the marker program into a temporary folder or use it where it was
 * built, launch it, and wait for the file in which it reports its folder and command line. One of
 * them also sets an observer that holds the worker thread, which shows that launchItem returns
 * without waiting for it.
 */
#include "launch/launch.h"

#include <windows.h>

#include <shlwapi.h>

#include <string>

#include <gtest/gtest.h>

#include "common/owned.h"
#include "support/shortcuts.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

// Only the path and the relative flag vary between these tests; the name is fixed.
DockItem appItem(const std::wstring& path, bool useRelativePath = false) {
    DockItem item;
    item.name = L"App";
    item.path = path;
    item.useRelativePath = useRelativePath;
    return item;
}

// The scheme matches in any case and needs both slashes, but nothing has to follow them. It must
// start the text: one leading space already makes it no web address.
TEST(IsWebUrl, SchemeRules) {
    struct Case {
        const wchar_t* text;
        bool web;
    };
    const Case cases[] = {
        {L"http://example.com", true},
        {L"HTTPS://EXAMPLE.COM", true},
        {L"hTtP://", true},
        {L"HtTpS://x", true},
        {L"http:/x", false},
        {L"https:/", false},
        {L"ftp://example.com", false},
        {L" http://x", false},
        {L"", false},
        {L"httpx://example.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        EXPECT_EQ(isWebUrl(c.text), c.web);
    }
}

// One item's path and flag with the request expected from them. An empty workingFolder is the
// expected result for web addresses and shell locations.
struct RequestCase {
    const char* name;
    const wchar_t* path;
    bool useRelativePath;
    const wchar_t* target;
    const wchar_t* workingFolder;
};

// Ends in a backslash, like the folder the long-path tests pass.
constexpr wchar_t kProgramFolder[] = L"C:\\Dock\\bin\\";

const RequestCase kRequestCases[] = {
    {"web address in capitals", L"HTTPS://Example.com/Page", false, L"HTTPS://Example.com/Page", L""},
    {"web address ignores the relative flag", L"http://example.com", true, L"http://example.com", L""},
    {"ftp counts as a relative path", L"ftp://host/file.txt", false, L"C:\\Dock\\bin\\ftp://host/file.txt",
     L"C:\\Dock\\bin\\ftp:"},
    {"shell location", L"shell:RecycleBinFolder", false, L"shell:RecycleBinFolder", L""},
    {"shell location after other text", L"x shell:MyComputerFolder", true, L"x shell:MyComputerFolder", L""},
    {"Shell with a capital is a relative path", L"Shell:RecycleBinFolder", false,
     L"C:\\Dock\\bin\\Shell:RecycleBinFolder", L"C:\\Dock\\bin\\Shell:"},
    {"absolute program", L"C:\\Tools\\app.exe", false, L"C:\\Tools\\app.exe", L"C:\\Tools"},
    {"program at a drive root", L"C:\\app.exe", false, L"C:\\app.exe", L"C:\\"},
    {"relative without the flag", L"tools\\app.exe", false, L"C:\\Dock\\bin\\tools\\app.exe", L"C:\\Dock\\bin\\tools"},
    {"relative with the flag", L"tools\\app.exe", true, L"C:\\Dock\\bin\\tools\\app.exe", L"C:\\Dock\\bin\\tools"},
    {"dot segments resolved", L"..\\Tools\\.\\app.exe", false, L"C:\\Dock\\Tools\\app.exe", L"C:\\Dock\\Tools"},
    {"absolute path with the flag", L"D:\\Games\\game.exe", true, L"D:\\Games\\game.exe", L"D:\\Games"},
    {"root-relative without the flag", L"\\Apps\\x.exe", false, L"\\Apps\\x.exe", L"\\Apps"},
    {"root-relative with the flag takes the drive", L"\\Apps\\x.exe", true, L"C:\\Apps\\x.exe", L"C:\\Apps"},
    {"shortcut", L"C:\\Links\\Editor.lnk", false, L"C:\\Links\\Editor.lnk", L"C:\\Links"},
    {"folder", L"C:\\Users\\Me\\Documents", false, L"C:\\Users\\Me\\Documents", L"C:\\Users\\Me"},
    {"variables are not expanded", L"%SystemRoot%\\notepad.exe", false, L"C:\\Dock\\bin\\%SystemRoot%\\notepad.exe",
     L"C:\\Dock\\bin\\%SystemRoot%"},
    {"network share", L"\\\\server\\share\\app.exe", false, L"\\\\server\\share\\app.exe", L"\\\\server\\share"},
};

// The flag changes the result only for a root-relative path: "\Apps\x.exe" stays as it is without
// it and takes the program folder's drive with it.
TEST(MakeLaunchRequest, TargetsAndWorkingFolders) {
    for (const RequestCase& c : kRequestCases) {
        SCOPED_TRACE(c.name);
        LaunchRequest request = makeLaunchRequest(appItem(c.path, c.useRelativePath), kProgramFolder);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.workingFolder, c.workingFolder);
    }
}

// An empty document means the target is not handed over as a web address or shell location. Text
// before "shell:" is dropped, and the match is case-sensitive, so "Shell:" gives nothing.
TEST(ShellDocument, WhatGoesStraightToTheShell) {
    struct Case {
        const wchar_t* target;
        const wchar_t* document;
    };
    const Case cases[] = {
        {L"HTTPS://Example.com/", L"HTTPS://Example.com/"},
        {L"shell:RecycleBinFolder", L"shell:RecycleBinFolder"},
        {L"x shell:MyComputerFolder", L"shell:MyComputerFolder"},
        // A web address that mentions a shell location is still the web address.
        {L"https://example.com/?q=shell:Startup", L"https://example.com/?q=shell:Startup"},
        {L"C:\\Dock\\bin\\Shell:RecycleBinFolder", L""},
        {L"C:\\Dock\\bin\\ftp://host/file.txt", L""},
        {L"C:\\Tools\\app.exe", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.target));
        EXPECT_EQ(shellDocument(c.target), c.document);
    }
}

// The long-path combination must follow the shell's rule wherever the shell can answer.
TEST(CombineWithoutLimit, AgreesWithTheShellOnShortPaths) {
    // With and without the closing backslash, on a share and at a drive root, since the joining
    // backslash and the stop for ".." differ between them.
    const wchar_t* folders[] = {L"C:\\Dock\\bin\\", L"C:\\Dock\\bin", L"\\\\srv\\share\\dock\\", L"C:\\"};
    const wchar_t* paths[] = {L"tools\\app.exe",
                              L"..\\Tools\\app.exe",
                              L".\\a\\.\\b.exe",
                              L"a\\..\\b",
                              L"a\\b\\..",
                              L"..",
                              L"a\\",
                              L"",
                              L"ftp://host/f.txt",
                              L"\\root\\x.exe",
                              L"C:\\abs\\x.exe",
                              L"D:rel.exe",
                              L"\\\\u\\s\\x",
                              L"%SystemRoot%\\x.exe",
                              L"a/../b"};
    for (const wchar_t* folder : folders) {
        for (const wchar_t* path : paths) {
            SCOPED_TRACE(narrow(std::wstring(folder) + L" + " + path));
            // PathCombineW writes at most MAX_PATH characters, which is why this comparison keeps
            // to short inputs; LongPathsKeepEveryCharacter covers the rest.
            wchar_t shell[MAX_PATH] = {};
            // A null result would leave nothing to compare with, so the test stops here.
            ASSERT_NE(PathCombineW(shell, folder, path), nullptr);
            EXPECT_EQ(combineWithoutLimit(folder, path), shell);
        }
    }
}

// A folder path of at least minLength characters: C:\Dock\segment-01\segment-02...
std::wstring longFolder(size_t minLength) {
    std::wstring folder = L"C:\\Dock";
    // Each step adds 12 characters, the first being "\segment-101". For a minimum of 300 the 7
    // characters of "C:\Dock" grow by 25 steps to 307.
    for (int i = 1; folder.size() < minLength; ++i) folder += L"\\segment-" + std::to_wstring(100 + i);
    return folder;
}

// Every path here is longer than MAX_PATH (260), where a fixed buffer would cut it or fail.
TEST(MakeLaunchRequest, LongPathsKeepEveryCharacter) {
    const std::wstring deep = longFolder(300);
    // What "..\" must lead to: the same folder without its last segment, 295 characters long and
    // so still over the limit.
    const std::wstring parent = deep.substr(0, deep.rfind(L'\\'));
    {
        SCOPED_TRACE("long program folder with a parent step");
        LaunchRequest request = makeLaunchRequest(appItem(L"..\\tools\\.\\app.exe"), deep + L"\\");
        EXPECT_EQ(request.target, parent + L"\\tools\\app.exe");
        EXPECT_EQ(request.workingFolder, parent + L"\\tools");
    }
    {
        SCOPED_TRACE("long relative path");
        // Dropping "C:\" turns the absolute folder into a relative path of the same depth.
        const std::wstring relative = deep.substr(3) + L"\\app.exe";  // Dock\segment-...\app.exe
        LaunchRequest request = makeLaunchRequest(appItem(relative, true), L"D:\\Portable\\");
        EXPECT_EQ(request.target, L"D:\\Portable\\" + relative);
        EXPECT_EQ(request.workingFolder, L"D:\\Portable\\" + deep.substr(3));
    }
    {
        SCOPED_TRACE("long absolute path, with and without the flag");
        // An absolute path must come through whole either way, with nothing taken from the program
        // folder.
        for (bool useRelativePath : {false, true}) {
            LaunchRequest request = makeLaunchRequest(appItem(deep + L"\\app.exe", useRelativePath), kProgramFolder);
            EXPECT_EQ(request.target, deep + L"\\app.exe");
            EXPECT_EQ(request.workingFolder, deep);
        }
    }
}

// Runs the marker program as a launch target; it writes "<exe>.marker" with
// its current folder and command line after about 300 ms.
class MarkerLaunch : public ::testing::Test {
protected:
    // The two lines of the marker file, without their line ends.
    struct Marker {
        std::wstring currentFolder;
        std::wstring commandLine;
    };

    // Gives a test its own copy of the marker program and returns its full path. The marker file
    // is named after the copy, so tests do not read each other's results.
    std::wstring installMarker(const std::wstring& relative) {
        const std::wstring exe = dir_.path(relative);
        createFolders(exe.substr(0, exe.rfind(L'\\')));
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(CopyFileW(buildPath("tests/launch/launch_marker.exe").c_str(), exe.c_str(), FALSE));
        return exe;
    }

    // Waits up to 30 seconds for the file. The marker program renames it into place when complete,
    // so once it exists it can be read at once. Returns false on a timeout or when there is no
    // line end.
    static bool readMarker(const std::wstring& exe, Marker& marker) {
        const std::wstring file = exe + L".marker";
        if (!waitUntil([&] { return fileExists(file); }, 30s)) return false;
        const std::wstring text = widen(readFileBytes(file));
        const size_t lineEnd = text.find(L"\r\n");
        if (lineEnd == std::wstring::npos) return false;
        marker.currentFolder = text.substr(0, lineEnd);
        // The count is the second line end less the start of the second line, lineEnd + 2. If that
        // line end is missing, npos makes the count huge and substr stops at the end of the text.
        marker.commandLine = text.substr(lineEnd + 2, text.find(L"\r\n", lineEnd + 2) - lineEnd - 2);
        return true;
    }

    // The program is done once its file can be deleted; nothing is left running.
    static void waitForExit(const std::wstring& exe) {
        // Windows refuses to delete the file of a running program, so the delete is retried until
        // it works. The copy is gone afterwards.
        EXPECT_TRUE(waitUntil([&] { return DeleteFileW(exe.c_str()) != 0; }, 30s));
    }

    // GoogleTest builds a new fixture for each test, so each has its own folder.
    TempFolder dir_;
};

// Compares the whole text without regard to case, so a closing backslash on one side only makes a
// difference. Also used for command lines.
bool sameFolder(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// What the worker saw, handed over through events.
struct ObservedLaunch {
    // The events are manual-reset and start unset: once set they stay set, so a signal sent before
    // the other side waits is not lost.
    OwnedHandle entered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OwnedHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OwnedHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    DWORD threadId = 0;
    LaunchRequest request;
    // Stays false when the wait for the release runs out.
    bool heldUntilReleased = false;
};
// The observer is a plain function without a context argument, so it finds the test's record here.
// Must be set before the observer is installed.
ObservedLaunch* observed = nullptr;

// Keeps the worker until the test releases it, which it does only once
// launchItem has returned: a caller that waited for the worker would stall here.
void holdWorker(const LaunchRequest& request) {
    observed->threadId = GetCurrentThreadId();
    observed->request = request;
    SetEvent(observed->entered.get());
    // The wait is limited to 10 seconds, so a stalled caller shows up as a failed expectation and
    // not as a hung run.
    observed->heldUntilReleased = WaitForSingleObject(observed->release.get(), 10000) == WAIT_OBJECT_0;
    SetEvent(observed->done.get());
}

TEST_F(MarkerLaunch, ProgramStartsOnAWorkerInItsOwnFolder) {
    // A space and non-ASCII letters in the folder test the quoting and the character conversion
    // along the way.
    const std::wstring exe = installMarker(L"启动 folder\\app.exe");
    const std::wstring folder = exe.substr(0, exe.rfind(L'\\'));
    ObservedLaunch launch;
    observed = &launch;
    setLaunchObserver(&holdWorker);

    launchItem(appItem(exe));
    SetEvent(launch.release.get());
    // Longer than the worker's own 10 second limit, so `done` comes even if the release was
    // missed. The worker's fields are read only after it.
    ASSERT_EQ(WaitForSingleObject(launch.done.get(), 30000), WAIT_OBJECT_0);
    // Removed while `launch` still exists, because the observer writes to it through `observed`.
    setLaunchObserver(nullptr);
    EXPECT_NE(launch.threadId, GetCurrentThreadId());
    EXPECT_TRUE(launch.heldUntilReleased);
    EXPECT_EQ(launch.request.target, exe);
    EXPECT_EQ(launch.request.workingFolder, folder);

    Marker marker;
    ASSERT_TRUE(readMarker(exe, marker));
    EXPECT_TRUE(sameFolder(marker.currentFolder, folder)) << narrow(marker.currentFolder);
    // Just the quoted path: no arguments and no trailing space.
    EXPECT_EQ(marker.commandLine, L"\"" + exe + L"\"");
    waitForExit(exe);
}

// The program folder is the test program's own, where the marker program is built.
TEST_F(MarkerLaunch, RelativePathStartsFromTheProgramFolder) {
    const std::wstring built = buildPath("tests/launch/launch_marker.exe");
    const std::wstring builtFolder = built.substr(0, built.rfind(L'\\'));
    // A marker left by an earlier run would satisfy readMarker at once with old content.
    DeleteFileW((built + L".marker").c_str());

    // The steps lead out of the program folder and back in through its name. The built program
    // itself is started here, so waitForExit is not used: it would delete the file that
    // installMarker copies.
    launchItem(appItem(L"..\\launch\\.\\launch_marker.exe"));
    Marker marker;
    ASSERT_TRUE(readMarker(built, marker));
    EXPECT_TRUE(sameFolder(marker.currentFolder, builtFolder)) << narrow(marker.currentFolder);
    EXPECT_TRUE(sameFolder(marker.commandLine, L"\"" + built + L"\"")) << narrow(marker.commandLine);
    // The program ends by itself right after writing its marker.
    EXPECT_TRUE(waitUntil([&] { return DeleteFileW((built + L".marker").c_str()) != 0; }, 30s));
}

TEST_F(MarkerLaunch, ShortcutIsOpenedThroughTheShell) {
    const std::wstring exe = installMarker(L"target\\app.exe");
    const std::wstring link = dir_.path(L"links\\App.lnk");
    createFolders(dir_.path(L"links"));
    ASSERT_TRUE(createShortcut(link, exe));

    // The link's path is absolute, so the empty program folder plays no part.
    LaunchRequest request = makeLaunchRequest(appItem(link), L"");
    EXPECT_EQ(request.workingFolder, dir_.path(L"links"));
    // A shortcut is no program, so only the shell's open can have started the marker.
    runLaunchRequest(new LaunchRequest(request));
    Marker marker;
    // EXPECT lets the test go on to waitForExit even when the marker is missing.
    EXPECT_TRUE(readMarker(exe, marker));
    waitForExit(exe);
}

TEST_F(MarkerLaunch, TargetsWithoutAProgramEndQuietly) {
    const std::wstring unknown = dir_.write(L"data.tavlo-unknown", "no handler for this");
    // A file type without a handler, a missing file, and a file whose folder, the working folder
    // of the request, is missing too.
    const std::wstring targets[] = {unknown, dir_.path(L"missing.exe"), dir_.path(L"missing folder\\tool.exe")};
    for (const std::wstring& target : targets) {
        SCOPED_TRACE(narrow(target));
        runLaunchRequest(new LaunchRequest(makeLaunchRequest(appItem(target), L"")));
    }
    // A null request must be accepted and do nothing.
    runLaunchRequest(nullptr);
    EXPECT_TRUE(fileExists(unknown));
}

}  // namespace
