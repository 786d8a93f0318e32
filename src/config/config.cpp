#include "config/config.h"

#include <objbase.h>
#include <windows.h>

#include <cstdint>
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

uint64_t fnv1a(std::wstring_view text, uint64_t hash) {
    for (wchar_t c : text) {
        hash ^= static_cast<uint16_t>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// An id in the GUID's text form made from what the item is and from how many items with
// the same description came before it. Every read of the same file makes the same ids, so
// an edit applied to a fresh read still finds the item the dialog was opened on.
std::wstring derivedId(const std::wstring& description, SeenIds& seen) {
    for (uint32_t occurrence = 0;; ++occurrence) {
        const std::wstring key = description + L"\n#" + std::to_wstring(occurrence);
        const uint64_t high = fnv1a(key, 0xcbf29ce484222325ULL);
        const uint64_t low = fnv1a(key, 0x84222325cbf29ce4ULL);
        wchar_t text[40] = {};
        swprintf(text, 40, L"%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                 static_cast<unsigned>((high >> 16) & 0xffff), static_cast<unsigned>(high & 0xffff),
                 static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xffffffffffffULL));
        if (seen.insert(asciiLower(text)).second) return text;
    }
}

// An empty id, or one an earlier item (or partition) already has, is replaced.
void giveDistinctId(std::wstring& id, const std::wstring& description, SeenIds& seen) {
    if (!id.empty() && seen.insert(asciiLower(id)).second) return;
    id = derivedId(id + L"\n" + description, seen);
}

void fixItem(DockItem& item, const std::wstring& parentId, SeenIds& seen) {
    if (item.type != ItemType::group) item.children.clear();
    const std::wstring description = parentId + L"\n" + (item.type == ItemType::group ? L"group" : L"app") + L"\n" +
                                     item.name + L"\n" + item.path + L"\n" + item.icon + L"\n" + item.builtinIcon;
    giveDistinctId(item.id, description, seen);
    item.parentId = parentId;
    for (DockItem& child : item.children) {
        child.type = ItemType::app;
        fixItem(child, item.id, seen);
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
        giveDistinctId(partition.id, L"partition\n" + partition.name, partitionIds);
        for (DockItem& item : partition.apps) fixItem(item, std::wstring(), itemIds);
    }
    config.apps.clear();
    for (const Partition& partition : config.partitions) {
        config.apps.insert(config.apps.end(), partition.apps.begin(), partition.apps.end());
    }
    if (config.style.inactiveOpacity <= 0) config.style.inactiveOpacity = 1;
    if (config.style.inactiveOpacity > 100) config.style.inactiveOpacity = 100;
}
