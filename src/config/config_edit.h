// Editing operations on the item model. Each is a pure change of a DockConfig; the
// file-based ones run that change on a fresh read of config.json through commitConfig.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/config.h"

Partition* findPartition(DockConfig& config, std::wstring_view id);
// The matching partition, else the first; adds the default partition when there is none.
Partition& targetPartition(DockConfig& config, std::wstring_view id);
DockItem* findGroup(DockConfig& config, std::wstring_view id);
int partitionIndexOfItem(const DockConfig& config, std::wstring_view itemId);
// A top-level item or a group member with the id.
bool containsItem(const DockConfig& config, std::wstring_view id);

// The one way a change reaches the file: load, change, save. A change that reports
// false writes nothing, and so does a file that cannot be read (held open against readers,
// unreadable); a missing file is changed from the defaults. A write of another program's
// between the read and the save is never overwritten: the change is made again on it.
// True when the change was made and the whole file written.
bool commitConfig(const std::wstring& configPath, const std::function<bool(DockConfig&)>& change);

// The changes. Each reports whether it changed anything worth saving.
// False when the item names a group that is not there.
bool addAppTo(DockConfig& config, const DockItem& item, std::wstring_view partitionId);
bool addGroupTo(DockConfig& config, const DockItem& group, std::wstring_view partitionId);
// False for a cancelled dialog (empty path, not a group) and when no item has the old id.
bool editAppIn(DockConfig& config, const DockItem& result, const DockItem& oldItem, std::wstring_view partitionId);
// False for an empty name and when the group is not there.
bool editGroupIn(DockConfig& config, const DockItem& result, const DockItem& oldGroup);
// False when the group is not there.
bool deleteGroupChildIn(DockConfig& config, std::wstring_view groupId, std::wstring_view childId);
bool deleteItem(DockConfig& config, int partitionIndex, int itemIndex);
bool moveItem(DockConfig& config, int sourcePartition, int sourceIndex, int targetPartition, int insertIndex);
bool addPartition(DockConfig& config, const Partition& partition);
// The dock's place; false when it is there already.
bool setPlace(DockConfig& config, int32_t x, int32_t y);
// Where an Alt-drag put an item, as a change any read of the file can take: the top-level item
// goes into the partition right after the item `afterId` (first when empty), or before
// `beforeId` when that one is there instead, or at `index`. False when the item or the
// partition is not on the bar, or the item is there already.
struct ItemPlace {
    std::wstring itemId;
    std::wstring partitionId;
    std::wstring afterId;
    std::wstring beforeId;
    int index = 0;
};
bool placeItem(DockConfig& config, const ItemPlace& place);
bool renamePartition(DockConfig& config, std::wstring_view partitionId, const std::wstring& name);
bool deletePartitionMerge(DockConfig& config, std::wstring_view partitionId);

// The file-based operations: the change above committed to the file at configPath.
bool addApp(const DockItem& item, const std::wstring& configPath, std::wstring_view partitionId);
bool addGroup(const DockItem& group, const std::wstring& configPath, std::wstring_view partitionId);
bool editApp(const DockItem& result, const DockItem& oldItem, const std::wstring& configPath,
             std::wstring_view partitionId);
bool editGroup(const DockItem& result, const DockItem& oldGroup, const std::wstring& configPath);
bool deleteGroupChild(const std::wstring& configPath, std::wstring_view groupId, std::wstring_view childId);
