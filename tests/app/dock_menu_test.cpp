// The bar's right-click menu on a live dock, opened with real right clicks and chosen from
// with keys: one menu per click, and its commands on config.json and the bar.
#include <gtest/gtest.h>

#include "app/live_dock.h"
#include "config/config_file.h"
#include "dialogs/app_dialog.h"
#include "dialogs/group_dialog.h"
#include "dock/context_menu.h"
#include "support/model_items.h"

using namespace std::chrono_literals;

namespace {

// Partitions of one app each, "p<i>" holding "a<i>"; the apps' files do not exist.
std::string partitionsConfig(int count) {
    std::string partitions;
    for (int i = 0; i < count; ++i) {
        std::string partition = R"({"id": "pN", "name": "PN", "apps": [
            {"id": "aN", "name": "AN", "path": "C:\\nowhere\\aN.exe"}]})";
        for (size_t at = partition.find('N'); at != std::string::npos; at = partition.find('N', at + 1))
            partition[at] = static_cast<char>('0' + i);
        if (i > 0) partitions += ",";
        partitions += partition;
    }
    return R"({"partitions": [)" + partitions + "]}";
}

const char kThreeApps[] = R"({"partitions": [{"id": "main", "name": "A", "apps": [
    {"id": "one", "name": "One", "path": "C:\\nowhere\\one.exe"},
    {"id": "two", "name": "Two", "path": "C:\\nowhere\\two.exe"},
    {"id": "three", "name": "Three", "path": "C:\\nowhere\\three.exe"}]}]})";

int windowWidth(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r.right - r.left;
}

std::vector<std::wstring> partitionIds(const DockConfig& config) {
    std::vector<std::wstring> ids;
    for (const Partition& partition : config.partitions) ids.push_back(partition.id);
    return ids;
}

// Waits for the dialog of the class, puts the text into the field beside the label and confirms.
void confirmDialog(const wchar_t* className, const std::wstring& label, const std::wstring& text,
                   std::wstring* shown = nullptr) {
    HWND dialog = waitForOwnWindow(className);
    ASSERT_NE(dialog, nullptr);
    HWND field = fieldBesideLabel(dialog, label);
    if (shown) *shown = textOf(field);
    setTextOf(field, text);
    postCommand(dialog, 1);
    EXPECT_TRUE(waitForWindowGone(dialog));
}

}  // namespace

TEST(DockMenu, OneRightClickOpensExactlyOneMenu) {
    LiveDock live(partitionsConfig(2));
    // On a partition background (the caption area) and on an icon (the client area).
    for (const POINT point : {live.partitionBackground(1), live.cellCentre(0)}) {
        int menusSeen = 0;
        std::vector<SeenMenuEntry> entries;
        whileServing([&] {
            rightClickAt(point);
            HWND menu = waitForOwnMenu();
            entries = menuEntries(menu);
            while (menu) {
                ++menusSeen;
                dismissMenu();
                // A second menu would open before the dock's thread is back in its loop.
                const unsigned mark = servingMark();
                menu = nullptr;
                EXPECT_TRUE(waitUntil([&] { return servedSince(mark) || (menu = findOwnWindow(L"#32768")); }, 20s));
            }
        });
        EXPECT_EQ(menusSeen, 1);
        ASSERT_FALSE(entries.empty());
        if (entries.size() == 2) {
            EXPECT_EQ(entries, (std::vector<SeenMenuEntry>{{kCommandEditApp, L"编辑"}, {kCommandDelete, L"删除"}}));
        } else {
            EXPECT_EQ(entries.size(), 12u);
            EXPECT_EQ(entries[5], (SeenMenuEntry{kCommandMergePartition, L"删除分区(合并)"}));
        }
    }
}

// One modal dialog at a time: a right click while one is open brings it to the front.
TEST(DockMenu, WhileADialogIsOpenARightClickOpensNoMenu) {
    LiveDock live(kThreeApps);
    const POINT icon = live.cellCentre(1);
    HWND menuMeanwhile = nullptr;
    bool dialogStayed = false;
    rightClickAndChoose(live.partitionBackground(0), kCommandAddApp, [&] {
        HWND dialog = waitForOwnWindow(kAppDialogClass);
        ASSERT_NE(dialog, nullptr);
        // The bar in front, so that the click is seen handled when the dialog comes back.
        SetForegroundWindow(live.hwnd());
        ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == live.hwnd(); }, 10s));
        rightClickAt(icon);
        EXPECT_TRUE(waitUntil([&] { return GetForegroundWindow() == dialog; }, 10s));
        menuMeanwhile = findOwnWindow(L"#32768");
        if (menuMeanwhile) dismissMenu();
        dialogStayed = IsWindowVisible(dialog) != 0;
        postClose(dialog);
        EXPECT_TRUE(waitForWindowGone(dialog));
    });
    EXPECT_EQ(menuMeanwhile, nullptr);
    EXPECT_TRUE(dialogStayed);
    EXPECT_EQ(itemIds(loadConfig(live.dock().configFile()).partitions[0].apps), L"one,two,three");
}

