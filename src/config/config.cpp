#include "config/config.h"

#include <objbase.h>
#include <windows.h>

#include <cwchar>
#include <unordered_set>

#include "common/text.h"

namespace {

std::wstring fallbackItemId() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    wchar_t text[64] = {};
    swprintf(text, 64, L"fallback-%04d%02d%02d%02d%02d%02d%03d", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

// Ids seen so far, folded the way sameId compares them.
using SeenIds = std::unordered_set<std::wstring>;

// An empty id, or one an earlier item or partition already has, is replaced by a fresh one.
void giveDistinctId(std::wstring& id, SeenIds& seen) {
    if (id.empty() || !seen.insert(asciiLower(id)).second) {
        id = newItemId();
        seen.insert(asciiLower(id));
    }
}

void fixItem(DockItem& item, const std::wstring& parentId, SeenIds& seen) {
    giveDistinctId(item.id, seen);
    item.parentId = parentId;
    if (item.type == ItemType::group) {
        for (DockItem& child : item.children) {
            child.type = ItemType::app;
            fixItem(child, item.id, seen);
        }
    } else {
        item.children.clear();
    }
}

}  // namespace

std::wstring newItemId() {
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) return fallbackItemId();
    wchar_t text[64] = {};
    if (StringFromGUID2(guid, text, 64) == 0 || text[0] == L'\0') return L"guid-unknown";
    std::wstring id = text;
    if (id.size() >= 2 && id.front() == L'{' && id.back() == L'}') id = id.substr(1, id.size() - 2);
    return id;
}

bool sameId(std::wstring_view a, std::wstring_view b) {
    return equalsAsciiNoCase(a, b);
}

void normalize(DockConfig& config) {
    if (config.partitions.empty()) {
        config.partitions.push_back(Partition{kDefaultPartitionId, kDefaultPartitionName, config.apps});
    }
    // Copies of an entry made by hand in the file would otherwise be one item to every
    // lookup: editing one of them would remove the other.
    SeenIds partitionIds;
    SeenIds itemIds;
    for (Partition& partition : config.partitions) {
        giveDistinctId(partition.id, partitionIds);
        for (DockItem& item : partition.apps) fixItem(item, std::wstring(), itemIds);
    }
    config.apps.clear();
    for (const Partition& partition : config.partitions) {
        config.apps.insert(config.apps.end(), partition.apps.begin(), partition.apps.end());
    }
    if (config.style.inactiveOpacity <= 0) config.style.inactiveOpacity = 1;
    if (config.style.inactiveOpacity > 100) config.style.inactiveOpacity = 100;
}
