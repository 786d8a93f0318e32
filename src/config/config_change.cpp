#include "config/config_change.h"

#include <windows.h>

#include <map>

#include "common/owned.h"
#include "common/text.h"

FileFingerprint fileFingerprint(const std::wstring& path) {
    FileFingerprint print;
    OwnedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        print.locked = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        return print;
    }
    // FNV-1a over the bytes.
    uint64_t hash = 0xcbf29ce484222325ull;
    char buffer[64 * 1024];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
        if (got == 0) {
            print.readable = true;
            break;
        }
        for (DWORD i = 0; i < got; ++i) hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 0x100000001b3ull;
        print.size += got;
    }
    print.hash = hash;
    return print;
}

FileStamp fileStamp(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return FileStamp{};
    return FileStamp{
        true, (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime};
}

namespace {

// Every item with its children, by id without regard to letter case.
void collectItems(const std::vector<DockItem>& items, std::map<std::wstring, const DockItem*>& byId) {
    for (const DockItem& item : items) {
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
        if (found != earlier.end() && !sameIcon(*found->second, *item)) return true;
    }
    return false;
}
