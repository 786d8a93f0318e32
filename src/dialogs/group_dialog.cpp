/*
 * Runs two small modal dialogs and lists the icons the first one offers. Each run function fills a
 * state on the stack and calls its run(), which creates the window, adds the controls and stays in
 * a message loop until done is set. confirm() checks the name field and writes the record into
 * result, while cancel() empties it; both set done and destroy the window. While editing, result
 * starts as the caller's record, so confirm() can keep its id and contents.
 */
#include "dialogs/group_dialog.h"

#include "common/owned.h"
#include "common/text.h"
#include "ui/accessibility.h"
#include "ui/dialog_loop.h"

namespace {

constexpr int kConfirmId = 1;
// Ids need to be unique within one dialog only. The group dialog's icon list takes 2, so its
// cancel button is 3; handleMessage compares nothing but the id, and a list notification such as a
// selection change would otherwise close the dialog.
constexpr int kIconListId = 2;
constexpr int kGroupCancelId = 3;
constexpr int kPartitionCancelId = 2;
constexpr int kMaxNameLength = 255;

// Text of a name field: at most 255 characters, blanks cut from both ends.
std::wstring nameFieldText(HWND field) {
    wchar_t buffer[kMaxNameLength + 1] = {};
    // The count includes the terminating null, so 255 characters fit and longer text is cut. The
    // zeroed buffer reads as empty if nothing is copied.
    GetWindowTextW(field, buffer, kMaxNameLength + 1);
    return trimBlank(buffer);
}

void showError(HWND owner, const wchar_t* text) {
    MessageBoxW(owner, text, L"错误", MB_OK | MB_ICONERROR);
}

// Confirm and cancel buttons side by side, centred.
void createButtonPair(HWND window, int top, const wchar_t* confirmText, int cancelId) {
    RECT client{};
    GetClientRect(window, &client);
    // For a client width of 360 at scale 1 this gives (360 - 14 - 220) / 2 = 63: the buttons start
    // at 63 and 187, and the second ends at 297, again 63 from the edge.
    const int x = (client.right - uiScale(14) - 2 * uiScale(110)) / 2;
    createFlatButton(window, x, top, uiScale(110), uiScale(30), confirmText, kConfirmId);
    createFlatButton(window, x + uiScale(14) + uiScale(110), top, uiScale(110), uiScale(30), L"取消", cancelId);
}

// The name field of both dialogs, across the client width.
HWND createNameField(HWND window, const std::wstring& text) {
    RECT client{};
    GetClientRect(window, &client);
    const int m = uiScale(16);
    // What remains after both margins, the label's 50 and a gap of 2: 276 for a client width of
    // 360 at scale 1.
    const int editWidth = client.right - 2 * m - uiScale(50) - uiScale(2);
    return createLabeledEdit(window, m, m, uiScale(50), editWidth, L"名称", text, ES_AUTOHSCROLL).edit;
}

// What both dialog procedures answer alike; false for anything else.
bool answerCommon(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // Owner-drawn buttons ask their parent to paint them; TRUE tells Windows that the message was
    // handled.
    if (msg == WM_DRAWITEM) {
        paintFlatButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        result = TRUE;
        return true;
    }
    return answerControlColor(msg, wp, result);
}

// State of one group dialog, living on the stack of the run function. result is both input and
// output: the group to edit at first, the answer at the end.
struct GroupDialogState {
    HWND hwnd = nullptr;
    bool editing = false;
    bool done = false;
    DockItem result;
    std::vector<IconChoice> iconChoices;
    HWND nameField = nullptr;
    HWND iconList = nullptr;

    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);
    void createControls();
    void confirm();
    void cancel();
    DockItem run(HWND owner, const wchar_t* title);
};

