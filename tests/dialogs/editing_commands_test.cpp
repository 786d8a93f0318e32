// The editing commands through their real dialogs on a real config.json, while the
// "dock" changes the file and its live configuration inside the dialog's loop.
#include "dialogs/editing_commands.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "config/config_edit.h"
#include "config/config_file.h"
#include "dialogs/app_dialog.h"
#include "dialogs/group_dialog.h"
#include "support/model_items.h"
#include "support/test_support.h"
#include "support/window_driver.h"

using namespace std::chrono_literals;

namespace {

DockItem namedGroup(const wchar_t* id, const wchar_t* name, std::vector<DockItem> children = {}) {
    DockItem item = testGroup(id, std::move(children));
    item.name = name;
    return item;
}

// config.json in a folder of its own: partition A holds a1, a2, a3 and the group G (member
// g1); partition B holds b1 and the unnamed group H. Every app names a real program.
struct DockFile {
    // Must stay the first member: path and tool are initialized in declaration order, and both
    // call into dir.
    TempFolder dir;
    std::wstring path = dir.path(L"config.json");
    std::wstring tool = dir.write(L"tool.exe", "MZ");
    // Tests address these items by index: in A, a1 is 0, a2 is 1, a3 is 2 and G is 3; in B, b1 is
    // 0 and H is 1. Reordering them breaks lookups such as live.partitions[0].apps[3], which
    // expects G.
    DockFile() {
        DockConfig config;
        config.partitions.push_back(Partition{L"A",
                                              L"甲",
                                              {testApp(L"a1", tool), testApp(L"a2", tool), testApp(L"a3", tool),
                                               namedGroup(L"G", L"常用", {testApp(L"g1", tool)})}});
        config.partitions.push_back(Partition{L"B", L"乙", {testApp(L"b1", tool), namedGroup(L"H", L"")}});
        EXPECT_TRUE(saveConfig(config, path));
    }
    DockConfig load() const { return loadConfig(path); }
    std::string bytes() const { return dir.read(L"config.json"); }
};

// Runs an action once on the interface thread inside the dialog's loop, as the dock's own
// messages run there while a dialog is open.
std::function<void()> pendingAction;
// The driver thread polls this flag while the interface thread clears it, hence the atomic.
// pendingAction is a plain object because it is both assigned and called on the interface thread.
std::atomic<bool> actionPending{false};

// Windows picks the id of a timer that has no window, so the callback takes it from its parameter.
// Killing the timer first keeps it from firing again if the action dispatches messages. The flag
// falls after the action has returned, so a driver that sees it false finds the file already
// changed.
void CALLBACK runPendingAction(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    pendingAction();
    actionPending = false;
}

// Call this on the thread that will run the dialog, before starting the driver: a windowless timer
// belongs to the calling thread and fires when that thread dispatches messages, here in the
// dialog's loop. A driver started earlier could find the flag still false and confirm ahead of the
// action.
void duringTheDialog(std::function<void()> action) {
    pendingAction = std::move(action);
    actionPending = true;
    SetTimer(nullptr, 0, 100, &runPendingAction);
}

// Waits for the dialog of the class and for a pending action, then sets the field beside
// the label and confirms.
void confirmDialog(const wchar_t* className, const std::wstring& label, const std::wstring& text) {
    HWND dialog = waitForOwnWindow(className);
    ASSERT_NE(dialog, nullptr);
    // Without duringTheDialog the flag is already false and this passes at once. With it, the
    // confirmation cannot overtake the change to the file.
    EXPECT_TRUE(waitUntil([] { return !actionPending; }, 20s));
    setTextOf(fieldBesideLabel(dialog, label), text);
    postCommand(dialog, 1);
    EXPECT_TRUE(waitForWindowGone(dialog));
}

void closeDialog(const wchar_t* className) {
    HWND dialog = waitForOwnWindow(className);
    ASSERT_NE(dialog, nullptr);
    postClose(dialog);
    EXPECT_TRUE(waitForWindowGone(dialog));
}

}  // namespace

