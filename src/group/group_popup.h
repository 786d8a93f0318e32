// The popup panel that lists a group's members.
#pragma once

#include <windows.h>

#include "config/config.h"

HWND openGroupPopup(HWND owner, const DockItem& group, const DockConfig& config, const RECT& anchor);
void closeGroupPopup();
bool isGroupPopupOpen();
bool isInGroupPopupZone(POINT screenPoint);
