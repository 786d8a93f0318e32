/*
 * Keeps the program in or out of the per-user list Windows runs at logon, through one named
 * registry value. Reading treats any failure as not registered and writing reports none, so a
 * caller that needs the outcome asks isRegisteredAtStartup after setStartupRegistration.
 */
#include "dialogs/startup_registration.h"

#include <windows.h>

#include <vector>

#include "common/owned.h"

bool isRegisteredAtStartup(const std::wstring& runKeyPath) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, runKeyPath.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    OwnedRegKey key(opened);
    // The size is asked first: a quoted path of full length does not fit a fixed buffer.
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), kStartupValueName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
    std::vector<BYTE> data;
    // Another process may enlarge the value between the two queries; four tries bound the loop.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The spare zeroed character makes data[0] and data[1] exist even when the value is empty.
        data.assign(size + sizeof(wchar_t), 0);
        DWORD got = static_cast<DWORD>(data.size());
        const LSTATUS status = RegQueryValueExW(key.get(), kStartupValueName, nullptr, nullptr, data.data(), &got);
        if (status == ERROR_SUCCESS) {
            if (got < sizeof(wchar_t)) return false;
            return data[0] != 0 || data[1] != 0;  // the first character is not NUL
        }
        if (status != ERROR_MORE_DATA) return false;
        size = got;  // it grew meanwhile
    }
    return false;
}

void setStartupRegistration(bool registered, const std::wstring& programPath, const std::wstring& runKeyPath) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, runKeyPath.c_str(), 0, KEY_WRITE, &opened) != ERROR_SUCCESS) return;
    OwnedRegKey key(opened);
    if (registered) {
        const std::wstring command = L"\"" + programPath + L"\"";
        // The length is in bytes and includes the closing NUL, as REG_SZ asks.
        RegSetValueExW(key.get(), kStartupValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        RegDeleteValueW(key.get(), kStartupValueName);
    }
}
