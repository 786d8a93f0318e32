// The group and partition dialogs driven in-process: their choices, results and refusals.
#include "dialogs/group_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/window_driver.h"
#include "ui/dialog_loop.h"

using namespace std::chrono_literals;

namespace {

// Joins label and value, so that a single comparison covers both along with their order.
std::vector<std::wstring> labelsOf(const std::vector<IconChoice>& choices) {
    std::vector<std::wstring> labels;
    for (const IconChoice& choice : choices) labels.push_back(choice.label + L"=" + choice.value);
    return labels;
}

DockItem appItem(const wchar_t* id, const wchar_t* name, const wchar_t* path) {
    DockItem item;
    item.id = id;
    item.name = name;
    item.path = path;
    return item;
}

HWND comboOf(HWND dialog) {
    return GetDlgItem(dialog, 2);
}

// With nothing selected, CB_GETCURSEL gives CB_ERR, no text is copied for that index, and the
// zeroed buffer yields an empty string. CB_GETLBTEXT takes no length, so a label must fit in 255
// characters and the terminator.
std::wstring selectedLabel(HWND combo) {
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    wchar_t text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// The refusal of an empty name: a message box, then the dialog still open with its field.
void expectRefusal(HWND dialog, const wchar_t* message) {
    HWND name = fieldBesideLabel(dialog, L"名称");
    setTextOf(name, L"  \t ");
    // The command's handler stays inside the message box until it is answered, so the driver must
    // not wait for it: the command is posted, and the box is looked for next.
    postCommand(dialog, 1);
    SeenMessageBox box = waitForMessageBox(L"错误");
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text, message);
    EXPECT_TRUE(answerMessageBox(box));
    EXPECT_TRUE(IsWindow(dialog));
    // The refusal leaves the field as it was typed; trimming does not reach the text on screen.
    EXPECT_EQ(textOf(name), L"  \t ");
}

}  // namespace

TEST(GroupIconChoices, BuiltInsThenUnknownPngStemsOfTheFolder) {
    TempFolder folder;
    const std::wstring base = folder.root() + L"\\";
    const std::vector<std::wstring> builtIns = {L"设置 (settings)=settings", L"工具 (tools)=tools",
                                                L"文件夹 (folder)=folder"};
    EXPECT_EQ(labelsOf(groupIconChoices(base)), builtIns);  // no folder at all

    folder.write(L"resources\\icons\\groups\\SETTINGS.png", "png");  // a built-in value in other letters
    folder.write(L"resources\\icons\\groups\\Rocket.PNG", "png");
    folder.write(L"resources\\icons\\groups\\noextension", "png");
    folder.write(L"resources\\icons\\groups\\notes.txt", "txt");
    // A Windows wildcard search for *.png can also match longer extensions through short 8.3
    // names, so the extension itself has to be compared.
    folder.write(L"resources\\icons\\groups\\wide.pngx", "png");
    // A folder with a picture's name must not be offered as an icon.
    ASSERT_TRUE(createFolders(folder.path(L"resources\\icons\\groups\\x.png")));
    std::vector<std::wstring> expected = builtIns;
    // One of the six entries remains. Its extension counts although it is in capitals, and the
    // value is the file's stem in its own letters.
    expected.push_back(L"Rocket (自定义)=Rocket");
    EXPECT_EQ(labelsOf(groupIconChoices(base)), expected);
}

TEST(GroupDialog, AddingFormsAFreshGroupFromTheTrimmedNameAndTheChosenIcon) {
    TempFolder folder;
    folder.write(L"resources\\icons\\groups\\Rocket.png", "png");
    DriverThread driver([] {
        HWND dialog = waitForOwnWindow(kGroupDialogClass);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(textOf(dialog), L"添加组");
        EXPECT_NE(childWithText(dialog, L"Button", L"确认添加"), nullptr);
        // Three built-ins and Rocket make 4, which is why index 3 below picks Rocket.
        EXPECT_EQ(SendMessageW(comboOf(dialog), CB_GETCOUNT, 0, 0), 4);
        EXPECT_EQ(selectedLabel(comboOf(dialog)), L"设置 (settings)");
        expectRefusal(dialog, L"请填写组名称。");
        // The white space around the name goes, the space inside it stays.
        setTextOf(fieldBesideLabel(dialog, L"名称"), L" \r\n常用 工具\t");
        // CB_SETCURSEL sends no notification and none is posted here, so the confirmation has to
        // read the selection from the list itself.
        SendMessageW(comboOf(dialog), CB_SETCURSEL, 3, 0);
        postCommand(dialog, 1);
    });
    const DockItem group = runAddGroupDialog(nullptr, folder.root() + L"\\");
    driver.join();
    EXPECT_EQ(group.name, L"常用 工具");
    EXPECT_EQ(group.type, ItemType::group);
    EXPECT_EQ(group.builtinIcon, L"Rocket");
    EXPECT_EQ(group.id.size(), 36u);
    EXPECT_TRUE(group.children.empty());
    EXPECT_TRUE(group.path.empty());
    EXPECT_EQ(findOwnWindow(kGroupDialogClass), nullptr);
}

