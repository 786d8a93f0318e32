// The bar's right-click menu: what lies under the point and which entries it gets, free of
// window handles. The dock window tracks the menu and runs the chosen command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "dock/animator.h"
#include "dock/layout.h"
#include "ui/popup_menu.h"

enum MenuCommand : UINT {
    kCommandAddApp = 1001,
    kCommandSettings = 1002,
    kCommandExit = 1003,
    kCommandAbout = 1004,
    kCommandAddGroup = 1005,
    kCommandCheckUpdate = 1006,
    kCommandDelete = 2001,
    kCommandEditApp = 2002,
    kCommandEditGroup = 2003,
    kCommandAddPartition = 3001,
    kCommandRenamePartition = 3002,
    kCommandMergePartition = 3003,
    kCommandUndo = 4001,
};

enum class MenuPlace { none, app, group, partition };

// What a right click found, copied: the dock keeps running while its menu and the dialogs
// are open (timers, the file watcher), so nothing may point into the live configuration.
struct MenuTarget {
    MenuPlace place = MenuPlace::none;  // none: a gap between or beside the partitions, no menu
    DockItem item;                      // the item under the point (app or group)
    Partition partition;                // the target partition; an empty id without partitions
    size_t partitionCount = 0;
};

MenuTarget contextMenuTarget(const Layout& lay, const DockConfig& config, IconAnimator& animator, float x, float y,
                             float clientWidth, float clientHeight, uint32_t nowMs);
// The entries for the target in menu order; none for a gap.
std::vector<MenuEntry> contextMenuEntries(const MenuTarget& target);
// The entries with the undo entry first and a separator after it; `label` (which must outlive
// the entries) empty: nothing to undo, the entries as they are.
std::vector<MenuEntry> withUndoEntry(std::vector<MenuEntry> entries, UINT command, const std::wstring& label);
