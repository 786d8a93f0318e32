// The live dock follows its config.json: other writers' changes are applied without a
// message, once the file is quiet; its own saves are not applied again; a broken file is
// applied as WM_DOCK_RELOAD applies it and kept at the next save; the settings window
// saves over a dock that moved and gained an item meanwhile.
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

TEST(DockFollowsItsFile, ABrokenFileIsAppliedAsAReloadAndKeptAtTheNextSave) {
    LiveDock live(twoApps());
    const std::string broken = R"({"dock": {"iconSize": 48}, "partitions": [ {"id": )";
    live.folder().write(L"config.json", broken);
    ASSERT_TRUE(pumpUntil([&] { return live.dock().liveConfig().partitions.empty(); }, 5000));
    const int followedWidth = windowWidth(live.hwnd());
    EXPECT_EQ(followedWidth, 50);  // the defaults with no partitions
    EXPECT_EQ(live.dock().liveConfig().dock.iconSize, 36);

    // WM_DOCK_RELOAD on the same file gives the same bar.
    SendMessageW(live.hwnd(), WM_DOCK_RELOAD, 0, 0);
    EXPECT_EQ(windowWidth(live.hwnd()), followedWidth);
    EXPECT_TRUE(live.dock().liveConfig().partitions.empty());
    EXPECT_TRUE(keptConfigCopies(live.folder()).empty());

    // The dock's next save keeps the broken bytes beside the file first.
    SendMessageW(live.hwnd(), WM_EXITSIZEMOVE, 0, 0);
    const std::vector<std::wstring> kept = keptConfigCopies(live.folder());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(live.folder().read(kept[0]), broken);
    EXPECT_FALSE(loadConfig(live.dock().configFile()).partitions.empty());
}

TEST(DockFollowsItsFile, TheSettingsWindowSavesOverADockThatChangedMeanwhile) {
    LiveDock live(twoApps());
    const std::wstring runKey = L"Software\\TavloTests\\FollowRun";
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, runKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (key) RegCloseKey(key);

    HWND settings = openSettingsWindow(live.hwnd(), live.dock().configFile(), runKey);
    ASSERT_NE(settings, nullptr);
    setTextOf(fieldBesideLabel(settings, L"图标大小"), L"40");

    // While it is open the dock is moved and gains an item.
    SetWindowPos(live.hwnd(), nullptr, 150, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(live.hwnd(), WM_EXITSIZEMOVE, 0, 0);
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
