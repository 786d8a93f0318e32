// Small model records for tests of the configuration and its editing.
#pragma once

#include <string>
#include <vector>

#include "config/config.h"

// An app named after its id.
inline DockItem testApp(const std::wstring& id, const std::wstring& path = L"x.exe") {
    DockItem item;
    item.id = id;
    item.name = id;
    item.path = path;
    return item;
}

// A group named after its id, with its members.
inline DockItem testGroup(const std::wstring& id, std::vector<DockItem> children = {}) {
    DockItem item;
    item.id = id;
    item.name = id;
    item.type = ItemType::group;
    item.children = std::move(children);
    return item;
}

// The ids of a list, joined: "a,b,c".
inline std::wstring itemIds(const std::vector<DockItem>& items) {
    std::wstring text;
    for (const DockItem& item : items) text += (text.empty() ? L"" : L",") + item.id;
    return text;
}
