// Turning files dropped from Explorer into app items.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.h"

// The target of a .lnk file, or the path itself for anything else (or when the
// shortcut cannot be read).
std::wstring resolveDroppedPath(const std::wstring& path);
// The item name for a target: its last component without .exe/.lnk/.bat/.cmd.
std::wstring droppedItemName(const std::wstring& target);
// The fresh item for a dropped path, or nothing when the target does not exist
// or an item of the flat list already has that path.
std::optional<DockItem> droppedFileItem(const std::wstring& path, const std::vector<DockItem>& apps);
