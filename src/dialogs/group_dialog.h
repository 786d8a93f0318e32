// The group dialog (a group's name and icon) and the partition dialog (a partition's name).
// Both only form a record and hand it back; the caller inserts it and saves.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_file.h"

inline constexpr wchar_t kGroupDialogClass[] = L"TavloAddGroupWindowClass";
inline constexpr wchar_t kPartitionDialogClass[] = L"TavloAddPartitionWindowClass";

struct IconChoice {
    std::wstring label;
    std::wstring value;  // what builtinIcon stores
};

// The three built-in icons, then one choice per PNG file of "<folder>resources\icons\groups\"
// whose stem no earlier choice has (letter case ignored). folder ends with a backslash.
std::vector<IconChoice> groupIconChoices(const std::wstring& folder);

// Each returns at once with the cancelled result while another modal dialog is open.
// An empty name means cancelled. folder holds the group icons (the program folder).
DockItem runAddGroupDialog(HWND owner, const std::wstring& folder = programFolder());
DockItem runEditGroupDialog(HWND owner, const DockItem& group, const std::wstring& folder = programFolder());

// An empty id means cancelled; a new partition gets a fresh id, an edited one keeps its own
// and its items.
Partition runAddPartitionDialog(HWND owner);
Partition runEditPartitionDialog(HWND owner, const Partition& partition);