TEST(GroupDialog, EditingKeepsIdIconAndMembersAndFallsBackToTheFirstIcon) {
    TempFolder folder;
    DockItem old;
    old.id = L"g-1";
    old.name = L"旧名";
    old.type = ItemType::group;
    old.icon = L"custom.ico";
    old.builtinIcon = L"gone";  // not among the choices
    // Set to true so that the check at the end means something: the edited group comes back with
    // the flag false, while icon and children are carried over.
    old.useRelativePath = true;
    old.children.push_back(appItem(L"c-1", L"Member", L"C:\\m.exe"));
    DriverThread driver([] {
        HWND dialog = waitForOwnWindow(kGroupDialogClass);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(textOf(dialog), L"编辑组");
        EXPECT_EQ(textOf(fieldBesideLabel(dialog, L"名称")), L"旧名");
        // The old value "gone" matches no choice, so entry 0 is selected, and confirming without
        // touching the list stores "settings" in its place.
        EXPECT_EQ(selectedLabel(comboOf(dialog)), L"设置 (settings)");
        EXPECT_NE(childWithText(dialog, L"Button", L"确认添加"), nullptr);
        setTextOf(fieldBesideLabel(dialog, L"名称"), L"新名");
        postCommand(dialog, 1);
    });
    const DockItem group = runEditGroupDialog(nullptr, old, folder.root() + L"\\");
    driver.join();
    EXPECT_EQ(group.id, L"g-1");
    EXPECT_EQ(group.name, L"新名");
    EXPECT_EQ(group.builtinIcon, L"settings");
    EXPECT_EQ(group.icon, L"custom.ico");
    ASSERT_EQ(group.children.size(), 1u);
    EXPECT_EQ(group.children[0].id, L"c-1");
    EXPECT_FALSE(group.useRelativePath);
}

TEST(GroupDialog, CancelAndCloseReturnAnEmptyName) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "cancel button");
        DockItem old;
        old.id = L"g-1";
        old.name = L"组";
        old.type = ItemType::group;
        DriverThread driver([closeBox] {
            HWND dialog = waitForOwnWindow(kGroupDialogClass);
            ASSERT_NE(dialog, nullptr);
            // Control 3 is the cancel button. Both ways out must give an empty name although the
            // old group has one.
            closeBox ? postClose(dialog) : postCommand(dialog, 3);
        });
        EXPECT_TRUE(runEditGroupDialog(nullptr, old).name.empty());
    }
}

TEST(PartitionDialog, AddEditAndCloseBox) {
    {
        DriverThread driver([] {
            HWND dialog = waitForOwnWindow(kPartitionDialogClass);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(textOf(dialog), L"添加分区");
            EXPECT_NE(childWithText(dialog, L"Button", L"添加"), nullptr);
            expectRefusal(dialog, L"请填写分区名称。");
            setTextOf(fieldBesideLabel(dialog, L"名称"), L"  工作 ");
            postCommand(dialog, 1);
        });
        const Partition added = runAddPartitionDialog(nullptr);
        EXPECT_EQ(added.name, L"工作");
        EXPECT_EQ(added.id.size(), 36u);
        EXPECT_TRUE(added.apps.empty());
    }
    // Edited twice below: confirmed, it passes its id and apps on to the renamed partition;
    // closed, the result carries nothing of it.
    Partition old{L"p-1", L"默认", {appItem(L"a-1", L"App", L"C:\\a.exe")}};
    {
        DriverThread driver([] {
            HWND dialog = waitForOwnWindow(kPartitionDialogClass);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(textOf(dialog), L"编辑分区");
            EXPECT_EQ(textOf(fieldBesideLabel(dialog, L"名称")), L"默认");
            EXPECT_NE(childWithText(dialog, L"Button", L"保存"), nullptr);
            setTextOf(fieldBesideLabel(dialog, L"名称"), L"常用");
            postCommand(dialog, 1);
        });
        const Partition renamed = runEditPartitionDialog(nullptr, old);
        EXPECT_EQ(renamed.id, L"p-1");
        EXPECT_EQ(renamed.name, L"常用");
        ASSERT_EQ(renamed.apps.size(), 1u);
        EXPECT_EQ(renamed.apps[0].id, L"a-1");
    }
    {
        DriverThread driver([] {
            HWND dialog = waitForOwnWindow(kPartitionDialogClass);
            ASSERT_NE(dialog, nullptr);
            postClose(dialog);
        });
        const Partition closed = runEditPartitionDialog(nullptr, old);
        // A cancelled partition is told by its empty id, where a cancelled group is told by its
        // empty name.
        EXPECT_TRUE(closed.id.empty());
        EXPECT_TRUE(closed.apps.empty());
    }
}

namespace {
bool secondTried = false;
// Starts with a non-empty id, so that the empty one checked at the end has to come from the call.
Partition secondResult{L"not", L"run", {}};
bool secondWindowSeen = false;

// Runs on the interface thread from the group dialog's loop. The timer is killed first: were the
// second dialog to open, its own loop would fire the timer again and nest further attempts.
void CALLBACK openPartitionDialogToo(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    secondResult = runAddPartitionDialog(nullptr);
    secondWindowSeen = findOwnWindow(kPartitionDialogClass) != nullptr;
    // Stays false while the call above is still running, so a second dialog that did open would
    // keep the driver waiting until its 20 seconds run out.
    secondTried = true;
}
}  // namespace

TEST(GroupDialog, NoSecondModalDialogWhileItIsOpen) {
    DriverThread driver([] {
        HWND dialog = waitForOwnWindow(kGroupDialogClass);
        ASSERT_NE(dialog, nullptr);
        waitUntil([] { return secondTried; }, 20s);
        EXPECT_EQ(GetForegroundWindow(), dialog);
        postClose(dialog);
    });
    // Armed before the dialog opens, because runAddGroupDialog does not return until the dialog
    // has closed; the timer then fires inside its loop.
    SetTimer(nullptr, 0, 200, &openPartitionDialogToo);
    EXPECT_TRUE(runAddGroupDialog(nullptr).name.empty());
    driver.join();
    EXPECT_TRUE(secondTried);
    EXPECT_TRUE(secondResult.id.empty());
    EXPECT_FALSE(secondWindowSeen);
}
