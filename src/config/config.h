// The dock's configuration model: plain value records, copied deeply.
// Field names are the JSON keys of config.json.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Same layout as D2D1_COLOR_F: red, green, blue, alpha.
struct RgbaColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    bool operator==(const RgbaColor&) const = default;
};

struct DockSettings {
    int32_t width = 800;  // runtime only, recomputed from the layout
    int32_t height = 58;
    int32_t bottomMargin = 60;
    int32_t iconGap = 20;
    int32_t iconSize = 36;
    int32_t padding = 40;
    bool alwaysOnTop = true;
    bool launchAtStartup = false;
    bool showTooltip = true;
    int32_t tooltipOpacity = 60;
    int32_t x = -1;
    int32_t y = -1;
    int32_t toggleHotkeyMod = 0;  // 1 Alt, 2 Ctrl, 4 Shift, 8 Windows key
    int32_t toggleHotkeyKey = 0;  // virtual-key code; 0 means no hotkey
    bool mouseLeaveAutoHide = false;
    bool hotkeyShowAtCursor = false;
    bool showRunningIndicator = true;  // a dot under the icons of running programs
    bool hideForFullScreen = true;     // the bar steps aside while a full-screen program is in front
};

struct DockStyle {
    RgbaColor backgroundColor{1.0f, 1.0f, 1.0f, 0.3f};
    RgbaColor borderColor{1.0f, 1.0f, 1.0f, 0.4f};
    float cornerRadius = 8.0f;
    float groupItemCornerRadius = 4.0f;
    float borderWidth = 0.0f;
    int32_t inactiveOpacity = 40;
};

enum class ItemType : uint8_t { app = 0, group = 1 };

struct DockItem {
    std::wstring id;
    std::wstring name;
    std::wstring path;
    std::wstring icon;
    bool useRelativePath = false;
    ItemType type = ItemType::app;
    std::wstring builtinIcon;
    std::wstring parentId;  // runtime only, set by normalize
    std::vector<DockItem> children;
};

struct Partition {
    std::wstring id;
    std::wstring name;
    std::vector<DockItem> apps;
};

struct DockConfig {
    DockSettings dock;
    DockStyle style;
    std::vector<Partition> partitions;
    std::vector<DockItem> apps;  // flat copies of every partition's top-level items
};

inline constexpr wchar_t kDefaultPartitionId[] = L"default";
inline constexpr wchar_t kDefaultPartitionName[] = L"\u9ed8\u8ba4";  // "默认"

// A fresh identifier: a GUID text without braces, or a fallback form.
std::wstring newItemId();

// Identities compare with A-Z folded to lower case; other characters as they are.
bool sameId(std::wstring_view a, std::wstring_view b);

// Restores the model invariants: a partition, ids everywhere, one level of groups, parent
// ids, the flat apps list, inactiveOpacity in 1..100. Ids are made distinct (letter case
// ignored): an empty id and every repeat of an earlier one are replaced by an id derived
// from the item, the same on every run over the same configuration.
void normalize(DockConfig& config);
