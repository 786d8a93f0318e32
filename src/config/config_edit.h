// Editing operations on the item model. Each is a pure change of a DockConfig; the
// file-based ones run that change on a fresh read of config.json through commitConfig.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/config.h"

Partition* findPartition(DockConfig& config, std::wstring_view id);
// The matching partition, else the first; adds the default partition when there is none.
Partition& targetPartition(DockConfig& config, std::wstring_view id);
DockItem* findGroup(DockConfig& config, std::wstring_view id);
int partitionIndexOfItem(const DockConfig& config, std::wstring_view itemId);

// The one way a change reaches the file: load, change, save. A change that reports
// false writes nothing. True when the change was made and the whole file written.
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
bool renamePartition(DockConfig& config, std::wstring_view partitionId, const std::wstring& name);
bool deletePartitionMerge(DockConfig& config, std::wstring_view partitionId);

// The file-based operations: the change above committed to the file at configPath.
bool addApp(const DockItem& item, const std::wstring& configPath, std::wstring_view partitionId);
bool addGroup(const DockItem& group, const std::wstring& configPath, std::wstring_view partitionId);
bool editApp(const DockItem& result, const DockItem& oldItem, const std::wstring& configPath,
             std::wstring_view partitionId);
bool editGroup(const DockItem& result, const DockItem& oldGroup, const std::wstring& configPath);
bool deleteGroupChild(const std::wstring& configPath, std::wstring_view groupId, std::wstring_view childId);