// A group keeps its place; an edited app goes to the end of its partition.
TEST(DockMenu, EditingAGroupOrAnAppChangesTheFileAndTheBar) {
    LiveDock live(R"({"partitions": [{"id": "main", "name": "A", "apps": [
        {"id": "one", "name": "One", "path": "C:\\windows\\notepad.exe"},
        {"id": "g", "name": "G", "type": "group", "children": []}]}]})");
    std::wstring groupShown;
    rightClickAndChoose(live.cellCentre(1), kCommandEditGroup,
                        [&] { confirmDialog(kGroupDialogClass, L"名称", L"工具", &groupShown); });
    std::wstring appShown;
    rightClickAndChoose(live.cellCentre(0), kCommandEditApp,
                        [&] { confirmDialog(kAppDialogClass, L"名称", L"Uno", &appShown); });
    EXPECT_EQ(groupShown, L"G");
    EXPECT_EQ(appShown, L"One");
    for (const DockConfig& config : {loadConfig(live.dock().configFile()), live.dock().liveConfig()}) {
        ASSERT_EQ(itemIds(config.partitions[0].apps), L"g,one");
        EXPECT_EQ(config.partitions[0].apps[0].name, L"工具");
        EXPECT_EQ(config.partitions[0].apps[0].type, ItemType::group);
        EXPECT_EQ(config.partitions[0].apps[1].name, L"Uno");
        EXPECT_EQ(config.partitions[0].apps[1].path, L"C:\\windows\\notepad.exe");
    }
}

TEST(DockMenu, MergingAPartitionAppendsItsItemsToItsNeighbourAndSaves) {
    LiveDock live(partitionsConfig(4));
    const int widthBefore = windowWidth(live.hwnd());

    // The first partition goes into the second one.
    rightClickAndChoose(live.partitionBackground(0), kCommandMergePartition);
    DockConfig saved = loadConfig(live.dock().configFile());
    EXPECT_EQ(partitionIds(saved), (std::vector<std::wstring>{L"p1", L"p2", L"p3"}));
    EXPECT_EQ(itemIds(saved.partitions[0].apps), L"a1,a0");
    // One separator less, one cell and one gap more.
    EXPECT_EQ(windowWidth(live.hwnd()), widthBefore - 30 - 68 + 56);

    // A middle partition goes into the one on its left.
    rightClickAndChoose(live.partitionBackground(1), kCommandMergePartition);
    saved = loadConfig(live.dock().configFile());
    EXPECT_EQ(partitionIds(saved), (std::vector<std::wstring>{L"p1", L"p3"}));
    EXPECT_EQ(itemIds(saved.partitions[0].apps), L"a1,a0,a2");
    EXPECT_EQ(itemIds(saved.partitions[1].apps), L"a3");
    EXPECT_EQ(partitionIds(live.dock().liveConfig()), partitionIds(saved));
}

TEST(DockMenu, DeleteSavesAtOnceAndKeepsWhatTheFileGainedMeanwhile) {
    LiveDock live(kThreeApps);
    const int widthBefore = windowWidth(live.hwnd());
    std::string handEdited = kThreeApps;
    handEdited.insert(handEdited.find("]}"), R"(, {"id": "four", "name": "Four", "path": "C:\\nowhere\\four.exe"})");

    whileServing([&] {
        rightClickAt(live.cellCentre(1));
        ASSERT_NE(waitForOwnMenu(), nullptr);
        // Another program writes the file while the menu is open; the dock has not read it yet.
        live.folder().write(L"config.json", handEdited);
        EXPECT_TRUE(chooseMenuCommand(kCommandDelete));
    });

    EXPECT_EQ(itemIds(loadConfig(live.dock().configFile()).partitions[0].apps), L"one,three,four");
    EXPECT_EQ(itemIds(live.dock().liveConfig().partitions[0].apps), L"one,three,four");
    EXPECT_EQ(windowWidth(live.hwnd()), widthBefore);  // one item gone, one come
}