TEST(EditingCommands, OnlyTopLevelGroupsInPartitionOrderAreOffered) {
    DockFile file;
    const DockConfig live = file.load();
    const std::vector<DockItem> groups = topLevelGroups(live);
    EXPECT_EQ(itemIds(groups), L"G,H");
    ASSERT_EQ(groups[0].children.size(), 1u);

    DriverThread driver([] {
        HWND dialog = waitForOwnWindow(kAppDialogClass);
        ASSERT_NE(dialog, nullptr);
        HWND list = GetDlgItem(dialog, 7);
        EXPECT_EQ(comboEntries(list), (std::vector<std::wstring>{L"不加入组", L"常用", L"未命名组"}));
        setTextOf(fieldBesideLabel(dialog, L"路径"), buildPath("CMakeCache.txt"));
        // CB_SETCURSEL changes the selection without telling the parent, so the CBN_SELCHANGE that
        // a user's click would cause is posted by hand below. Index 2 is H: entry 0 is the choice
        // of no group and entry 1 is G.
        SendMessageW(list, CB_SETCURSEL, 2, 0);
        // Posted in order: the choice is taken before the confirmation.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(7, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        postCommand(dialog, 1);
        EXPECT_TRUE(waitForWindowGone(dialog));
    });
    // Partition A is named as the target, but the chosen group lies in B. The group decides: the
    // new app becomes a child of H, and A's own list stays a1,a2,a3,G.
    const EditCommandResult added = addAppCommand(nullptr, file.path, live, L"A");
    driver.join();
    EXPECT_TRUE(added.saved);
    EXPECT_EQ(added.item.parentId, L"H");
    const DockConfig saved = file.load();
    EXPECT_EQ(itemIds(saved.partitions[0].apps), L"a1,a2,a3,G");
    ASSERT_EQ(saved.partitions[1].apps[1].children.size(), 1u);
    EXPECT_EQ(saved.partitions[1].apps[1].children[0].id, added.item.id);
}

