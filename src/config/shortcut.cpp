#include "config/shortcut.h"

#include <windows.h>

#include <shlobj.h>
#include <wrl/client.h>

#include <vector>

#include "common/owned.h"

using Microsoft::WRL::ComPtr;

std::wstring shortcutTarget(const std::wstring& linkFile) {
    // Declared first so the link objects are released before COM goes.
    ComScope com;
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)))) return {};
    ComPtr<IPersistFile> file;
    if (FAILED(link.As(&file)) || FAILED(file->Load(linkFile.c_str(), STGM_READ))) return {};
    // The link cannot tell the length of its target; the longest path the system knows fits.
    std::vector<wchar_t> target(32768, L'\0');
    // S_FALSE with an empty text means the link has no file-system target.
    if (link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, SLGP_UNCPRIORITY) != S_OK) return {};
    return target.data();
}
