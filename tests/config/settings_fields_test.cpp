// The table of settings: one row per stored member, read and written under its key, and the
// merge of what the settings window edits.
#include "config/settings_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/config_file.h"
#include "support/test_support.h"

namespace {

// A field's value as text, whatever its type.
std::string valueText(const SettingField& field, const DockConfig& config) {
    std::string text;
    visitSetting(field, config, [&](const auto& value) {
        // visitSetting hands the lambda the member in its own type, and std::to_string takes no
        // RgbaColor, so the colour branch has to be chosen at compile time.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, RgbaColor>) {
            // A colour becomes its four parts in fixed six-digit form, so 0.5 turns into "0.500000
            // " and two colours compare equal to that precision.
            for (float part : {value.r, value.g, value.b, value.a}) text += std::to_string(part) + " ";
        } else {
            text = std::to_string(value);
        }
    });
    return text;
}

}  // namespace

TEST(SettingFields, EveryStoredMemberHasOneRowReadAndWrittenUnderItsKey) {
    std::set<std::string> keys;
    // insert reports false for a key already in the set, so two rows sharing a key fail here by
    // name.
    for (const SettingField& field : settingFields()) EXPECT_TRUE(keys.insert(field.key).second) << field.key;
    EXPECT_EQ(keys.size(), 17u + 6u);  // DockSettings without width, and DockStyle
    EXPECT_EQ(settingField(&DockSettings::width), nullptr);
    EXPECT_EQ(settingField(&DockSettings::iconSize)->key, std::string("iconSize"));

    // Each row alone: a value unlike its default goes into its own member and comes back under its key.
    for (const SettingField& field : settingFields()) {
        SCOPED_TRACE(field.key);
        // A fresh config per row keeps the other members at their defaults, so a row tied to the
        // wrong member shows up.
        DockConfig changed;
        std::string value;
        visitSetting(field, changed, [&](auto& target) {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, bool>) {
                // Flipping works whichever way the default stands; a fixed value could match it
                // and prove nothing.
                target = !target;
                value = target ? "true" : "false";
            } else if constexpr (std::is_same_v<T, RgbaColor>) {
                target = RgbaColor{0.0f, 0.5f, 0.25f, 0.75f};
                value = "[0.0, 0.5, 0.25, 0.75]";
            } else {
                target = 77;
                value = "77";
            }
        });
        TempFolder dir;
        const std::string object = isDockSetting(field) ? "dock" : "style";
        // For iconSize this writes {"dock": {"iconSize": 77}}.
        dir.write(L"config.json", "{\"" + object + "\": {\"" + field.key + "\": " + value + "}}");
        const DockConfig loaded = loadConfig(dir.path(L"config.json"));
        ASSERT_TRUE(saveConfig(loaded, dir.path(L"written.json")));
        const DockConfig written = loadConfig(dir.path(L"written.json"));
        EXPECT_EQ(valueText(field, loaded), valueText(field, changed));
        // The first comparison covers reading, this one writing: a member left out on saving would
        // come back as its default.
        EXPECT_EQ(valueText(field, written), valueText(field, changed));
        EXPECT_NE(dir.read(L"written.json").find("\"" + std::string(field.key) + "\": "), std::string::npos);
    }
}

TEST(SettingFields, CopyingTheEditedSettingsKeepsPlacePaddingAndItems) {
    // The edited side carries values to copy and also x, y and padding, which must not travel.
    DockConfig edited;
    edited.dock.iconSize = 64;
    edited.dock.toggleHotkeyKey = 68;
    edited.dock.launchAtStartup = true;
    edited.style.inactiveOpacity = 90;
    edited.style.borderColor = RgbaColor{0.0f, 0.0f, 0.0f, 0.5f};
    edited.dock.x = 1;
    edited.dock.y = 2;
    edited.dock.padding = 3;

    DockConfig file;
    file.dock.x = 300;
    file.dock.y = 400;
    file.dock.padding = 12;
    file.partitions.push_back(Partition{L"p", L"P", {}});
    // The source comes first and the target second; the target is changed in place.
    copyEditedSettings(edited, file);
    EXPECT_EQ(file.dock.iconSize, 64);
    EXPECT_EQ(file.dock.toggleHotkeyKey, 68);
    EXPECT_TRUE(file.dock.launchAtStartup);
    EXPECT_EQ(file.style.inactiveOpacity, 90);
    EXPECT_EQ(file.style.borderColor.a, 0.5f);
    EXPECT_EQ(file.dock.x, 300);
    EXPECT_EQ(file.dock.y, 400);
    EXPECT_EQ(file.dock.padding, 12);
    // The edited config was given no partitions, so copying the whole config would lose this one.
    EXPECT_EQ(file.partitions.size(), 1u);
}
