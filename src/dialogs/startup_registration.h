// Starting with Windows: the value "Tavlo" under a Run key of the current user.
#pragma once

#include <string>

inline constexpr wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kStartupValueName[] = L"Tavlo";

// True when the key opens and its value "Tavlo" holds a text that does not start with a NUL,
// however long it is.
bool isRegisteredAtStartup(const std::wstring& runKeyPath = kRunKeyPath);
// Registered: the value is the program's path in quotation marks. Unregistered: the value is
// deleted. A key that cannot be opened is left as it is.
void setStartupRegistration(bool registered, const std::wstring& programPath,
                            const std::wstring& runKeyPath = kRunKeyPath);
