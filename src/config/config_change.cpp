/*
 * Compares file metadata and pairs of configurations, changing neither. needsFullApply tests four
 * dock settings first, then maps the items of both configurations by folded id and compares the
 * icon fields of ids found in both. The maps hold pointers into the two configurations, so they
 * must not outlive the call.
 */
#include "config/config_change.h"

#include <windows.h>

#include <map>

#include "common/owned.h"
#include "common/text.h"

FileStamp fileStamp(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A failed query of whatever cause gives exists = false, so two failures in a row compare as
    // equal.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return FileStamp{};
    return FileStamp{
        true, (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime};
}

namespace {

// Every item with its children, by id without regard to letter case.
void collectItems(const std::vector<DockItem>& items, std::map<std::wstring, const DockItem*>& byId) {
    for (const DockItem& item : items) {
        // emplace keeps the first item under an id and ignores a later duplicate.
        byId.emplace(asciiLower(item.id), &item);
        collectItems(item.children, byId);
    }
}

bool sameIcon(const DockItem& a, const DockItem& b) {
    return a.type == b.type && a.icon == b.icon && a.path == b.path && a.builtinIcon == b.builtinIcon &&
           a.useRelativePath == b.useRelativePath;
}

}  // namespace

bool needsFullApply(const DockConfig& previous, const DockConfig& fresh) {
    const DockSettings& before = previous.dock;
    const DockSettings& after = fresh.dock;
    if (before.x != after.x || before.y != after.y || before.alwaysOnTop != after.alwaysOnTop ||
        before.iconSize != after.iconSize)
        return true;
    std::map<std::wstring, const DockItem*> earlier;
    for (const Partition& partition : previous.partitions) collectItems(partition.apps, earlier);
    std::map<std::wstring, const DockItem*> now;
    for (const Partition& partition : fresh.partitions) collectItems(partition.apps, now);
    for (const auto& [id, item] : now) {
        auto found = earlier.find(id);
        // An id on one side only was added or removed, which the light apply covers.
        if (found != earlier.end() && !sameIcon(*found->second, *item)) return true;
    }
    return false;
}