void GroupDialogState::createControls() {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int m = uiScale(16);
    const int editWidth = client.right - 2 * m - uiScale(50) - uiScale(2);
    const int y = m + uiScale(24) + uiScale(16);
    nameField = createNameField(hwnd, editing ? result.name : std::wstring());

    HWND iconLabel = CreateWindowExW(0, L"STATIC", L"图标", WS_CHILD | WS_VISIBLE, m, y + uiScale(4), uiScale(50),
                                     uiScale(24), hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    setBodyFont(iconLabel);
    // The height of a drop-down combo box includes its open list, so 200 is room for the choices
    // and not the height of the closed field.
    iconList =
        CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
                        m + uiScale(50) + uiScale(6), y, editWidth, uiScale(200), hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIconListId)), GetModuleHandleW(nullptr), nullptr);
    setBodyFont(iconList);
    nameForReaders(iconList, L"图标");
    // The rows go in unsorted, so a row's index is also its index in iconChoices; confirm() relies
    // on that.
    for (const IconChoice& choice : iconChoices)
        SendMessageW(iconList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.label.c_str()));
    size_t selected = 0;  // the first choice unless the edited group's icon is among them
    if (editing) {
        while (selected < iconChoices.size() && !equalsAsciiNoCase(iconChoices[selected].value, result.builtinIcon))
            ++selected;
        if (selected == iconChoices.size()) selected = 0;
    }
    SendMessageW(iconList, CB_SETCURSEL, selected, 0);
    createButtonPair(hwnd, y + uiScale(24) + uiScale(24), L"确认添加", kGroupCancelId);
}

