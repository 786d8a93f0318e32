#include "config/config.h"

#include <objbase.h>
#include <windows.h>

#include <cwchar>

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

void fixItem(DockItem& item, const std::wstring& parentId) {
    if (item.id.empty()) item.id = newItemId();
    item.parentId = parentId;
    if (item.type == ItemType::group) {
        for (DockItem& child : item.children) {
            child.type = ItemType::app;
            fixItem(child, item.id);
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
    for (Partition& partition : config.partitions) {
        if (partition.id.empty()) partition.id = newItemId();
        for (DockItem& item : partition.apps) fixItem(item, std::wstring());
    }
    config.apps.clear();
    for (const Partition& partition : config.partitions) {
        config.apps.insert(config.apps.end(), partition.apps.begin(), partition.apps.end());
    }
    if (config.style.inactiveOpacity <= 0) config.style.inactiveOpacity = 1;
    if (config.style.inactiveOpacity > 100) config.style.inactiveOpacity = 100;
}
