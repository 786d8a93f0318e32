// The bar's right-click menu and its commands.
#include <algorithm>

#include "app/dock_window.h"
#include "common/process.h"
#include "common/staged_updater.h"
#include "config/config_edit.h"
#include "config/undo.h"
#include "dialogs/about_window.h"
#include "dialogs/editing_commands.h"
#include "dialogs/group_dialog.h"
#include "dialogs/settings_window.h"
#include "dock/tooltip.h"
#include "ui/dialog_loop.h"

void DockWindow::showContextMenu(POINT screen) {
    // One modal dialog at a time: a second would hand its result to the wrong caller.
    if (bringModalDialogToFront()) return;
    POINT client = screen;
    ScreenToClient(hwnd, &client);
    const SIZE size = clientSize();
    const MenuTarget target =
        contextMenuTarget(lay_, config_, animator_, static_cast<float>(client.x), static_cast<float>(client.y),
                          static_cast<float>(size.cx), static_cast<float>(size.cy), GetTickCount());
    // A deletion that can be taken back shows first, in every menu of the bar.
    const std::wstring undo = undoLabel();
    const std::vector<MenuEntry> entries = withUndoEntry(contextMenuEntries(target), kCommandUndo, undo);
    if (entries.empty()) return;

    // The popup's snapshot would go stale after an edit, and no label stays over the menu.
    carryOut(input_.reset(barState()));
    const UINT command = runPopupMenu(hwnd, entries, screen);
    if (command != 0) runMenuCommand(command, target);
}

// Each command works on the copies taken before the menu opened and changes a fresh read
// of config.json, so nothing the file watcher or a dialog brought in meanwhile is undone.
void DockWindow::runMenuCommand(UINT command, const MenuTarget& target) {
    const std::wstring& partitionId = target.partition.id;
    switch (command) {
        case kCommandSettings:
        case kCommandAbout:
        case kCommandCheckUpdate:
        case kCommandExit:
            break;
        default:
            // The command builds on a whole file holding what the bar shows.
            follower_.prepareForCommand();
            break;
    }
    switch (command) {
        case kCommandAddApp:
            if (!addAppCommand(hwnd, configPath_, config_, partitionId).item.path.empty()) applyConfig(true);
            break;
        case kCommandAddGroup: {
            const DockItem group = addGroupCommand(hwnd, configPath_, partitionId).item;
            if (group.type == ItemType::group && !group.name.empty()) applyConfig(true);
            break;
        }
        case kCommandAddPartition: {
            const Partition added = runAddPartitionDialog(hwnd);
            if (added.id.empty()) break;
            commitConfig(configPath_, [&](DockConfig& fresh) { return addPartition(fresh, added); });
            applyConfig(true);
            break;
        }
        case kCommandRenamePartition: {
            if (partitionId.empty()) break;
            const Partition renamed = runEditPartitionDialog(hwnd, target.partition);
            if (renamed.id.empty()) break;
            commitConfig(configPath_,
                         [&](DockConfig& fresh) { return renamePartition(fresh, partitionId, renamed.name); });
            applyConfig(false);
            break;
        }
        case kCommandMergePartition:
            if (partitionId.empty()) break;
            deletePartitionMergeWithUndo(configPath_, partitionId);
            applyConfig(true);
            break;
        case kCommandSettings:
            openSettingsWindow(hwnd, configPath_, [this] { applyConfig(false); });
            applyConfig(false);
            break;
        case kCommandAbout:
            openAboutWindow(hwnd);
            break;
        case kCommandCheckUpdate:
            // The silent check would follow the one asked for.
            KillTimer(hwnd, TIMER_UPDATE_CHECK);
            startUpdater(true);
            break;
        case kCommandExit:
            PostQuitMessage(0);
            break;
        case kCommandEditGroup: {
            if (target.item.id.empty()) break;
            if (!editGroupCommand(hwnd, target.item, configPath_).item.name.empty()) applyConfig(false);
            break;
        }
        case kCommandEditApp: {
            if (target.item.id.empty()) break;
            const DockItem edited = editAppCommand(hwnd, target.item, config_, configPath_, partitionId).item;
            if (!edited.path.empty() || edited.type == ItemType::group) applyConfig(false);
            break;
        }
        case kCommandDelete:
            if (target.item.id.empty()) break;
            deleteTopLevelItemWithUndo(configPath_, target.item.id);
            applyConfig(true);
            break;
        case kCommandUndo:
            undoLastDeletion();
            break;
    }
}
// A group member's row menu in the panel: the item as the panel showed it, its group as the
// file has it now.
bool DockWindow::runMemberCommand(PopupMenuCommand command, const DockItem& member, const std::wstring& groupId) {
    if (command == kPopupCommandUndo) {
        undoLastDeletion();
        return true;  // the panel's snapshot may be stale now
    }
    follower_.prepareForCommand();
    DockConfig fresh = loadConfig(configPath_);
    if (!findGroup(fresh, groupId)) return false;  // gone from the file: nothing to change
    if (command == kPopupCommandDelete) {
        deleteGroupChildWithUndo(configPath_, groupId, member.id);
    } else {
        editAppCommand(hwnd, member, fresh, configPath_, L"");
    }
    applyConfig(false);
    return true;
}

std::wstring DockWindow::undoLabel() const {
    const std::optional<Deletion> last = latestDeletion(undoLogPath(configPath_));
    return last ? undoMenuLabel(*last) : std::wstring();
}

// The most recent deletion comes back onto the file as it is now; choosing the entry again
// brings the one before.
void DockWindow::undoLastDeletion() {
    const std::optional<Deletion> last = latestDeletion(undoLogPath(configPath_));
    if (!last) return;
    follower_.prepareForCommand();
    undoDeletion(configPath_, last->entryId);
    applyConfig(true);
}

// --- The updater ---------------------------------------------------------------------

void DockWindow::startUpdater(bool ui) {
    std::wstring self = programPath();
    // The program folder unless a test gave the dock another one. A newer updater that the
    // last update left beside the old one takes its place first.
    adoptStagedUpdater(folder_);
    std::wstring updater = folder_ + kUpdaterFileName;
    if (GetFileAttributesW(updater.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (ui) MessageBoxW(hwnd, L"更新程序不存在，请重新安装。", L"检查更新", MB_OK | MB_ICONWARNING);
        return;
    }
    // The dock keeps no link to the updater.
    if (!startDetachedProcess(L"\"" + updater + L"\" --mode=" + (ui ? L"ui" : L"silent") + L" --app-path=\"" + self +
                              L"\"")) {
        if (ui) MessageBoxW(hwnd, L"无法启动更新程序。", L"检查更新", MB_OK | MB_ICONWARNING);
    }
}