void GroupDialogState::confirm() {
    const std::wstring name = nameFieldText(nameField);
    if (name.empty()) {
        showError(hwnd, L"请填写组名称。");
        focusControl(nameField);
        return;
    }
    LRESULT selection = SendMessageW(iconList, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns -1 when nothing is selected. Row 0 exists in that case too, because
    // groupIconChoices() starts with three built-in entries.
    if (selection < 0 || selection >= static_cast<LRESULT>(iconChoices.size())) selection = 0;

    // Starts from result so that an edited group keeps its id, icon and children; a new group gets
    // a fresh id below.
    DockItem group = result;
    if (group.id.empty()) group.id = newItemId();
    group.name = name;
    group.type = ItemType::group;
    group.builtinIcon = iconChoices[static_cast<size_t>(selection)].value;
    group.useRelativePath = false;
    group.path.clear();
    group.parentId.clear();
    if (!editing) {
        group.icon.clear();
        group.children.clear();
    }
    result = std::move(group);
    done = true;
    DestroyWindow(hwnd);
}

void GroupDialogState::cancel() {
    // Also drops the group being edited, so the caller sees an empty name and not the old record.
    result = DockItem{};
    done = true;
    if (hwnd) DestroyWindow(hwnd);
}

LRESULT GroupDialogState::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT answer = 0;
    if (answerCommon(msg, wp, lp, answer)) return answer;
    switch (msg) {
        case WM_COMMAND:
            if (LOWORD(wp) == kConfirmId) confirm();
            if (LOWORD(wp) == kGroupCancelId) cancel();
            return 0;
        case WM_CLOSE:
            cancel();
            return 0;
        case WM_DESTROY:
            releaseUiFonts();
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

DockItem GroupDialogState::run(HWND owner, const wchar_t* title) {
    if (bringModalDialogToFront()) return DockItem{};
    if (!createDialogWindow(*this, kGroupDialogClass, title, 360, 220, owner)) return DockItem{};
    ModalDialogScope modal(hwnd);
    createControls();
    showDialogWindow(hwnd, nameField);
    runDialogLoop(done, [this] { cancel(); });
    return result;
}

struct PartitionDialogState {
    HWND hwnd = nullptr;
    bool editing = false;
    bool done = false;
    Partition result;
    HWND nameField = nullptr;

    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);
    void confirm();
    void cancel();
    Partition run(HWND owner, const wchar_t* title);
};

void PartitionDialogState::confirm() {
    const std::wstring name = nameFieldText(nameField);
    if (name.empty()) {
        showError(hwnd, L"请填写分区名称。");
        focusControl(nameField);
        return;
    }
    // Only name and id are written, so an edited partition's items stay in result.
    result.name = name;
    if (result.id.empty()) result.id = newItemId();
    done = true;
    DestroyWindow(hwnd);
}

void PartitionDialogState::cancel() {
    // The empty id tells the caller of a cancel, also when an existing partition was being edited.
    result.id.clear();
    result.name.clear();
    result.apps.clear();
    done = true;
    if (hwnd) DestroyWindow(hwnd);
}

LRESULT PartitionDialogState::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT answer = 0;
    if (answerCommon(msg, wp, lp, answer)) return answer;
    switch (msg) {
        case WM_COMMAND:
            if (LOWORD(wp) == kConfirmId) confirm();
            if (LOWORD(wp) == kPartitionCancelId) cancel();
            return 0;
        case WM_CLOSE:
            cancel();
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

Partition PartitionDialogState::run(HWND owner, const wchar_t* title) {
    if (bringModalDialogToFront()) return Partition{};
    if (!createDialogWindow(*this, kPartitionDialogClass, title, 360, 170, owner)) return Partition{};
    {
        ModalDialogScope modal(hwnd);
        nameField = createNameField(hwnd, editing ? result.name : std::wstring());
        createButtonPair(hwnd, uiScale(16) + uiScale(24) + uiScale(18), editing ? L"保存" : L"添加",
                         kPartitionCancelId);
        showDialogWindow(hwnd, nameField);
        runDialogLoop(done, [this] { cancel(); });
    }
    // handleMessage has no WM_DESTROY branch here, unlike the group dialog's, so the fonts are
    // released once the loop has ended and the modal scope is closed.
    releaseUiFonts();
    return result;
}

}  // namespace

std::vector<IconChoice> groupIconChoices(const std::wstring& folder) {
    std::vector<IconChoice> choices = {
        {L"设置 (settings)", L"settings"},
        {L"工具 (tools)", L"tools"},
        {L"文件夹 (folder)", L"folder"},
    };
    WIN32_FIND_DATAW data{};
    // A failed search, for instance with no such folder or no matching file, leaves just the
    // built-in choices.
    OwnedFind find(FindFirstFileW((folder + L"resources\\icons\\groups\\*.png").c_str(), &data));
    if (!find) return choices;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring name = data.cFileName;
        // The last dot counts: "my.icon.png" has it at index 7 and gives the stem "my.icon".
        const size_t dot = name.rfind(L'.');
        // The pattern also matches longer extensions through their short names ("x.pngx"); only ".png" counts.
        if (dot == std::wstring::npos || !equalsAsciiNoCase(name.substr(dot), L".png")) continue;
        const std::wstring stem = name.substr(0, dot);
        bool known = false;
        // Compares with the built-in names and the files added so far: "Tools.png" gives the stem
        // "Tools", which equals "tools", and is left out.
        for (const IconChoice& choice : choices) known = known || equalsAsciiNoCase(choice.value, stem);
        if (!known) choices.push_back({stem + L" (自定义)", stem});
    } while (FindNextFileW(find.get(), &data));
    return choices;
}

DockItem runAddGroupDialog(HWND owner, const std::wstring& folder) {
    GroupDialogState state;
    state.iconChoices = groupIconChoices(folder);
    return state.run(owner, L"添加组");
}

DockItem runEditGroupDialog(HWND owner, const DockItem& group, const std::wstring& folder) {
    GroupDialogState state;
    // Makes the dialog start with the group's name and icon, and makes confirm() keep the icon and
    // children fields.
    state.editing = true;
    state.result = group;
    state.iconChoices = groupIconChoices(folder);
    return state.run(owner, L"编辑组");
}

Partition runAddPartitionDialog(HWND owner) {
    // A default state has an empty id, which makes confirm() assign a new one.
    PartitionDialogState state;
    return state.run(owner, L"添加分区");
}

Partition runEditPartitionDialog(HWND owner, const Partition& partition) {
    PartitionDialogState state;
    state.editing = true;
    state.result = partition;
    return state.run(owner, L"编辑分区");
}
