// The app dialog driven in-process from a second thread: confirming, refusing,
// converting, icons, browsing and the group list.
#include "dialogs/app_dialog.h"

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>

#include "support/shortcuts.h"
#include "support/test_support.h"
#include "support/window_driver.h"
#include "ui/dialog_loop.h"

using namespace std::chrono_literals;

namespace {

// These ids must agree with the ones the dialog gives its controls, because the tests use them
// both to find a control and to build the command it would send. The cancel button's id, 3,
// appears as a literal in the editing test.
constexpr int kConfirm = 1;
constexpr int kBrowseFile = 2;
constexpr int kBuiltinList = 4;
constexpr int kBrowseFolder = 5;
constexpr int kConvert = 6;
constexpr int kGroupList = 7;

// The fields of an open app dialog, found by their labels.
struct Fields {
    HWND dialog = nullptr;
    HWND name = nullptr;
    HWND path = nullptr;
    HWND icon = nullptr;
    HWND conversion = nullptr;
    HWND groups = nullptr;
    HWND builtins = nullptr;
};

// Runs on the driver thread while the test thread is held inside the dialog call. If the window
// does not appear in time, the handles stay null, so callers assert on the dialog before using the
// others.
Fields waitForAppDialog() {
    Fields f;
    f.dialog = waitForOwnWindow(kAppDialogClass);
    if (!f.dialog) return f;
    f.name = fieldBesideLabel(f.dialog, L"名称");
    f.path = fieldBesideLabel(f.dialog, L"路径");
    f.icon = fieldBesideLabel(f.dialog, L"图标");
    f.conversion = GetDlgItem(f.dialog, kConvert);
    f.groups = GetDlgItem(f.dialog, kGroupList);
    f.builtins = GetDlgItem(f.dialog, kBuiltinList);
    return f;
}

// A selection made as the user makes it: the list changes, then tells its parent. Posted, so a
// command posted after it comes after it.
void choose(HWND dialog, int id, int entry) {
    // Setting the selection by message does not make a combo box notify its parent, so the
    // notification is built by hand: id in the low word, CBN_SELCHANGE in the high word, and the
    // list's handle as the second parameter. Entries count from zero.
    HWND combo = GetDlgItem(dialog, id);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// The same, sent: handled when it returns. Only for a choice that opens no message box.
void chooseNow(HWND dialog, int id, int entry) {
    // If the choice did open a message box, the sent command would not return until the box was
    // answered, and the thread that should answer it would be the one waiting here.
    HWND combo = GetDlgItem(dialog, id);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Confirms, and the dialog goes.
void confirmAndWait(const Fields& f) {
    // The post returns before the dialog has done anything, so the result is judged by the window
    // disappearing. A refused item leaves the window open and fails the expectation.
    postCommand(f.dialog, kConfirm);
    EXPECT_TRUE(waitForWindowGone(f.dialog));
}

// Posts a command and waits for the message box it brings up.
SeenMessageBox commandShowing(HWND dialog, int id, const std::wstring& caption) {
    // Posting matters here: the box keeps the command's handler busy until it is answered, so a
    // sent command would block the very thread that has to find and answer it.
    postCommand(dialog, id);
    return waitForMessageBox(caption);
}

// Waits until the window's text is the expected one (the dialog thread sets it).
bool textBecomes(HWND window, const std::wstring& expected) {
    // Gives up after 20 seconds and returns false, so a text that does not arrive fails the
    // expectation instead of hanging the test.
    return waitUntil([&] { return textOf(window) == expected; }, 20s);
}

DockItem groupItem(const wchar_t* id, const wchar_t* name) {
    DockItem group;
    group.id = id;
    group.name = name;
    group.type = ItemType::group;
    return group;
}

// The fixed id lets the editing tests check that the result still belongs to the item passed in.
// Icon and parent keep their defaults until a test sets them.
DockItem appItem(const std::wstring& path) {
    DockItem item;
    item.id = L"app-1";
    item.name = L"Tool";
    item.path = path;
    return item;
}

// A program folder of its own in a temporary folder, with a program in it.
struct Program {
    // Must stay the first member: the two strings below are initialised from it, in declaration
    // order, and the files exist only as long as it does.
    TempFolder temp;
    // Ends in a backslash so that tests can append a relative path directly, as in folder +
    // "gone.exe".
    std::wstring folder = temp.root() + L"\\";
    std::wstring tool = temp.write(L"tools\\tool.exe", "MZ");
};

// The common file dialog owned by the app dialog.
HWND waitForFileDialog(HWND owner) {
    HWND found = nullptr;
    waitUntil(
        [&] {
            found = findOwnWindow(L"#32770");
            // The class is the standard one for dialogs and message boxes share it, so the owner
            // is what tells the wanted window from others of this process. The folder browser is
            // found in the same way.
            return found && GetWindow(found, GW_OWNER) == owner;
        },
        20s);
    return found;
}

// The text of a tree view's selected item (a window of this process).
std::wstring selectedTreeText(HWND tree) {
    TVITEMW item{};
    // Only the text is requested. The message carries a pointer to a local buffer, which the tree
    // can fill because it lives in the same address space.
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    wchar_t text[MAX_PATH] = {};
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    // With nothing selected there is no item to ask about, and the result is an empty string,
    // which the polling caller takes as "not yet".
    if (!item.hItem || !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return {};
    return text;
}

// Types a file name into the open-file dialog and presses its open button.
void openInFileDialog(HWND owner, const std::wstring& file) {
    // The assertions here leave only this helper, not the driver's function. After a failure the
    // caller carries on, and its own waits for the new path or name then run out.
    HWND picker = waitForFileDialog(owner);
    ASSERT_NE(picker, nullptr);
    HWND name = GetDlgItem(picker, 0x47C);        // the file name box (cmb13)
    if (!name) name = GetDlgItem(picker, 0x480);  // edt1 in older layouts
    ASSERT_NE(name, nullptr);
    setTextOf(name, file);
    // Posted, so this thread is free to watch the picker close. Its closing comes before the app
    // dialog has necessarily taken over the file, which is why callers still wait for the field to
    // change.
    PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(waitForWindowGone(picker));
}

}  // namespace

TEST(AppDialog, LayoutOfANewItem) {
    // The driver has to be running before the dialog is opened, because runAddAppDialog returns
    // only once the dialog has closed. An assertion that fails inside the lambda ends the lambda,
    // not the test.
    DriverThread driver([] {
        Fields f = waitForAppDialog();
        ASSERT_NE(f.dialog, nullptr);
        EXPECT_EQ(textOf(f.dialog), L"添加应用");
        RECT outer{};
        GetWindowRect(f.dialog, &outer);
        EXPECT_EQ(outer.right - outer.left, uiScale(450));
        EXPECT_EQ(outer.bottom - outer.top, uiScale(340));
        ASSERT_TRUE(f.name && f.path && f.icon && f.conversion && f.groups && f.builtins);
        EXPECT_NE(childWithText(f.dialog, L"Button", L"确认添加"), nullptr);
        EXPECT_NE(childWithText(f.dialog, L"Button", L"取消"), nullptr);
        EXPECT_EQ(textOf(GetDlgItem(f.dialog, kBrowseFile)), L"应用");
        EXPECT_EQ(textOf(GetDlgItem(f.dialog, kBrowseFolder)), L"文件夹");
        EXPECT_EQ(textOf(f.conversion), L"转换为相对路径");
        EXPECT_TRUE(IsWindowVisible(f.builtins));
        const std::vector<std::wstring> builtins = comboEntries(f.builtins);
        // One placeholder at index 0 and ten locations after it, so the last valid index is 10.
        ASSERT_EQ(builtins.size(), 11u);
        EXPECT_EQ(builtins[0], L"系统内置应用");
        EXPECT_EQ(builtins[10], L"我的电脑");
        EXPECT_EQ(SendMessageW(f.builtins, CB_GETCURSEL, 0, 0), 0);

        RECT path{};
        GetWindowRect(f.path, &path);
        MapWindowPoints(nullptr, f.dialog, reinterpret_cast<POINT*>(&path), 2);
        // The path sits in the third row: a margin of 14, then two rows of 24 with gaps of 12,
        // which is 14 + 2 * 36 = 86 before scaling. The parts are scaled one by one, so rounding
        // can make the sum differ from uiScale(86).
        EXPECT_EQ(path.top, uiScale(14) + 2 * (uiScale(24) + uiScale(12)));
        EXPECT_EQ(path.bottom - path.top, uiScale(22));

        // Without groups the list offers only "不加入组", and not even that.
        EXPECT_EQ(comboEntries(f.groups), std::vector<std::wstring>{L"不加入组"});
        EXPECT_FALSE(IsWindowEnabled(f.groups));
        postClose(f.dialog);
    });
    const DockItem item = runAddAppDialog(nullptr, {});
    driver.join();
    // An empty path is how the caller learns that the dialog was closed without confirming.
    EXPECT_TRUE(item.path.empty());
    EXPECT_EQ(findOwnWindow(kAppDialogClass), nullptr);
}

TEST(AppDialog, ConfirmingFormsTheItem) {
    Program p;
    // The cases fix which rules apply to which text. Blanks and line ends around a path are
    // dropped, but a name made of spaces is kept and only a truly empty one becomes "App". Web
    // addresses, .url files and shell locations pass without a file having to exist, and keep
    // their letter case. The relative flag is set only for the path that resolves below the
    // program folder.
    struct Case {
        const char* name;
        std::wstring nameText;
        std::wstring pathText;
        std::wstring storedName;
        std::wstring storedPath;
        bool relative;
    } cases[] = {
        {"trimmed target", L"Tool", L"  " + p.tool + L" \r\n", L"Tool", p.tool, false},
        {"web address in capitals", L"Site", L"HTTPS://EXAMPLE.COM/A", L"Site", L"HTTPS://EXAMPLE.COM/A", false},
        {".url in other letter case", L"Link", L"C:\\nowhere\\news.Url", L"Link", L"C:\\nowhere\\news.Url", false},
        {"shell location", L"回收站", L"shell:RecycleBinFolder", L"回收站", L"shell:RecycleBinFolder", false},
        {"existing relative target", L"Rel", L"tools\\tool.exe", L"Rel", L"tools\\tool.exe", true},
        {"empty name", L"", p.tool, L"App", p.tool, false},
        {"name of spaces kept", L"   ", p.tool, L"   ", p.tool, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda refers to the current case and the folder by reference, which holds because
        // the thread is joined before the loop moves on.
        DriverThread driver([&] {
            Fields f = waitForAppDialog();
            ASSERT_NE(f.dialog, nullptr);
            setTextOf(f.name, c.nameText);
            setTextOf(f.path, c.pathText);
            // Shows that the field really holds the blanks and the line end, so that the trimmed
            // result below is the dialog's work and not the edit control's.
            ASSERT_EQ(textOf(f.path), c.pathText);
            confirmAndWait(f);
        });
        // The last argument is the program folder against which relative text is resolved:
        // "tools\tool.exe" is accepted because the file exists below it.
        const DockItem item = runAddAppDialog(nullptr, {}, p.folder);
        driver.join();
        EXPECT_EQ(item.name, c.storedName);
        EXPECT_EQ(item.path, c.storedPath);
        EXPECT_EQ(item.useRelativePath, c.relative);
        EXPECT_EQ(item.id.size(), 36u);
        EXPECT_EQ(item.type, ItemType::app);
        EXPECT_TRUE(item.icon.empty());
        EXPECT_TRUE(item.parentId.empty());
    }
}

TEST(AppDialog, RefusalsKeepTheDialogOpenWithItsFields) {
    Program p;
    struct Refusal {
        std::wstring pathText;
        std::wstring message;
    };
    // Blank text counts as missing. A missing file gives the same message whether its path is
    // absolute or relative, while an unreachable share has a message of its own.
    const Refusal refusals[] = {
        {L" \r\n\t", L"请填写或选择路径/URL。"},
        {p.folder + L"tools\\gone.exe", L"请选择有效的程序、快捷方式或文件夹。"},
        {L"gone\\tool.exe", L"请选择有效的程序、快捷方式或文件夹。"},
        {L"\\\\localhost\\nosuchshare\\tool.exe", L"请选择有效的网络文件夹。"},
    };
    DriverThread driver([&] {
        Fields f = waitForAppDialog();
        ASSERT_NE(f.dialog, nullptr);
        setTextOf(f.name, L"Kept");
        setTextOf(f.icon, L"kept-icon");
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(narrow(r.message));
            setTextOf(f.path, r.pathText);
            SeenMessageBox box = commandShowing(f.dialog, kConfirm, L"错误");
            ASSERT_TRUE(box);
            EXPECT_EQ(box.text, r.message);
            // Being owned by the dialog keeps the box above it.
            EXPECT_EQ(GetWindow(box.window, GW_OWNER), f.dialog);
            EXPECT_TRUE(answerMessageBox(box));
            EXPECT_TRUE(IsWindowVisible(f.dialog));
            EXPECT_EQ(textOf(f.name), L"Kept");
            // The text must come back exactly as entered, so the blank case also shows that
            // trimming for the check does not write back into the field.
            EXPECT_EQ(textOf(f.path), r.pathText);
            EXPECT_EQ(textOf(f.icon), L"kept-icon");
        }
        postClose(f.dialog);
    });
    const DockItem item = runAddAppDialog(nullptr, {}, p.folder);
    driver.join();
    // The fields were filled in when the dialog was closed, yet nothing of that path may reach the
    // caller.
    EXPECT_TRUE(item.path.empty());
}

TEST(AppDialog, ConvertingThePathAndTheButtonTexts) {
    Program p;
    // An existing file that must lie on another drive than the temporary folder; with both on one
    // drive the different-drive hint below would not appear.
    const std::wstring otherDrive = buildPath("CMakeCache.txt");
    DriverThread driver([&] {
        Fields f = waitForAppDialog();
        ASSERT_NE(f.dialog, nullptr);
        setTextOf(f.path, p.tool);
        postCommand(f.dialog, kConvert);
        // The program folder is replaced by ".\", so its tools\tool.exe becomes
        // ".\tools\tool.exe". Waiting for both texts before the next command keeps the two
        // conversions apart.
        EXPECT_TRUE(textBecomes(f.path, L".\\tools\\tool.exe"));
        EXPECT_TRUE(textBecomes(f.conversion, L"转换为绝对路径"));
        postCommand(f.dialog, kConvert);
        // Converting back must give the original absolute path character for character, without a
        // leftover ".\" in the middle.
        EXPECT_TRUE(textBecomes(f.path, p.tool));
        EXPECT_TRUE(textBecomes(f.conversion, L"转换为相对路径"));

        // Typing leaves the button as it was; converting tells why nothing happens.
        struct Hint {
            std::wstring pathText;
            const wchar_t* caption;
            const wchar_t* message;
        } hints[] = {
            {L"https://example.com", L"提示", L"URL 路径不支持转换为相对路径。"},
            {otherDrive, L"提示", L"路径与程序不在同一驱动器，无法转换为相对路径。"},
            {L"\\\\localhost\\share\\x.exe", L"提示", L"网络路径无法转换为相对路径。"},
            {p.folder + L"gone.exe", L"错误", L"路径不存在，无法转换。"},
            {L"", L"提示", L"请先输入或选择路径。"},
        };
        // Before the first hint the button offers the relative form, and a refused conversion
        // leaves it so. That lets the same button text be expected after every hint, even for the
        // empty path.
        for (const Hint& h : hints) {
            SCOPED_TRACE(narrow(h.message));
            setTextOf(f.path, h.pathText);
            SeenMessageBox box = commandShowing(f.dialog, kConvert, h.caption);
            ASSERT_TRUE(box);
            EXPECT_EQ(box.text, h.message);
            EXPECT_TRUE(answerMessageBox(box));
            EXPECT_EQ(textOf(f.path), h.pathText);
            EXPECT_EQ(textOf(f.conversion), L"转换为相对路径");
            EXPECT_TRUE(IsWindowEnabled(f.conversion));
        }

        // The recycle bin from the built-in list: a relative-looking text that resolves to nothing.
        choose(f.dialog, kBuiltinList, 9);
        EXPECT_TRUE(textBecomes(f.path, L"shell:RecycleBinFolder"));
        EXPECT_EQ(textOf(f.name), L"回收站");
        // The path has no drive, share or web prefix, so the button now offers the absolute
        // direction.
        EXPECT_TRUE(textBecomes(f.conversion, L"转换为绝对路径"));
        SeenMessageBox box = commandShowing(f.dialog, kConvert, L"错误");
        EXPECT_EQ(box.text, L"无法解析相对路径，请检查路径是否正确。");
        EXPECT_TRUE(answerMessageBox(box));

        // The placeholder changes nothing; a program row expands its folder.
        chooseNow(f.dialog, kBuiltinList, 0);
        // Can be checked at once because the choice was sent and has been handled. There is no
        // change to wait for, and a posted choice could still be pending here.
        EXPECT_EQ(textOf(f.path), L"shell:RecycleBinFolder");
        choose(f.dialog, kBuiltinList, 1);
        wchar_t windows[MAX_PATH] = {};
        // The expected path is built from the environment, so the test holds on whichever drive
        // Windows is installed.
        GetEnvironmentVariableW(L"SystemRoot", windows, MAX_PATH);
        EXPECT_TRUE(textBecomes(f.path, std::wstring(windows) + L"\\System32\\notepad.exe"));
        EXPECT_EQ(textOf(f.name), L"记事本");
        EXPECT_TRUE(textBecomes(f.conversion, L"转换为相对路径"));
        postClose(f.dialog);
    });
    // The result is dropped because the driver closes the dialog without confirming.
    runAddAppDialog(nullptr, {}, p.folder);
    driver.join();
}

TEST(AppDialog, EditingShowsTheItemAndTheButtonFitsItsTarget) {
    // Neither kind of target can be converted, so the button is disabled and its text gives the
    // reason. This differs from the same addresses typed into an open dialog, where the button
    // stays enabled and a box explains.
    struct Case {
        const char* name;
        std::wstring path;
        bool enabled;
        const wchar_t* button;
    } cases[] = {
        {"web address", L"https://example.com", false, L"URL 不支持路径转换"},
        {"network path", L"\\\\localhost\\share\\x.exe", false, L"网络路径不支持路径转换"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverThread driver([&] {
            Fields f = waitForAppDialog();
            ASSERT_NE(f.dialog, nullptr);
            EXPECT_EQ(textOf(f.dialog), L"编辑应用");
            EXPECT_NE(childWithText(f.dialog, L"Button", L"保存修改"), nullptr);
            EXPECT_FALSE(IsWindowVisible(f.builtins));
            EXPECT_EQ(textOf(f.name), L"Tool");
            EXPECT_EQ(textOf(f.path), c.path);
            EXPECT_EQ(textOf(f.conversion), c.button);
            // IsWindowEnabled returns a BOOL, where any nonzero value means true; the comparison
            // turns it into a bool before it is matched.
            EXPECT_EQ(IsWindowEnabled(f.conversion) != FALSE, c.enabled);
            postCommand(f.dialog, 3);  // cancel
        });
        const DockItem item = runEditAppDialog(nullptr, appItem(c.path), {});
        driver.join();
        EXPECT_TRUE(item.path.empty());
        // A cancelled edit returns the item's id with an empty path, so callers must judge by the
        // path and not by the id.
        EXPECT_EQ(item.id, L"app-1");
    }
}

TEST(AppDialog, IconNamesRoundTripAndForeignIconsStayWhenUntouched) {
    Program p;
    // A bare name stands for a .png in the icon folder: " rocket " is trimmed and stored as
    // resources\icons\apps\rocket.png. An icon from that folder is shown as its name alone, yet an
    // untouched x.ico keeps its own extension. An icon from elsewhere is shown as an empty field.
    struct Case {
        const char* name;
        std::wstring icon;
        std::wstring shown;
        // An empty string and no value differ here: the first writes an empty text into the field,
        // the second does not touch it. The last two cases both confirm with an empty field, but
        // only the one that was cleared loses its icon.
        std::optional<std::wstring> typed;  // none: the field is left alone
        std::wstring stored;
    } cases[] = {
        {"a name typed for a new icon", L"", L"", L" rocket ", L"resources\\icons\\apps\\rocket.png"},
        {"the name shown again", L"resources\\icons\\apps\\rocket.png", L"rocket", std::nullopt,
         L"resources\\icons\\apps\\rocket.png"},
        {"another file type of the folder", L"resources\\icons\\apps\\x.ico", L"x", std::nullopt,
         L"resources\\icons\\apps\\x.ico"},
        {"cleared", L"resources\\icons\\apps\\x.png", L"x", L"", L""},
        {"a foreign icon left alone", L"D:\\icons\\mine.png", L"", std::nullopt, L"D:\\icons\\mine.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockItem old = appItem(p.tool);
        old.icon = c.icon;
        DriverThread driver([&] {
            Fields f = waitForAppDialog();
            ASSERT_NE(f.dialog, nullptr);
            // Checked before anything is typed, so it tests how the stored path was translated for
            // display.
            EXPECT_EQ(textOf(f.icon), c.shown);
            if (c.typed) setTextOf(f.icon, *c.typed);
            confirmAndWait(f);
        });
        const DockItem item = runEditAppDialog(nullptr, old, {}, p.folder);
        driver.join();
        EXPECT_EQ(item.icon, c.stored);
        EXPECT_EQ(item.id, L"app-1");
        EXPECT_EQ(item.path, p.tool);
    }
}

TEST(AppDialog, GroupListOffersTheGroupsAndCarriesTheChoice) {
    Program p;
    // The second group has no name on purpose; the list has to show a substitute for it and still
    // lead back to its id.
    const std::vector<DockItem> groups = {groupItem(L"G1", L"常用"), groupItem(L"G2", L""), groupItem(L"G3", L"工具")};
    {
        SCOPED_TRACE("adding into the second group");
        DriverThread driver([&] {
            Fields f = waitForAppDialog();
            ASSERT_NE(f.dialog, nullptr);
            // The entry for no group comes first, so entry n stands for groups[n - 1]. Choosing
            // entry 2 below therefore gives groups[1], whose id is G2.
            EXPECT_EQ(comboEntries(f.groups), (std::vector<std::wstring>{L"不加入组", L"常用", L"未命名组", L"工具"}));
            EXPECT_TRUE(IsWindowEnabled(f.groups));
            EXPECT_EQ(SendMessageW(f.groups, CB_GETCURSEL, 0, 0), 0);
            setTextOf(f.path, p.tool);
            choose(f.dialog, kGroupList, 2);
            confirmAndWait(f);
        });
        const DockItem item = runAddAppDialog(nullptr, groups, p.folder);
        driver.join();
        EXPECT_EQ(item.parentId, L"G2");
    }
    {
        SCOPED_TRACE("editing a member: its group is chosen, and leaving it clears the parent");
        DockItem member = appItem(p.tool);
        // Written in lower case while the group's id is G3: the match must ignore letter case and
        // select entry 3.
        member.parentId = L"g3";
        DriverThread driver([&] {
            Fields f = waitForAppDialog();
            ASSERT_NE(f.dialog, nullptr);
            EXPECT_EQ(SendMessageW(f.groups, CB_GETCURSEL, 0, 0), 3);
            choose(f.dialog, kGroupList, 0);
            confirmAndWait(f);
        });
        const DockItem item = runEditAppDialog(nullptr, member, groups, p.folder);
        driver.join();
        EXPECT_TRUE(item.parentId.empty());
    }
    {
        SCOPED_TRACE("a parent that is not offered: the list shows none, and so does the result");
        DockItem member = appItem(p.tool);
        member.parentId = L"gone";
        DriverThread driver([&] {
            Fields f = waitForAppDialog();
            ASSERT_NE(f.dialog, nullptr);
            // An unknown parent falls back to entry 0, and confirming stores what the list shows.
            // The old id is therefore dropped even though the user chose nothing.
            EXPECT_EQ(SendMessageW(f.groups, CB_GETCURSEL, 0, 0), 0);
            confirmAndWait(f);
        });
        const DockItem item = runEditAppDialog(nullptr, member, groups, p.folder);
        driver.join();
        EXPECT_TRUE(item.parentId.empty());
    }
}

TEST(AppDialog, BrowsingToShortcutsAndFolders) {
    Program p;
    // ASCII names: Wine turns other characters of a link's target into "??".
    const std::wstring toTool = p.temp.path(L"links\\Tool Link.lnk");
    const std::wstring toBin = p.temp.path(L"links\\Recycle Bin.lnk");
    // The folder has to exist before the shortcuts are saved into it.
    createFolders(p.temp.path(L"links"));
    ASSERT_TRUE(createShortcut(toTool, p.tool));
    // The recycle bin is a shell location without a file path, so browsing to this link has no
    // target to put into the field.
    ASSERT_TRUE(createShellLocationShortcut(toBin, CSIDL_BITBUCKET));
    const std::wstring folder = p.temp.path(L"tools");

    DriverThread driver([&] {
        Fields f = waitForAppDialog();
        ASSERT_NE(f.dialog, nullptr);
        // A shortcut to a file gives its target, and the target's name for the empty name field.
        postCommand(f.dialog, kBrowseFile);
        openInFileDialog(f.dialog, toTool);
        EXPECT_TRUE(textBecomes(f.path, p.tool));
        // The name comes from the target, tool.exe, and not from the link, which would have given
        // "Tool Link".
        EXPECT_EQ(textOf(f.name), L"tool");
        EXPECT_EQ(textOf(f.conversion), L"转换为相对路径");

        // A shortcut without a file-system target stays the shortcut; a name already there stays.
        postCommand(f.dialog, kBrowseFile);
        openInFileDialog(f.dialog, toBin);
        EXPECT_TRUE(textBecomes(f.path, toBin));
        EXPECT_EQ(textOf(f.name), L"tool");
        // Emptying the field makes the next browse fill it again, this time from the link's own
        // name because there is no target to name.
        setTextOf(f.name, L"");
        postCommand(f.dialog, kBrowseFile);
        openInFileDialog(f.dialog, toBin);
        // Waits on the name, since the path already holds this link and a wait for it would
        // succeed before the picker's result had arrived.
        EXPECT_TRUE(textBecomes(f.name, L"Recycle Bin"));

        // A folder: the path only, never the name.
        postCommand(f.dialog, kBrowseFolder);
        HWND browser = waitForFileDialog(f.dialog);
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(textOf(browser).empty(), false);
        // The folder tree is filled as the dialog starts, and a selection made before that is
        // lost: it is made again until the tree shows it.
        HWND tree = FindWindowExW(browser, nullptr, WC_TREEVIEWW, nullptr);
        ASSERT_NE(tree, nullptr);
        EXPECT_TRUE(waitUntil(
            [&] {
                // TRUE says that the last parameter is a path string and not an item id list.
                // Sending it again does no harm once the folder is selected.
                SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
                return selectedTreeText(tree) == L"tools";
            },
            10s));
        PostMessageW(browser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(waitForWindowGone(browser));
        EXPECT_TRUE(textBecomes(f.path, folder));
        // Still the name from the earlier link; a folder called "tools" must not replace it.
        EXPECT_EQ(textOf(f.name), L"Recycle Bin");
        confirmAndWait(f);
    });
    const DockItem item = runAddAppDialog(nullptr, {}, p.folder);
    driver.join();
    EXPECT_EQ(item.path, folder);
    EXPECT_EQ(item.name, L"Recycle Bin");
}

namespace {
// What a second dialog asked for inside the first one's loop handed back.
struct SecondDialog {
    bool tried = false;
    DockItem result;
};
// Kept at namespace level because a timer callback receives no pointer of the test's own through
// which to hand the result back.
SecondDialog secondDialog;

void CALLBACK openSecondDialog(HWND, UINT, UINT_PTR id, DWORD) {
    // Stopped first, since the timer repeats every 300 ms and the callback would otherwise run
    // again while the first dialog is still open.
    KillTimer(nullptr, id);
    secondDialog.result = runEditAppDialog(nullptr, appItem(L"C:\\x.exe"), {});
    // Set last: the driver takes it as the sign that the second call has returned and then closes
    // the first dialog.
    secondDialog.tried = true;
}
}  // namespace

TEST(AppDialog, ASecondDialogReturnsCancelledAtOnce) {
    DriverThread driver([] {
        Fields f = waitForAppDialog();
        ASSERT_NE(f.dialog, nullptr);
        // The first dialog must stay open until the timer has fired, because it is the dialog's
        // loop that delivers the timer message.
        EXPECT_TRUE(waitUntil([] { return secondDialog.tried; }, 20s));
        EXPECT_TRUE(IsWindowVisible(f.dialog));
        postClose(f.dialog);
    });
    // Fires inside the first dialog's loop, as the dock's menu would open another.
    SetTimer(nullptr, 0, 300, &openSecondDialog);
    // With no window given, the timer belongs to this thread, so the loop inside this call
    // dispatches it and the second dialog is requested from within the first.
    const DockItem first = runAddAppDialog(nullptr, {});
    driver.join();
    EXPECT_TRUE(secondDialog.tried);
    EXPECT_TRUE(secondDialog.result.path.empty());
    // The same shape as a cancelled edit: the id of the item passed in, without a path.
    EXPECT_EQ(secondDialog.result.id, L"app-1");
    EXPECT_TRUE(first.path.empty());
}

// From the keyboard alone: the name has it at opening, Tab leads to the path, Enter confirms;
// a refused target hands the keyboard back to the path with its text selected for retyping.
TEST(AppDialogKeys, ARefusedTargetTakesTheKeyboardBackToThePath) {
    TempFolder folder;
    const std::wstring program = folder.write(L"tool.exe", "MZ");
    DriverThread driver([&] {
        const Fields f = waitForAppDialog();
        ASSERT_NE(f.dialog, nullptr);
        // Keystrokes go to whichever window has the focus, so each change of focus is awaited
        // before more is typed.
        ASSERT_TRUE(waitForFocus(f.name));
        typeText(L"工具");
        pressKey(VK_TAB);
        ASSERT_TRUE(waitForFocus(f.path));
        typeText(L"C:\\nowhere\\gone.exe");
        // The typed characters arrive one after another; waiting for the whole text makes sure
        // that Enter confirms the complete path.
        ASSERT_TRUE(textBecomes(f.path, L"C:\\nowhere\\gone.exe"));
        pressKey(VK_RETURN);
        SeenMessageBox box = waitForMessageBox(L"错误");
        ASSERT_TRUE(box);
        EXPECT_EQ(box.text, L"请选择有效的程序、快捷方式或文件夹。");
        pressKey(VK_RETURN);
        ASSERT_TRUE(waitForWindowGone(box.window));
        ASSERT_TRUE(waitForFocus(f.path));
        // Nothing is cleared here. If the old text were not selected, the new path would be added
        // to it and the comparison below would fail.
        typeText(program);  // over the selected text
        ASSERT_TRUE(textBecomes(f.path, program));
        pressKey(VK_RETURN);
        EXPECT_TRUE(waitForWindowGone(f.dialog));
    });
    const DockItem item = runAddAppDialog(nullptr, {}, folder.root() + L"\\");
    driver.join();
    EXPECT_EQ(item.name, L"工具");
    EXPECT_EQ(item.path, program);
}
