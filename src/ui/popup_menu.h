// The right-click menus of the dock's windows: built from a list of entries, tracked at a
// point, answered with the chosen command.
#pragma once

#include <windows.h>

#include <vector>

struct MenuEntry {
    UINT command = 0;               // 0: a separator
    const wchar_t* text = nullptr;  // the entry's text; none for a separator
    bool operator==(const MenuEntry& other) const;
};

// Shows the entries at a screen point, owned by owner, and returns the chosen command (0 for
// none). The owner is brought to the foreground first, as a menu of a window that is not in
// front takes no keys and stays open when the user clicks elsewhere.
UINT runPopupMenu(HWND owner, const std::vector<MenuEntry>& entries, POINT screen);
