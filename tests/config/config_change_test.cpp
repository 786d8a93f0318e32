// What makes the dock re-apply its file: fingerprints of the bytes, and which changes need
// the full apply.
#include "config/config_change.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/owned.h"
#include "support/test_support.h"

namespace {

// Builds the base the cases start from: partition p with the app App-1 at index 0 and the group g
// at index 1, whose one child is m. The lambdas below address items by these positions.
DockConfig barWithApps() {
    DockConfig config;
    DockItem app;
    app.id = L"App-1";
    app.name = L"One";
    app.path = L"C:\\one.exe";
    DockItem group;
    group.id = L"g";
    group.type = ItemType::group;
    group.builtinIcon = L"tools";
    DockItem member = app;
    member.id = L"m";
    group.children.push_back(member);
    config.partitions.push_back(Partition{L"p", L"P", {app, group}});
    // Done once, before any copy is taken, so nothing that normalize adjusts can show up as a
    // difference between before and after.
    normalize(config);
    return config;
}

}  // namespace

TEST(ConfigChange, FullApplyOnlyForPlaceZOrderIconSizeAndIcons) {
    struct Case {
        const char* name;
        std::function<void(DockConfig&)> change;
        bool full;
    };
    // An added, removed or moved item needs no full apply, so items cannot be compared by position
    // alone: after the swap index 0 holds g instead of App-1, and false is still expected.
    const Case cases[] = {
        {"nothing", [](DockConfig&) {}, false},
        {"x", [](DockConfig& c) { c.dock.x = 5; }, true},
        {"y", [](DockConfig& c) { c.dock.y = 5; }, true},
        {"always on top", [](DockConfig& c) { c.dock.alwaysOnTop = false; }, true},
        {"icon size", [](DockConfig& c) { c.dock.iconSize = 48; }, true},
        {"an app's path", [](DockConfig& c) { c.partitions[0].apps[0].path = L"C:\\two.exe"; }, true},
        {"an app's icon", [](DockConfig& c) { c.partitions[0].apps[0].icon = L"one.png"; }, true},
        {"a group's built-in icon", [](DockConfig& c) { c.partitions[0].apps[1].builtinIcon = L"folder"; }, true},
        {"a member's path", [](DockConfig& c) { c.partitions[0].apps[1].children[0].path = L"C:\\x.exe"; }, true},
        {"an id in other letters", [](DockConfig& c) { c.partitions[0].apps[0].id = L"app-1"; }, false},
        {"a name", [](DockConfig& c) { c.partitions[0].apps[0].name = L"Eins"; }, false},
        {"height and colours",
         [](DockConfig& c) {
             c.dock.height = 70;
             c.style.backgroundColor.r = 0.0f;
         },
         false},
        {"the hotkey", [](DockConfig& c) { c.dock.toggleHotkeyKey = 68; }, false},
        {"an item added",
         [](DockConfig& c) {
             DockItem added;
             added.id = L"new";
             added.path = L"C:\\new.exe";
             c.partitions[0].apps.push_back(added);
         },
         false},
        {"an item removed", [](DockConfig& c) { c.partitions[0].apps.erase(c.partitions[0].apps.begin()); }, false},
        {"items swapped", [](DockConfig& c) { std::swap(c.partitions[0].apps[0], c.partitions[0].apps[1]); }, false},
    };
    const DockConfig before = barWithApps();
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so the changes do not add up.
        DockConfig after = before;
        c.change(after);
        EXPECT_EQ(needsFullApply(before, after), c.full) << c.name;
    }
}

TEST(ConfigChange, FingerprintsFollowTheBytes) {
    TempFolder dir;
    const std::wstring path = dir.path(L"config.json");
    // No file exists yet, which counts as neither readable nor locked. That keeps a missing file
    // apart from one that another program holds.
    EXPECT_FALSE(fileFingerprint(path).readable);
    EXPECT_FALSE(fileFingerprint(path).locked);
    EXPECT_FALSE(fileStamp(path).exists);

    dir.write(L"config.json", R"({"dock": {"iconSize": 36}})");
    const FileFingerprint first = fileFingerprint(path);
    EXPECT_TRUE(first.readable);
    // The text is 26 bytes long, written without a line end.
    EXPECT_EQ(first.size, 26u);
    EXPECT_EQ(fileStamp(path).size, 26u);
    // A rewrite can move the file's times, which must not count as a change.
    dir.write(L"config.json", R"({"dock": {"iconSize": 36}})");
    EXPECT_EQ(fileFingerprint(path), first);  // written again as it was
    dir.write(L"config.json", R"({"dock": {"iconSize": 48}})");
    EXPECT_NE(fileFingerprint(path), first);  // same size, other bytes

    // Held open by a writer that lets nobody read.
    OwnedFile held(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    // The handle above shares nothing, so a second open for reading meets a sharing violation, and
    // that is reported as locked rather than as a missing file.
    EXPECT_TRUE(fileFingerprint(path).locked);
    EXPECT_FALSE(fileFingerprint(path).readable);
}
