// Editing operations on the item model (file-based and live).
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"

Partition* findPartition(DockConfig& config, std::wstring_view id);
// The matching partition, else the first; adds the default partition when there is none.
Partition& targetPartition(DockConfig& config, std::wstring_view id);
DockItem* findGroup(DockConfig& config, std::wstring_view id);
int partitionIndexOfItem(const DockConfig& config, std::wstring_view itemId);

bool addApp(const DockItem& item, const std::wstring& configPath, std::wstring_view partitionId);
bool addGroup(const DockItem& group, const std::wstring& configPath, std::wstring_view partitionId);
void editApp(const DockItem& result, const DockItem& oldItem, const DockConfig& base, const std::wstring& configPath,
             std::wstring_view partitionId);
void editGroup(const DockItem& result, const DockItem& oldGroup, const std::wstring& configPath);
void deleteItem(DockConfig& config, int partitionIndex, int itemIndex);
bool deleteGroupChild(const std::wstring& configPath, std::wstring_view groupId, std::wstring_view childId);
bool moveItem(DockConfig& config, int sourcePartition, int sourceIndex, int targetPartition, int insertIndex);
void addPartition(DockConfig& config, const Partition& partition);
void renamePartition(DockConfig& config, std::wstring_view partitionId, const std::wstring& name);
void deletePartitionMerge(DockConfig& config, std::wstring_view partitionId);
