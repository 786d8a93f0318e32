#include "group/group_popup.h"

// The panel itself is not built yet: opening shows nothing, so a group click
// only bounces its icon, and no point is ever inside a panel's zone.

HWND openGroupPopup(HWND /*owner*/, const DockItem& /*group*/, const DockConfig& /*config*/, const RECT& /*anchor*/) {
    closeGroupPopup();
    return nullptr;
}

void closeGroupPopup() {}

bool isGroupPopupOpen() { return false; }

bool isInGroupPopupZone(POINT /*screenPoint*/) { return false; }