TEST(DockMenu, NewAndRenamedPartitions) {
    LiveDock live(kThreeApps);
    const int widthBefore = windowWidth(live.hwnd());

    rightClickAndChoose(live.partitionBackground(0), kCommandAddPartition,
                        [] { confirmDialog(kPartitionDialogClass, L"名称", L"工作"); });
    DockConfig saved = loadConfig(live.dock().configFile());
    ASSERT_EQ(saved.partitions.size(), 2u);
    EXPECT_EQ(saved.partitions[1].name, L"工作");
    EXPECT_FALSE(saved.partitions[1].id.empty());
    EXPECT_TRUE(saved.partitions[1].apps.empty());
    // A separator and an empty partition's one cell.
    EXPECT_EQ(windowWidth(live.hwnd()), widthBefore + 30 + 68);

    std::wstring shown;
    rightClickAndChoose(live.partitionBackground(0), kCommandRenamePartition,
                        [&] { confirmDialog(kPartitionDialogClass, L"名称", L"甲", &shown); });
    EXPECT_EQ(shown, L"A");
    saved = loadConfig(live.dock().configFile());
    ASSERT_EQ(saved.partitions.size(), 2u);
    EXPECT_EQ(saved.partitions[0].id, L"main");
    EXPECT_EQ(saved.partitions[0].name, L"甲");
    EXPECT_EQ(itemIds(saved.partitions[0].apps), L"one,two,three");
    EXPECT_EQ(live.dock().liveConfig().partitions[0].name, L"甲");
}

TEST(DockMenu, CheckForUpdatesStartsTheUpdaterOnceOrSaysItIsMissing) {
    {
        LiveDock live(kThreeApps);
        SeenMessageBox box;
        rightClickAndChoose(live.partitionBackground(0), kCommandCheckUpdate, [&] {
            box = waitForMessageBox(L"检查更新");
            answerMessageBox(box);
        });
        EXPECT_EQ(box.text, L"更新程序不存在，请重新安装。");
    }

    LiveDock live(kThreeApps);
    const std::wstring updater = live.folder().path(L"updater.exe");
    ASSERT_TRUE(CopyFileW(buildPath("tests/launch/launch_marker.exe").c_str(), updater.c_str(), FALSE));
    rightClickAndChoose(live.partitionBackground(0), kCommandCheckUpdate);
    ASSERT_TRUE(pumpUntil([&] { return fileExists(updater + L".runs"); }, 30000));
    // The silent check five minutes after the start does not follow.
    EXPECT_FALSE(KillTimer(live.hwnd(), 2));
    pumpMessages(1000);
    const std::string runs = readFileBytes(updater + L".runs");
    EXPECT_EQ(runs.find("\r\n"), runs.size() - 2) << runs;  // one start
    EXPECT_NE(runs.find("--mode=ui --app-path="), std::string::npos) << runs;
}

TEST(DockMenu, ExitEndsTheProgramLoopWithZero) {
    LiveDock live(kThreeApps);
    const POINT point = live.partitionBackground(0);
    DriverThread driver([&] {
        rightClickAt(point);
        EXPECT_TRUE(chooseMenuCommand(kCommandExit));
    });
    // The program's own loop; a guard ends it with another code should nothing come.
    const UINT_PTR guard = SetTimer(nullptr, 0, 30000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, guard);
    driver.join();
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_TRUE(IsWindow(live.hwnd()));  // the program ends without destroying the window first
}

// A deletion can be taken back: every menu of the bar then starts with the entry and a
// separator; choosing it puts the item back where it stood, and the entry goes.
TEST(DockMenu, AnUndoEntryStartsEveryMenuAndBringsTheItemBack) {
    LiveDock live(kThreeApps);
    rightClickAndChoose(live.cellCentre(1), kCommandDelete);
    ASSERT_EQ(itemIds(loadConfig(live.dock().configFile()).partitions[0].apps), L"one,three");

    std::vector<SeenMenuEntry> background;
    std::vector<SeenMenuEntry> icon;
    whileServing([&] {
        for (auto [point, seen] : {std::pair{live.partitionBackground(0), &background}, {live.cellCentre(0), &icon}}) {
            rightClickAt(point);
            HWND menu = waitForOwnMenu();
            ASSERT_NE(menu, nullptr);
            *seen = menuEntries(menu);
            EXPECT_FALSE(chooseMenuCommand(0));  // closed with nothing chosen
        }
    });
    for (const std::vector<SeenMenuEntry>* entries : {&background, &icon}) {
        ASSERT_GE(entries->size(), 3u);
        EXPECT_EQ((*entries)[0], (SeenMenuEntry{kCommandUndo, L"撤销删除「Two」"}));
        EXPECT_EQ((*entries)[1].command, 0u);  // the separator
    }
    EXPECT_EQ(icon[2], (SeenMenuEntry{kCommandEditApp, L"编辑"}));

    rightClickAndChoose(live.partitionBackground(0), kCommandUndo);
    EXPECT_EQ(itemIds(loadConfig(live.dock().configFile()).partitions[0].apps), L"one,two,three");
    EXPECT_EQ(itemIds(live.dock().liveConfig().partitions[0].apps), L"one,two,three");
    whileServing([&] {
        rightClickAt(live.partitionBackground(0));
        HWND menu = waitForOwnMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menuEntries(menu).front().command, static_cast<UINT>(kCommandAddApp));
        chooseMenuCommand(0);
    });
}
