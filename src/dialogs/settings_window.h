// The settings window "Tavlo 设置": sizes, behaviour, look and the show/hide hotkey of the
// dock, and starting with Windows. Modeless: it runs in the caller's message loop.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <string>

#include "dialogs/startup_registration.h"

inline constexpr wchar_t kSettingsWindowClass[] = L"TavloSettingsWindowClass";

// Opens the window owned by owner (the dock window) on configPath and returns at once; while
// it is open, another call brings it to the front instead. Saving writes the start-up value
// under runKeyPath of the current user and calls `saved` once the file is written, while the
// window is still there.
HWND openSettingsWindow(HWND owner, const std::wstring& configPath, std::function<void()> saved,
                        const std::wstring& runKeyPath = kRunKeyPath);

// The colour dialog's custom colours, shared by every colour choice while the program runs.
const std::array<COLORREF, 16>& settingsCustomColors();
