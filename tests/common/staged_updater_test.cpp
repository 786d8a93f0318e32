// The dock puts a staged updater in place before it starts the updater.
#include "common/staged_updater.h"

#include <gtest/gtest.h>

#include "common/owned.h"
#include "support/test_support.h"

namespace {
TEST(StagedUpdater, TakesThePlaceOfTheInstalledOne) {
    TempFolder folder;
    const std::wstring base = folder.root() + L"\\";
    folder.write(L"updater.exe", "old updater");

    // Nothing staged: nothing changes.
    EXPECT_TRUE(adoptStagedUpdater(base));
    EXPECT_EQ(folder.read(L"updater.exe"), "old updater");

    folder.write(L"updater.exe.new", "new updater");
    EXPECT_TRUE(adoptStagedUpdater(base));
    EXPECT_EQ(folder.read(L"updater.exe"), "new updater");
    EXPECT_FALSE(folder.exists(L"updater.exe.new"));

    // Also where no updater was left at all.
    DeleteFileW(folder.path(L"updater.exe").c_str());
    folder.write(L"updater.exe.new", "newer updater");
    EXPECT_TRUE(adoptStagedUpdater(base));
    EXPECT_EQ(folder.read(L"updater.exe"), "newer updater");

    // An updater held open (as a running one is) stays, and so does the staged one, for next time.
    folder.write(L"updater.exe.new", "newest updater");
    {
        OwnedFile running(CreateFileW(folder.path(L"updater.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(running);
        EXPECT_FALSE(adoptStagedUpdater(base));
        EXPECT_EQ(folder.read(L"updater.exe"), "newer updater");
        EXPECT_TRUE(folder.exists(L"updater.exe.new"));
    }
    EXPECT_TRUE(adoptStagedUpdater(base));
    EXPECT_EQ(folder.read(L"updater.exe"), "newest updater");
}
}  // namespace