TEST(EditingCommands, CancellingLeavesTheFileAsItWas) {
    DockFile file;
    const std::string before = file.bytes();
    const DockConfig live = file.load();
    struct Case {
        const char* name;
        const wchar_t* dialogClass;
        std::function<EditCommandResult()> command;
        // How a cancelled result looks depends on the command: an app comes back with an empty
        // path, when edited still with its id, and a group with an empty name.
        std::function<bool(const DockItem&)> cancelled;
    } cases[] = {
        {"add app", kAppDialogClass, [&] { return addAppCommand(nullptr, file.path, live, L"A"); },
         [](const DockItem& item) { return item.path.empty(); }},
        {"edit app", kAppDialogClass,
         [&] { return editAppCommand(nullptr, live.partitions[0].apps[1], live, file.path, L"A"); },
         [](const DockItem& item) { return item.path.empty() && item.id == L"a2"; }},
        {"add group", kGroupDialogClass, [&] { return addGroupCommand(nullptr, file.path, L"B"); },
         [](const DockItem& item) { return item.name.empty(); }},
        {"edit group", kGroupDialogClass,
         [&] { return editGroupCommand(nullptr, live.partitions[0].apps[3], file.path); },
         [](const DockItem& item) { return item.name.empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverThread driver([&] { closeDialog(c.dialogClass); });
        const EditCommandResult result = c.command();
        driver.join();
        EXPECT_FALSE(result.saved);
        EXPECT_TRUE(c.cancelled(result.item));
        // Comparing bytes rather than the loaded configuration also catches a rewrite that holds
        // the same items in another layout.
        EXPECT_EQ(file.bytes(), before);
    }
}

TEST(EditingCommands, AnEditKeepsWhatTheDockDidMeanwhile) {
    DockFile file;
    DockConfig live = file.load();
    // While the dialog is open, a2 is dragged to the front of B, a file is dropped onto A,
    // and the dock re-reads the file: the slot it was opened on now holds a3.
    duringTheDialog([&] {
        DockConfig changed = file.load();
        moveItem(changed, 0, 1, 1, 0);
        changed.partitions[0].apps.push_back(testApp(L"dropped", file.tool));
        ASSERT_TRUE(saveConfig(changed, file.path));
        // live is the object whose item was handed to editAppCommand, and this replaces its
        // contents while that call is still waiting for the dialog. Slot 1 no longer identifies
        // the item being edited.
        live = file.load();
    });
    DriverThread driver([] { confirmDialog(kAppDialogClass, L"名称", L"改过"); });
    // Partition A and slot 1 are both out of date by the time the dialog is confirmed. The new
    // name has to reach a2 in partition B, while the move and the dropped app survive.
    const EditCommandResult edited = editAppCommand(nullptr, live.partitions[0].apps[1], live, file.path, L"A");
    driver.join();
    EXPECT_TRUE(edited.saved);
    EXPECT_EQ(edited.item.id, L"a2");

    const DockConfig saved = file.load();
    EXPECT_EQ(itemIds(saved.partitions[0].apps), L"a1,a3,G,dropped");
    EXPECT_EQ(itemIds(saved.partitions[1].apps), L"b1,H,a2");
    EXPECT_EQ(saved.partitions[1].apps.back().name, L"改过");
    EXPECT_EQ(saved.partitions[0].apps[1].name, L"a3");  // the item now in the slot is untouched
}

TEST(EditingCommands, AnItemDeletedDuringItsDialogIsNotBroughtBack) {
    struct Case {
        const char* name;
        // Must be the index that the edit function below uses, since the action deletes by it: 1
        // is a2 and 3 is G.
        int slot;  // in partition A
        const wchar_t* dialogClass;
        std::function<EditCommandResult(const DockFile&, const DockConfig&)> edit;
    } cases[] = {
        {"an app", 1, kAppDialogClass,
         [](const DockFile& file, const DockConfig& live) {
             return editAppCommand(nullptr, live.partitions[0].apps[1], live, file.path, L"A");
         }},
        {"a group", 3, kGroupDialogClass,
         [](const DockFile& file, const DockConfig& live) {
             return editGroupCommand(nullptr, live.partitions[0].apps[3], file.path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockFile file;
        DockConfig live = file.load();
        std::string afterDelete;
        duringTheDialog([&] {
            DockConfig changed = file.load();
            deleteItem(changed, 0, c.slot);
            ASSERT_TRUE(saveConfig(changed, file.path));
            // Taken right after the deletion, so the final comparison shows that the confirmed
            // edit left the file untouched.
            afterDelete = file.bytes();
            live = file.load();
        });
        DriverThread driver([&] { confirmDialog(c.dialogClass, L"名称", L"改过"); });
        const EditCommandResult edited = c.edit(file, live);
        driver.join();
        EXPECT_FALSE(edited.saved);
        EXPECT_EQ(edited.item.name, L"改过");  // confirmed, yet there is nothing to write it into
        EXPECT_EQ(file.bytes(), afterDelete);
    }
}

TEST(EditingCommands, AddingAGroupAndEditingOne) {
    DockFile file;
    DriverThread adding([] { confirmDialog(kGroupDialogClass, L"名称", L"新组"); });
    // The id is given as b while the partition is called B: the difference in letter case must not
    // keep the group from landing there, as the third item at index 2.
    const EditCommandResult added = addGroupCommand(nullptr, file.path, L"b");
    adding.join();
    EXPECT_TRUE(added.saved);
    DockConfig saved = file.load();
    ASSERT_EQ(saved.partitions[1].apps.size(), 3u);
    EXPECT_EQ(saved.partitions[1].apps[2].name, L"新组");
    EXPECT_EQ(saved.partitions[1].apps[2].type, ItemType::group);

    DockConfig live = saved;
    duringTheDialog([&] {
        DockItem late = testApp(L"late", file.tool);
        // parentId sends the app into G, with the partition argument left empty. The item passed
        // to editGroupCommand still lists g1 alone, so saving it whole would drop this one.
        late.parentId = L"G";
        ASSERT_TRUE(addApp(late, file.path, L""));
    });
    DriverThread editing([] { confirmDialog(kGroupDialogClass, L"名称", L"改名"); });
    const EditCommandResult edited = editGroupCommand(nullptr, live.partitions[0].apps[3], file.path);
    editing.join();
    EXPECT_TRUE(edited.saved);
    saved = file.load();
    EXPECT_EQ(saved.partitions[0].apps[3].name, L"改名");
    EXPECT_EQ(itemIds(saved.partitions[0].apps[3].children), L"g1,late");  // members added meanwhile stay
}

TEST(EditingCommands, HandCopiedItemsStayTwoItems) {
    TempFolder dir;
    const std::wstring tool = dir.write(L"tool.exe", "MZ");
    std::string entry = R"({"id": "same", "name": "NAME", "path": "PATH", "type": "app"})";
    std::string escaped = narrow(tool);
    // Doubles each backslash for JSON. The search resumes two characters on, past the pair just
    // written; otherwise it would find the inserted backslash again and never end. For C:\t the
    // hit is at 2, the text becomes C:\\t, and the search goes on from 4.
    for (size_t at = escaped.find('\\'); at != std::string::npos; at = escaped.find('\\', at + 2))
        escaped.replace(at, 1, "\\\\");
    entry.replace(entry.find("PATH"), 4, escaped);
    // Each call replaces the placeholder in a copy, so entry still has it for the next name.
    auto named = [&](const char* name) { return std::string(entry).replace(entry.find("NAME"), 4, name); };
    const std::wstring path = dir.write(L"config.json", R"({"partitions": [{"id": "A", "name": "", "apps": [)" +
                                                            named("one") + ", " + named("two") + "]}]}");
    const DockConfig live = loadConfig(path);
    ASSERT_EQ(live.partitions[0].apps.size(), 2u);

    DriverThread driver([] { confirmDialog(kAppDialogClass, L"名称", L"edited"); });
    // Both entries share id and path, so the id alone cannot tell which one was opened. Editing
    // slot 1 must rename "two" and leave "one" as it is.
    const EditCommandResult edited = editAppCommand(nullptr, live.partitions[0].apps[1], live, path, L"A");
    driver.join();
    EXPECT_TRUE(edited.saved);
    const DockConfig saved = loadConfig(path);
    ASSERT_EQ(saved.partitions[0].apps.size(), 2u);
    EXPECT_EQ(saved.partitions[0].apps[0].name, L"one");
    EXPECT_EQ(saved.partitions[0].apps[0].id, L"same");
    EXPECT_EQ(saved.partitions[0].apps[1].name, L"edited");
    EXPECT_EQ(saved.partitions[0].apps[1].path, tool);
}
