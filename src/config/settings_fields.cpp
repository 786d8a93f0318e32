/*
 * Keeps the table of stored dock settings and the functions that walk it. A row carries a pointer
 * to a member of DockSettings or DockStyle; std::visit unpacks it and recordOf picks config.dock
 * or config.style from its type, so one loop can copy or merge fields of different types. Copying
 * and merging pass over the rows whose editedInSettings is false. The table is constant, and the
 * only other state is one default configuration kept for comparison.
 */
#include "config/settings_fields.h"

#include <algorithm>
#include <array>

namespace {

using D = DockSettings;
using S = DockStyle;

// In the order the settings window shows them; the file sorts its keys itself.
const std::array<SettingField, 23> kFields = {{
    {"height", &D::height},
    {"bottomMargin", &D::bottomMargin},
    {"iconGap", &D::iconGap},
    {"iconSize", &D::iconSize, nullptr, true, 16, 128},
    {"alwaysOnTop", &D::alwaysOnTop},
    {"launchAtStartup", &D::launchAtStartup},
    {"showTooltip", &D::showTooltip},
    {"tooltipOpacity", &D::tooltipOpacity, nullptr, true, 0, 100},
    {"showRunningIndicator", &D::showRunningIndicator, nullptr, true, INT32_MIN, INT32_MAX, false},
    {"hideForFullScreen", &D::hideForFullScreen, nullptr, true, INT32_MIN, INT32_MAX, false},
    {"backgroundColor", &S::backgroundColor, nullptr, true, 0, 100},
    {"borderWidth", &S::borderWidth, nullptr, true, 0},
    {"borderColor", &S::borderColor, nullptr, true, 0, 100},
    {"cornerRadius", &S::cornerRadius, nullptr, true, 0},
    {"groupItemCornerRadius", &S::groupItemCornerRadius, nullptr, true, 0},
    {"inactiveOpacity", &S::inactiveOpacity, nullptr, true, 1, 100},
    {"toggleHotkeyMod", &D::toggleHotkeyMod},
    {"toggleHotkeyKey", &D::toggleHotkeyKey},
    {"mouseLeaveAutoHide", &D::mouseLeaveAutoHide, "hotkeyShowAutoHide"},
    {"hotkeyShowAtCursor", &D::hotkeyShowAtCursor},
    // Kept by the window as the file has them: the dock stores its own place.
    {"x", &D::x, nullptr, false},
    {"y", &D::y, nullptr, false},
    {"padding", &D::padding, nullptr, false},
}};

}  // namespace

std::span<const SettingField> settingFields() {
    return kFields;
}

// Variants are equal only when they hold the same alternative and the same pointer, so an int32_t
// member never matches a bool one.
const SettingField* settingField(SettingMember member) {
    auto found =
        std::find_if(kFields.begin(), kFields.end(), [&](const SettingField& f) { return f.member == member; });
    return found != kFields.end() ? &*found : nullptr;
}

bool isDockSetting(const SettingField& field) {
    return std::holds_alternative<int32_t DockSettings::*>(field.member) ||
           std::holds_alternative<bool DockSettings::*>(field.member);
}

bool holdsDefault(const SettingField& field, const DockConfig& config) {
    // Built once, on the first call, and only read afterwards.
    static const DockConfig defaults;
    return std::visit(
        [&](auto member) { return recordOf(config, member).*member == recordOf(defaults, member).*member; },
        field.member);
}

int32_t limitSetting(const SettingField& field, int64_t value) {
    // Clamped as 64 bits before narrowing: for iconSize (16 to 128), 4294967306 gives 128, while
    // narrowing first would wrap it to 10 and give 16.
    return static_cast<int32_t>(std::clamp<int64_t>(value, field.low, field.high));
}

void mergeEditedSettings(const DockConfig& untouched, const DockConfig& edited, DockConfig& to) {
    for (const SettingField& field : kFields) {
        if (!field.editedInSettings) continue;
        std::visit(
            [&](auto member) {
                const auto& value = recordOf(edited, member).*member;
                // With height 60 in both untouched and edited, a 72 in `to` stays; edited to 64,
                // it replaces the 72.
                if (!(value == recordOf(untouched, member).*member)) recordOf(to, member).*member = value;
            },
            field.member);
    }
}

void copyEditedSettings(const DockConfig& from, DockConfig& to) {
    for (const SettingField& field : kFields) {
        if (!field.editedInSettings) continue;
        std::visit([&](auto member) { recordOf(to, member).*member = recordOf(from, member).*member; }, field.member);
    }
}
