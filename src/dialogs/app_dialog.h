// The app dialog: forms an app item (name, target, icon, group) and hands it back.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_file.h"

inline constexpr wchar_t kAppDialogClass[] = L"TavloAddAppWindowClass";

// The working data of one open app dialog.
struct AppDialogState {
    bool editing = false;
    DockItem result;               // an empty path after the dialog means cancelled
    std::wstring selectedGroupId;  // empty: not in a group
    std::vector<DockItem> groups;
    std::vector<std::wstring> groupIds;  // per entry of the group list; entry 0 is empty
    HWND nameField = nullptr;
    HWND pathField = nullptr;
    HWND iconField = nullptr;
    HWND conversionButton = nullptr;
    HWND builtinList = nullptr;
    HWND groupList = nullptr;
};

// Each returns the formed item, or one with an empty path when the user cancelled or
// another modal dialog is open. groups are the groups offered as targets; the item's
// parentId carries the chosen one. folder is the program folder (trailing backslash).
DockItem runAddAppDialog(HWND owner, std::vector<DockItem> groups, const std::wstring& folder = programFolder());
DockItem runEditAppDialog(HWND owner, const DockItem& item, std::vector<DockItem> groups,
                          const std::wstring& folder = programFolder());
