#include "dialogs/editing_commands.h"

#include "config/config_edit.h"
#include "dialogs/app_dialog.h"
#include "dialogs/group_dialog.h"

std::vector<DockItem> topLevelGroups(const DockConfig& config) {
    std::vector<DockItem> groups;
    for (const Partition& partition : config.partitions) {
        for (const DockItem& item : partition.apps) {
            if (item.type == ItemType::group) groups.push_back(item);
        }
    }
    return groups;
}

// By value on purpose: a caller's strings may belong to the dock, which changes them
// while the dialog runs.
// NOLINTBEGIN(performance-unnecessary-value-param)
EditCommandResult addAppCommand(HWND owner, std::wstring configPath, const DockConfig& live, std::wstring partitionId) {
    // The groups are copied into a vector before the dialog starts, so live is not read while the
    // dialog's loop dispatches messages.
    EditCommandResult done{runAddAppDialog(owner, topLevelGroups(live))};
    if (!done.item.path.empty()) done.saved = addApp(done.item, configPath, partitionId);
    return done;
}

EditCommandResult addGroupCommand(HWND owner, std::wstring configPath, std::wstring partitionId) {
    EditCommandResult done{runAddGroupDialog(owner)};
    if (done.item.type == ItemType::group && !done.item.name.empty()) {
        done.saved = addGroup(done.item, configPath, partitionId);
    }
    return done;
}

EditCommandResult editAppCommand(HWND owner, DockItem oldItem, const DockConfig& base, std::wstring configPath,
                                 std::wstring partitionId) {
    EditCommandResult done{runEditAppDialog(owner, oldItem, topLevelGroups(base))};
    done.saved = commitConfig(configPath, [&](DockConfig& fresh) {
        // The partition it was opened in is stale once a drag moved the item: it stays where it is now.
        const bool onTheBar = partitionIndexOfItem(fresh, oldItem.id) >= 0;
        return editAppIn(fresh, done.item, oldItem, onTheBar ? std::wstring() : partitionId);
    });
    return done;
}

EditCommandResult editGroupCommand(HWND owner, DockItem oldGroup, std::wstring configPath) {
    EditCommandResult done{runEditGroupDialog(owner, oldGroup)};
    done.saved = editGroup(done.item, oldGroup, configPath);
    return done;
}
// NOLINTEND(performance-unnecessary-value-param)
