#include "dock/drop.h"

#include <windows.h>

#include <shlwapi.h>

#include <string_view>

#include "common/text.h"
#include "config/shortcut.h"

namespace {

bool equalNoCase(std::wstring_view a, std::wstring_view b) {
    // The lengths are passed explicitly because a view need not end in a null character.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace

std::wstring resolveDroppedPath(const std::wstring& path) {
    // A path that is nothing but ".lnk" has no name before the extension and is returned as it is.
    if (path.size() <= 4 || !endsWithAsciiNoCase(path, L".lnk")) return path;
    std::wstring target = shortcutTarget(path);
    return target.empty() ? path : target;
}

std::wstring droppedItemName(const std::wstring& target) {
    std::wstring name = PathFindFileNameW(target.c_str());
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return name;
    // Only the part from the last dot is compared: "tool.v2.exe" becomes "tool.v2", while
    // "notes.txt" stays whole.
    const std::wstring_view extension = std::wstring_view(name).substr(dot);
    for (const wchar_t* cut : {L".exe", L".lnk", L".bat", L".cmd"}) {
        if (equalNoCase(extension, cut)) {
            name.erase(dot);
            break;
        }
    }
    return name;
}

std::optional<DockItem> droppedFileItem(const std::wstring& path, const std::vector<DockItem>& apps) {
    if (path.empty()) return std::nullopt;
    const std::wstring target = resolveDroppedPath(path);
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    // Only the top-level items count: a program inside a group may still go on the bar.
    for (const DockItem& app : apps) {
        if (equalNoCase(app.path, target)) return std::nullopt;
    }
    DockItem item;
    item.name = droppedItemName(target);
    item.path = target;
    return item;
}
