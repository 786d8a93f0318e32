// The About window: product, version and build date, and a link to the web site.
#pragma once

#include <windows.h>

#include <string>

inline constexpr wchar_t kAboutWindowClass[] = L"TavloAboutWindowClass";

// Opens one more About window owned by owner and returns at once.
HWND openAboutWindow(HWND owner);

// "版本 " + version + " - " + build date.
std::wstring aboutVersionLine();
