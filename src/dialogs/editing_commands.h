// The commands that join a dialog to an editing operation: each runs its dialog, then
// applies the result to a fresh read of config.json. Everything a command needs from the
// dock is copied before the dialog opens, because the dock keeps running meanwhile and
// may drag, drop, reload or edit on its own.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "config/config.h"

struct EditCommandResult {
    DockItem item;       // what the dialog handed back (cancelled: see each command)
    bool saved = false;  // the change is in config.json
};

// Every top-level group of every partition, partitions in order, items in order.
std::vector<DockItem> topLevelGroups(const DockConfig& config);

// An empty path in the result means cancelled. live is read before the dialog only.
EditCommandResult addAppCommand(HWND owner, std::wstring configPath, const DockConfig& live, std::wstring partitionId);
// A result counts when it is a group with a name.
EditCommandResult addGroupCommand(HWND owner, std::wstring configPath, std::wstring partitionId);
// oldItem is a copy of the item as it was; base is read before the dialog only. An item
// that is no longer in the file when the dialog ends is not written back; one on the bar
// stays in the partition the file has it in then, and partitionId places a group member
// that leaves its group.
EditCommandResult editAppCommand(HWND owner, DockItem oldItem, const DockConfig& base, std::wstring configPath,
                                 std::wstring partitionId);
EditCommandResult editGroupCommand(HWND owner, DockItem oldGroup, std::wstring configPath);
