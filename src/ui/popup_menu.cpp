#include "ui/popup_menu.h"

#include <cwchar>

#include "common/owned.h"

bool MenuEntry::operator==(const MenuEntry& other) const {
    if (command != other.command) return false;
    if (!text || !other.text) return text == other.text;
    return std::wcscmp(text, other.text) == 0;
}

UINT runPopupMenu(HWND owner, const std::vector<MenuEntry>& entries, POINT screen) {
    OwnedMenu menu(CreatePopupMenu());
    if (!menu) return 0;
    for (const MenuEntry& entry : entries) {
        if (entry.command == 0) {
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu.get(), MF_STRING, entry.command, entry.text);
        }
    }
    SetForegroundWindow(owner);
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                         screen.x, screen.y, 0, owner, nullptr));
    // A menu opened again at once would vanish unless the owner's thread moves on first.
    PostMessageW(owner, WM_NULL, 0, 0);
    return chosen;
}
