// The live dock follows its config.json: other writers' changes are applied without a
// message, once the file is quiet; its own saves are not applied again; a broken file leaves
// the bar as it was; the settings window saves over a dock that moved and gained an item
// meanwhile.
#include <gtest/gtest.h>

#include "app/live_dock.h"
#include "config/config_edit.h"
#include "config/config_file.h"
#include "dialogs/settings_window.h"

namespace {

std::string twoApps(int iconSize = 36) {
    return R"({"dock": {"iconSize": )" + std::to_string(iconSize) + R"(}, "partitions": [
        {"id": "main", "name": "A", "apps": [
            {"id": "one", "name": "One", "path": "C:\\nowhere\\one.exe"},
            {"id": "two", "name": "Two", "path": "C:\\nowhere\\two.exe"}]}]})";
}

int windowWidth(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r.right - r.left;
}

// Gives the dock time to follow anything it would follow: the change notice and the fifth of
// a second of quiet it waits for, with room to spare.
void settle() {
    pumpMessages(1000);
}

}  // namespace

TEST(DockFollowsItsFile, AHandEditIsAppliedWithoutAMessage) {
    LiveDock live(twoApps());
    const int width = windowWidth(live.hwnd());
    const int applied = live.dock().applyCount();

    // Two cells of 36 and one gap grow by 2 x 12 with icons of 48.
    live.folder().write(L"config.json", twoApps(48));
    ASSERT_TRUE(pumpUntil([&] { return windowWidth(live.hwnd()) == width + 24; }, 5000));
    EXPECT_EQ(live.dock().liveConfig().dock.iconSize, 48);
    settle();
    EXPECT_EQ(live.dock().applyCount(), applied + 1);
}

