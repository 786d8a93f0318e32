// Shell link files made through IShellLinkW for tests. Header only: the test
// program links ole32 and uuid itself.
#pragma once

#include <windows.h>

#include <shlobj.h>
#include <wrl/client.h>

#include <string>

#include "common/owned.h"

namespace shortcut_detail {

inline Microsoft::WRL::ComPtr<IShellLinkW> newShellLink() {
    Microsoft::WRL::ComPtr<IShellLinkW> link;
    CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link));
    return link;
}

inline bool save(IShellLinkW* link, const std::wstring& file) {
    Microsoft::WRL::ComPtr<IPersistFile> persist;
    return SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&persist))) && SUCCEEDED(persist->Save(file.c_str(), TRUE));
}

}  // namespace shortcut_detail

// A shortcut file to a file system target.
inline bool createShortcut(const std::wstring& file, const std::wstring& target) {
    ComScope com;
    auto link = shortcut_detail::newShellLink();
    return link && SUCCEEDED(link->SetPath(target.c_str())) && shortcut_detail::save(link.Get(), file);
}

// A shortcut file to a shell location without a file system path: "This PC" unless
// another one is named (CSIDL_BITBUCKET: the recycle bin).
inline bool createShellLocationShortcut(const std::wstring& file, int location = CSIDL_DRIVES) {
    ComScope com;
    auto link = shortcut_detail::newShellLink();
    PIDLIST_ABSOLUTE target = nullptr;
    if (!link || FAILED(SHGetSpecialFolderLocation(nullptr, location, &target))) return false;
    const bool ok = SUCCEEDED(link->SetIDList(target)) && shortcut_detail::save(link.Get(), file);
    CoTaskMemFree(target);
    return ok;
}
