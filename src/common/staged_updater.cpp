#include "common/staged_updater.h"

#include <windows.h>

#include "common/diagnostics.h"

bool adoptStagedUpdater(const std::wstring& folder) {
    const std::wstring staged = folder + kStagedUpdaterFileName;
    if (GetFileAttributesW(staged.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    const std::wstring installed = folder + kUpdaterFileName;
    if (MoveFileExW(staged.c_str(), installed.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    noteLastError(L"put " + staged + L" in place");
    return false;
}
