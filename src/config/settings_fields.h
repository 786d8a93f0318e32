// The settings and look of the dock field by field. One table serves reading and writing
// config.json, the settings window's conversions and limits, and merging what the window
// edited into a fresh read of the file.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "config/config.h"

using SettingMember = std::variant<int32_t DockSettings::*, bool DockSettings::*, int32_t DockStyle::*,
                                   float DockStyle::*, RgbaColor DockStyle::*>;

struct SettingField {
    const char* key = nullptr;  // member of "dock" or "style", after the record the field belongs to
    SettingMember member;
    const char* olderKey = nullptr;  // read instead when key is absent
    bool editedInSettings = true;    // the settings window shows and writes it
    // Limits of a value taken back from the settings window; for a colour, its alpha in percent.
    int32_t low = INT32_MIN;
    int32_t high = INT32_MAX;
    // False for keys newer than the documents in use: written only when the value is not
    // the default, so every older document reads and writes as it did.
    bool writtenAtDefault = true;
};

// Every stored field of DockSettings and DockStyle (width is never stored).
std::span<const SettingField> settingFields();
// The table row of a member; null for width, the one member that is not stored.
const SettingField* settingField(SettingMember member);

// True for fields of the "dock" object, false for "style".
bool isDockSetting(const SettingField& field);

// The record of a configuration that holds a member: its dock or its style.
template <typename Config, typename T>
auto& recordOf(Config& config, T DockSettings::*) {
    return config.dock;
}
template <typename Config, typename T>
auto& recordOf(Config& config, T DockStyle::*) {
    return config.style;
}

// Calls visit with a reference to the field inside config.
template <typename Config, typename Visit>
decltype(auto) visitSetting(const SettingField& field, Config& config, Visit&& visit) {
    return std::visit([&](auto member) -> decltype(auto) { return visit(recordOf(config, member).*member); },
                      field.member);
}

// Whether the configuration holds the field's default value.
bool holdsDefault(const SettingField& field, const DockConfig& config);

// The value held within the field's limits.
int32_t limitSetting(const SettingField& field, int64_t value);

// Copies every field the settings window edits from `from` into `to`; the place, the
// unused padding, partitions and items of `to` stay as they are.
void copyEditedSettings(const DockConfig& from, DockConfig& to);
// Copies only the fields the person changed: those where `edited` differs from `untouched`
// (what the window gave before anything was touched). The others keep `to`'s values, so a
// hand edit of the file made while the window was open stays.
void mergeEditedSettings(const DockConfig& untouched, const DockConfig& edited, DockConfig& to);
