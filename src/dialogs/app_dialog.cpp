#include "dialogs/app_dialog.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "common/owned.h"
#include "common/text.h"
#include "config/shortcut.h"
#include "dialogs/app_dialog_rules.h"
#include "ui/accessibility.h"
#include "ui/dialog_loop.h"

namespace {

// These ids arrive in the low word of WM_COMMAND's wp, so they must differ within the window.
constexpr int kConfirmId = 1;
constexpr int kBrowseFileId = 2;
constexpr int kCancelId = 3;
constexpr int kBuiltinListId = 4;
constexpr int kBrowseFolderId = 5;
constexpr int kConversionId = 6;
constexpr int kGroupListId = 7;

// The shell hands out ID lists and path texts from the COM task allocator, so both owners below
// must release through it.
void freeTaskMemory(void* memory) {
    CoTaskMemFree(memory);
}
using OwnedIdList = Owned<PIDLIST_ABSOLUTE, &freeTaskMemory>;
using OwnedTaskText = Owned<PWSTR, &freeTaskMemory>;

// For a drop-down list the height includes the opened list, not just the closed box.
HWND createComboBox(HWND parent, int x, int y, int width, int height, int id, DWORD extraStyle = 0) {
    HWND combo = CreateWindowExW(
        0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | extraStyle, x, y, width, height,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    setBodyFont(combo);
    return combo;
}

// Gives the index of the new entry, or a negative value when the list did not take it;
// fillGroupList relies on that.
LRESULT addEntry(HWND combo, const std::wstring& text) {
    return SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Lives on the stack of runAppDialog and does not delete itself, so the window must be gone before
// that function returns.
struct AppDialog {
    HWND hwnd = nullptr;
    AppDialogState state;
    std::wstring folder;
    std::wstring openedIconText;  // what the icon field showed at opening
    bool done = false;

    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);
    void createControls();
    void open();
    void fillGroupList();
    void updateConversionButton();
    void show(const DialogNotice& notice);
    void onCommand(int id, int notification);
    void chooseBuiltinApp();
    void browseForFile();
    void browseForFolder();
    void convert();
    void confirm();
    void cancel();
};

void AppDialog::createControls() {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int w = client.right - client.left;
    const int m = uiScale(14);
    const int label = uiScale(40);
    const int editWidth = w - 2 * m - label - uiScale(2);
    auto row = [&](int k) { return m + k * (uiScale(24) + uiScale(12)); };

    createFlatButton(hwnd, m, m, uiScale(70), uiScale(24), L"应用", kBrowseFileId);
    createFlatButton(hwnd, m + uiScale(70) + uiScale(6), m, uiScale(70), uiScale(24), L"文件夹", kBrowseFolderId);
    // The count of entries is not scaled: the height holds them all.
    state.builtinList =
        createComboBox(hwnd, m + 2 * uiScale(6) + 2 * uiScale(70), m, w - 2 * m - 2 * uiScale(70) - 2 * uiScale(6),
                       11 * uiScale(22) + uiScale(24) + uiScale(6), kBuiltinListId);
    SendMessageW(state.builtinList, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), uiScale(22));
    SendMessageW(state.builtinList, CB_SETITEMHEIGHT, 0, uiScale(22));
    addEntry(state.builtinList, L"系统内置应用");
    for (const BuiltinApp& app : builtinApps()) addEntry(state.builtinList, app.name);
    SendMessageW(state.builtinList, CB_SETCURSEL, 0, 0);
    nameForReaders(state.builtinList, L"系统内置应用");  // it has no label: its first entry says what it is

    state.nameField = createLabeledEdit(hwnd, m, row(1), label, editWidth, L"名称", L"", ES_AUTOHSCROLL).edit;
    state.pathField = createLabeledEdit(hwnd, m, row(2), label, editWidth, L"路径", L"", ES_AUTOHSCROLL).edit;
    state.iconField = createLabeledEdit(hwnd, m, row(3), label, editWidth, L"图标", L"", ES_AUTOHSCROLL).edit;

    HWND groupLabel = CreateWindowExW(0, L"STATIC", L"所属组", WS_CHILD | WS_VISIBLE, m, row(4) + uiScale(4), label,
                                      uiScale(24), hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    setBodyFont(groupLabel);
    state.groupList = createComboBox(hwnd, m + label + uiScale(6), row(4), editWidth - uiScale(30), uiScale(200),
                                     kGroupListId, WS_VSCROLL);
    nameForReaders(state.groupList, L"所属组");

    state.conversionButton =
        createFlatButton(hwnd, m + label, row(5), uiScale(180), uiScale(28), L"转换为相对路径", kConversionId);
    const int x = (w - uiScale(14) - 2 * uiScale(110)) / 2;
    const int y = row(5) + uiScale(28) + uiScale(12);
    createFlatButton(hwnd, x, y, uiScale(110), uiScale(30), state.editing ? L"保存修改" : L"确认添加", kConfirmId);
    createFlatButton(hwnd, x + uiScale(14) + uiScale(110), y, uiScale(110), uiScale(30), L"取消", kCancelId);
}

// Fills the controls, so createControls must have run. A new item leaves the fields and
// openedIconText empty.
void AppDialog::open() {
    fillGroupList();
    if (state.editing) {
        SetWindowTextW(state.nameField, state.result.name.c_str());
        SetWindowTextW(state.pathField, state.result.path.c_str());
        // Kept exactly as shown, so that confirm can tell a changed field from an untouched one.
        openedIconText = iconFieldText(state.result.icon, folder);
        SetWindowTextW(state.iconField, openedIconText.c_str());
        ShowWindow(state.builtinList, SW_HIDE);
    }
    updateConversionButton();
}

// Keeps groupIds parallel to the entries of the list, so that a selected index can be used in
// both. An id is added only when the list accepted the entry, and the list is created without
// sorting, so the order stays the same.
void AppDialog::fillGroupList() {
    SendMessageW(state.groupList, CB_RESETCONTENT, 0, 0);
    state.groupIds.clear();
    addEntry(state.groupList, L"不加入组");
    state.groupIds.emplace_back();
    for (const DockItem& group : state.groups) {
        if (addEntry(state.groupList, group.name.empty() ? L"未命名组" : group.name) >= 0) {
            state.groupIds.push_back(group.id);
        }
    }
    // With groups A and B, groupIds holds an empty id, A and B: a wanted B gives 2, while an
    // unknown id runs to 3, the size, and falls back to entry 0.
    size_t selected = 0;
    while (selected < state.groupIds.size() && !sameId(state.groupIds[selected], state.selectedGroupId)) ++selected;
    if (selected == state.groupIds.size()) selected = 0;
    SendMessageW(state.groupList, CB_SETCURSEL, selected, 0);
    // The result names the group the list shows, also when the item's group is not offered.
    state.selectedGroupId = state.groupIds[selected];
    EnableWindow(state.groupList, !state.groups.empty());
}

// Judges the text now in the path field, so it is called after a handler has set that field.
// convert looks at the text again and does not depend on this caption.
void AppDialog::updateConversionButton() {
    const ConversionButtonState button = conversionButtonState(windowText(state.pathField));
    EnableWindow(state.conversionButton, button.enabled);
    SetWindowTextW(state.conversionButton, std::wstring(button.text).c_str());
}

void AppDialog::show(const DialogNotice& notice) {
    MessageBoxW(hwnd, std::wstring(notice.text).c_str(), notice.error ? L"错误" : L"提示",
                MB_OK | (notice.error ? MB_ICONERROR : MB_ICONINFORMATION));
}

void AppDialog::onCommand(int id, int notification) {
    switch (id) {
        case kConfirmId:
            confirm();
            break;
        case kBrowseFileId:
            browseForFile();
            break;
        case kCancelId:
            cancel();
            break;
        case kBuiltinListId:
            // The list reports opening, closing and focus under the same id; only a changed
            // selection may overwrite the fields.
            if (notification == CBN_SELCHANGE) chooseBuiltinApp();
            break;
        case kBrowseFolderId:
            browseForFolder();
            break;
        case kConversionId:
            if (notification == BN_CLICKED) convert();
            break;
        case kGroupListId:
            if (notification == CBN_SELCHANGE) {
                const LRESULT selected = SendMessageW(state.groupList, CB_GETCURSEL, 0, 0);
                // Without a selection the index is negative, which must be ruled out before the
                // cast turns it into a huge number.
                if (selected >= 0 && static_cast<size_t>(selected) < state.groupIds.size()) {
                    state.selectedGroupId = state.groupIds[static_cast<size_t>(selected)];
                }
            }
            break;
    }
}

void AppDialog::chooseBuiltinApp() {
    const LRESULT row = SendMessageW(state.builtinList, CB_GETCURSEL, 0, 0);
    // Row 0 is the caption and a negative row means no selection. With ten apps, rows 1 to 10 pass
    // and map to indexes 0 to 9.
    if (row < 1 || static_cast<size_t>(row) > builtinApps().size()) return;
    const BuiltinApp& app = builtinApps()[static_cast<size_t>(row) - 1];
    // Replaces a name already typed, unlike browseForFile, which fills in only an empty one.
    SetWindowTextW(state.nameField, app.name);
    SetWindowTextW(state.pathField, builtinAppTarget(app).c_str());
    updateConversionButton();
}

void AppDialog::browseForFile() {
    // As long as the longest path the system knows, so no choice is cut.
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    // Pairs of label and pattern, each ended by a null; the literal's own terminator adds the
    // second null that closes the list.
    ofn.lpstrFilter = L"可执行/快捷方式 (*.exe;*.lnk)\0*.exe;*.lnk\0所有文件 (*.*)\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // The shortcut itself comes back, so a link to something without a path (the recycle
    // bin) can be chosen as it is instead of being opened as a folder.
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NODEREFERENCELINKS;
    // A cancel and a failure both end here and leave the fields as they were.
    if (!GetOpenFileNameW(&ofn)) return;

    std::wstring path = file.data();
    // The match ignores letter case. A shortcut is replaced by its target when it has one;
    // otherwise its own path stays.
    if (PathMatchSpecW(path.c_str(), L"*.lnk")) {
        std::wstring target = shortcutTarget(path);
        if (!target.empty()) path = std::move(target);
    }
    SetWindowTextW(state.pathField, path.c_str());
    // Uses the final path, so a resolved shortcut is named after its target and not after the
    // link.
    if (windowText(state.nameField).empty()) SetWindowTextW(state.nameField, nameFromPath(path).c_str());
    updateConversionButton();
}

void AppDialog::browseForFolder() {
    // The new-style browser needs COM on this thread.
    ComScope com;
    BROWSEINFOW info{};
    info.hwndOwner = hwnd;
    info.lpszTitle = L"选择文件夹";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_UAHINT;
    // Null after a cancel. Being declared after com, the list is released before the COM scope
    // ends.
    OwnedIdList chosen(SHBrowseForFolderW(&info));
    if (!chosen) return;
    // The whole path, however long (SHGetPathFromIDListW stops at 260 characters).
    PWSTR name = nullptr;
    if (FAILED(SHGetNameFromIDList(chosen.get(), SIGDN_FILESYSPATH, &name))) return;
    // Takes ownership at once, so the return for an empty path frees the text too.
    OwnedTaskText path(name);
    if (!path || path.get()[0] == L'\0') return;
    // The name field is left alone; if it is still empty at the end, confirm uses "App".
    SetWindowTextW(state.pathField, path.get());
    updateConversionButton();
}

void AppDialog::convert() {
    const PathConversion conversion = convertPath(windowText(state.pathField), folder);
    if (conversion.notice) {
        show(*conversion.notice);
        focusControl(state.pathField);
        return;
    }
    if (conversion.path.empty()) return;
    SetWindowTextW(state.pathField, conversion.path.c_str());
    updateConversionButton();
}

void AppDialog::confirm() {
    const std::wstring target = trimBlank(windowText(state.pathField));
    const TargetCheck check = checkTarget(target, folder);
    if (check.refusal) {
        show(*check.refusal);
        focusControl(state.pathField);  // every refusal is about the target
        return;
    }
    DockItem item = state.result;
    item.name = windowText(state.nameField);
    if (item.name.empty()) item.name = L"App";
    item.path = target;
    item.useRelativePath = check.useRelativePath;
    if (item.id.empty()) item.id = newItemId();
    // An icon the field cannot show (one outside the icon folder, or not a ".png") stays
    // as it was unless the field was changed.
    const std::wstring iconText = windowText(state.iconField);
    if (iconText != openedIconText) item.icon = iconFromField(iconText);
    item.parentId = state.selectedGroupId;
    item.type = ItemType::app;
    item.children.clear();
    state.result = std::move(item);
    done = true;
    DestroyWindow(hwnd);
}

// Clears only the path, the one member by which callers recognize a cancel; the others keep their
// values.
void AppDialog::cancel() {
    state.result.path.clear();
    done = true;
    if (hwnd) DestroyWindow(hwnd);
}

LRESULT AppDialog::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT answer = 0;
    // Colour messages are answered first; for them the returned brush is the result and the switch
    // is not reached.
    if (answerControlColor(msg, wp, answer)) return answer;
    switch (msg) {
        case WM_DRAWITEM:
            paintFlatButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_COMMAND:
            onCommand(LOWORD(wp), HIWORD(wp));
            return 0;
        case WM_CLOSE:
            cancel();
            return 0;
        case WM_DESTROY:
            releaseUiFonts();
            // Destroyed along with its owner: a cancel, so the loop ends.
            if (!done) {
                state.result.path.clear();
                done = true;
            }
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

DockItem runAppDialog(HWND owner, bool editing, const DockItem& item, std::vector<DockItem> groups,
                      const std::wstring& folder) {
    DockItem cancelled = item;
    cancelled.path.clear();
    if (bringModalDialogToFront()) return cancelled;

    AppDialog dialog;
    dialog.state.editing = editing;
    dialog.state.result = item;
    dialog.state.selectedGroupId = editing ? item.parentId : std::wstring();
    dialog.state.groups = std::move(groups);
    dialog.folder = folder;
    if (!createDialogWindow(dialog, kAppDialogClass, editing ? L"编辑应用" : L"添加应用", 450, 340, owner)) {
        return cancelled;
    }
    ModalDialogScope modal(dialog.hwnd);
    dialog.createControls();
    dialog.open();
    showDialogWindow(dialog.hwnd, dialog.state.nameField);
    runDialogLoop(dialog.done, [&dialog] { dialog.cancel(); });
    return dialog.state.result;
}

}  // namespace

DockItem runAddAppDialog(HWND owner, std::vector<DockItem> groups, const std::wstring& folder) {
    return runAppDialog(owner, false, DockItem{}, std::move(groups), folder);
}

DockItem runEditAppDialog(HWND owner, const DockItem& item, std::vector<DockItem> groups, const std::wstring& folder) {
    return runAppDialog(owner, true, item, std::move(groups), folder);
}