TEST(DockFollowsItsFile, ItsOwnSavesAreNotAppliedAgain) {
    LiveDock live(twoApps());
    const int applied = live.dock().applyCount();
    SetWindowPos(live.hwnd(), nullptr, 120, 220, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(live.hwnd(), WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(live.waitForSaves());
    ASSERT_EQ(loadConfig(live.dock().configFile()).dock.x, 120);
    settle();
    EXPECT_EQ(live.dock().applyCount(), applied);

    // A reload after someone else's write applies once, and the watcher adds nothing.
    live.folder().write(L"config.json", twoApps(40));
    SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
    settle();
    EXPECT_EQ(live.dock().applyCount(), applied + 1);
}

TEST(DockFollowsItsFile, AFileStillBeingWrittenIsReadOnceItIsQuiet) {
    LiveDock live(twoApps());
    const int applied = live.dock().applyCount();
    const std::string document = twoApps(64);
    {
        OwnedFile file(CreateFileW(live.dock().configFile().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        // A slow writer: a few bytes every 50 ms for about a second.
        for (size_t done = 0; done < document.size();) {
            const size_t chunk = std::min<size_t>(document.size() / 20 + 1, document.size() - done);
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(file.get(), document.data() + done, static_cast<DWORD>(chunk), &written, nullptr));
            done += written;
            pumpMessages(50);
            EXPECT_EQ(live.dock().applyCount(), applied) << "read at " << done << " of " << document.size();
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return live.dock().liveConfig().dock.iconSize == 64; }, 5000));
    settle();
    EXPECT_EQ(live.dock().applyCount(), applied + 1);
}

// A file cut short or broken is nothing to show or to build on: the bar stays as it was, the
// dock's own save waits, and once the file is whole again it shows with the save on top.
TEST(DockFollowsItsFile, ABrokenFileLeavesTheBarAsItWasAndTheDocksSaveWaits) {
    LiveDock live(twoApps());
    const int width = windowWidth(live.hwnd());
    const int applied = live.dock().applyCount();
    const std::string broken = R"({"dock": {"iconSize": 48}, "partitions": [ {"id": )";
    live.folder().write(L"config.json", broken);
    settle();
    EXPECT_EQ(live.dock().applyCount(), applied);
    EXPECT_EQ(windowWidth(live.hwnd()), width);
    EXPECT_EQ(live.dock().liveConfig().apps.size(), 2u);

    // A reload of the same file changes nothing either.
    SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
    EXPECT_EQ(windowWidth(live.hwnd()), width);
    EXPECT_EQ(live.dock().liveConfig().apps.size(), 2u);

    // The end of a move is not written over the broken file.
    SetWindowPos(live.hwnd(), nullptr, 130, 230, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(live.hwnd(), WM_EXITSIZEMOVE, 0, 0);
    settle();
    EXPECT_EQ(live.folder().read(L"config.json"), broken);
    EXPECT_TRUE(keptConfigCopies(live.folder()).empty());

    // Whole again: the file shows, and the place goes into it.
    live.folder().write(L"config.json", twoApps(48));
    ASSERT_TRUE(pumpUntil([&] { return live.dock().liveConfig().dock.iconSize == 48; }, 5000));
    ASSERT_TRUE(live.waitForSaves());
    const DockConfig saved = loadConfig(live.dock().configFile());
    EXPECT_EQ(saved.dock.iconSize, 48);
    EXPECT_EQ(saved.dock.x, 130);
    EXPECT_EQ(saved.dock.y, 230);
    EXPECT_EQ(saved.apps.size(), 2u);
}

TEST(DockFollowsItsFile, TheSettingsWindowSavesOverADockThatChangedMeanwhile) {
    LiveDock live(twoApps());
    const std::wstring runKey = L"Software\\TavloTests\\FollowRun";
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, runKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (key) RegCloseKey(key);

    HWND settings = openSettingsWindow(
        live.hwnd(), live.dock().configFile(), [&] { SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0); }, runKey);
    ASSERT_NE(settings, nullptr);
    setTextOf(fieldBesideLabel(settings, L"图标大小"), L"40");

    // While it is open the dock is moved and gains an item.
    SetWindowPos(live.hwnd(), nullptr, 150, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(live.hwnd(), WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(live.waitForSaves());  // as the dock's menu does before a command
    DockItem added;
    added.name = L"Three";
    added.path = L"C:\\nowhere\\three.exe";
    ASSERT_TRUE(addApp(added, live.dock().configFile(), L"main"));
    SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
    settle();
    const int applied = live.dock().applyCount();

    SendMessageW(settings, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(settings, 1)));
    EXPECT_FALSE(IsWindow(settings));
    const DockConfig& shown = live.dock().liveConfig();
    EXPECT_EQ(shown.dock.iconSize, 40);
    EXPECT_EQ(shown.apps.size(), 3u);
    RECT place{};
    GetWindowRect(live.hwnd(), &place);
    EXPECT_EQ(place.left, 150);
    EXPECT_EQ(place.top, 250);
    settle();
    EXPECT_EQ(live.dock().applyCount(), applied + 1);  // the reload it sent, nothing more
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TavloTests");
}

namespace {

// The end of a move of the bar to (x, y), as the system ends one.
void moveBarTo(HWND dock, int x, int y) {
    SetWindowPos(dock, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(dock, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace

// A hand edit and, a moment later, the end of a move: the move goes onto the edit.
TEST(DockFollowsItsFile, AMoveRightAfterAHandEditKeepsTheEdit) {
    for (DWORD delay : {0u, 20u, 50u, 100u, 150u}) {
        SCOPED_TRACE(delay);
        LiveDock live(barDocument(30));
        live.folder().write(L"config.json", barDocument(31));
        pumpMessages(delay);
        moveBarTo(live.hwnd(), 140 + static_cast<int>(delay), 240);
        ASSERT_TRUE(pumpUntil([&] { return live.dock().liveConfig().apps.size() == 31; }, 5000));
        ASSERT_TRUE(live.waitForSaves());
        const DockConfig saved = loadConfig(live.dock().configFile());
        EXPECT_EQ(saved.apps.size(), 31u);
        EXPECT_EQ(saved.dock.x, 140 + static_cast<int>(delay));
        EXPECT_EQ(saved.dock.y, 240);
    }
}

// Writers that leave the file missing or half written for a while: the bar never shows the
// passing state, and a move just after the writer finished is saved onto the complete file.
TEST(DockFollowsItsFile, AMoveAroundADeleteAndRecreateOrATwoStepWriteKeepsTheFile) {
    const std::string whole = barDocument(12);
    struct Case {
        const char* name;
        std::function<void(TempFolder&)> firstStep;
    };
    const Case cases[] = {
        {"delete, then recreate", [](TempFolder& dir) { DeleteFileW(dir.path(L"config.json").c_str()); }},
        {"first half, then the rest",
         [&](TempFolder& dir) { dir.write(L"config.json", whole.substr(0, whole.size() / 2)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveDock live(barDocument(10));
        c.firstStep(live.folder());
        pumpMessages(300);                                     // longer than the quiet period
        EXPECT_EQ(live.dock().liveConfig().apps.size(), 10u);  // what the bar showed
        live.folder().write(L"config.json", whole);
        pumpMessages(50);
        moveBarTo(live.hwnd(), 160, 260);
        ASSERT_TRUE(pumpUntil([&] { return live.dock().liveConfig().apps.size() == 12; }, 5000));
        ASSERT_TRUE(live.waitForSaves());
        const DockConfig saved = loadConfig(live.dock().configFile());
        EXPECT_EQ(saved.apps.size(), 12u);
        EXPECT_EQ(saved.dock.x, 160);
    }
}
