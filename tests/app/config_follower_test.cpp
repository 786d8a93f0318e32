// The follower of config.json on its own, with a clock the test moves: the quiet period, the
// dock's own saves, changes made on the file as it is, and reads that are not whole.
#include <gtest/gtest.h>

#include "app/config_follower.h"
#include "app/live_dock.h"
#include "common/owned.h"
#include "config/config_edit.h"
#include "support/test_support.h"

namespace {

ConfigChange placeAt(int32_t x, int32_t y) {
    return [x, y](DockConfig& config) {
        setPlace(config, x, y);
        return true;
    };
}

class Follower : public ::testing::Test {
protected:
    void SetUp() override { path = dir.write(L"config.json", barDocument(3)); }

    DockConfig saved() const { return loadConfig(path); }
    // The write in flight ends, as its message would tell the window.
    ConfigUpdate endWrite() { return follower.writeEnded(); }
    // The clock moves on to the next look the follower asked for, and it looks.
    ConfigUpdate lookWhenDue() {
        const std::optional<uint32_t> wait = follower.nextLook();
        if (!wait) return {};
        now += *wait;
        return follower.look();
    }

    TempFolder dir;
    std::wstring path;
    uint64_t now = 1000;
    ConfigFollower follower{dir.path(L"config.json"), ConfigFollowerSettings{200}, [this] { return now; }};
};

}  // namespace

TEST_F(Follower, AChangeIsReadOnceTheFileWasQuietForThePeriod) {
    ASSERT_TRUE(follower.read().has_value());
    dir.write(L"config.json", barDocument(4));
    follower.changeReported();
    EXPECT_EQ(follower.nextLook(), 200u);

    now += 150;
    EXPECT_EQ(follower.look().apply, ConfigUpdate::Apply::none);  // not quiet long enough
    // Written again meanwhile: the period starts over from the next look.
    dir.write(L"config.json", barDocument(5));
    now += 50;
    EXPECT_EQ(follower.look().apply, ConfigUpdate::Apply::none);
    const ConfigUpdate update = lookWhenDue();
    EXPECT_EQ(update.apply, ConfigUpdate::Apply::light);
    EXPECT_EQ(update.config.apps.size(), 5u);
    EXPECT_FALSE(follower.nextLook().has_value());

    // A new icon size needs the full apply.
    dir.write(L"config.json", barDocument(5, 48));
    follower.changeReported();
    EXPECT_EQ(lookWhenDue().apply, ConfigUpdate::Apply::full);
}

TEST_F(Follower, ItsOwnSaveIsNothingToFollow) {
    ASSERT_TRUE(follower.read().has_value());
    EXPECT_EQ(follower.commit(placeAt(40, 50)).apply, ConfigUpdate::Apply::none);
    EXPECT_TRUE(follower.writing());
    EXPECT_EQ(endWrite().apply, ConfigUpdate::Apply::none);
    EXPECT_EQ(follower.waitingChanges(), 0u);
    EXPECT_EQ(saved().dock.x, 40);

    follower.changeReported();  // the folder reports the dock's own write
    EXPECT_EQ(lookWhenDue().apply, ConfigUpdate::Apply::none);
}

// A hand edit and the dock's save a moment later, before the edit was even seen: the save
// goes onto the edit, and the bar shows both.
TEST_F(Follower, ASaveRightAfterAHandEditKeepsTheEdit) {
    ASSERT_TRUE(follower.read().has_value());
    dir.write(L"config.json", barDocument(31));
    EXPECT_EQ(follower.commit(placeAt(70, 80)).apply, ConfigUpdate::Apply::none);
    const ConfigUpdate update = endWrite();  // the writer found the file changed
    EXPECT_EQ(update.apply, ConfigUpdate::Apply::light);
    EXPECT_EQ(update.config.apps.size(), 31u);
    EXPECT_EQ(update.config.dock.x, 70);
    endWrite();
    EXPECT_EQ(follower.waitingChanges(), 0u);
    const DockConfig file = saved();
    EXPECT_EQ(file.apps.size(), 31u);
    EXPECT_EQ(file.dock.x, 70);
    EXPECT_EQ(file.dock.y, 80);
}

// Deleted, half written or broken: nothing is shown or written until the file is whole again,
// and then the waiting save goes onto what it holds.
TEST_F(Follower, AReadThatIsNotWholeIsNeitherShownNorBuiltOn) {
    ASSERT_TRUE(follower.read().has_value());
    const std::string whole = barDocument(6);
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"deleted", [&] { DeleteFileW(path.c_str()); }},
        {"half written", [&] { dir.write(L"config.json", whole.substr(0, whole.size() / 2)); }},
        {"empty", [&] { dir.write(L"config.json", ""); }},
    };
    int32_t x = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const std::string spoilt = fileExists(path) ? dir.read(L"config.json") : "";
        follower.changeReported();
        EXPECT_EQ(lookWhenDue().apply, ConfigUpdate::Apply::none);
        EXPECT_FALSE(follower.read().has_value());  // a reload shows nothing new either

        EXPECT_EQ(follower.commit(placeAt(++x, 20)).apply, ConfigUpdate::Apply::none);
        EXPECT_FALSE(follower.writing());
        EXPECT_EQ(follower.waitingChanges(), 1u);
        EXPECT_EQ(fileExists(path) ? dir.read(L"config.json") : "", spoilt);

        dir.write(L"config.json", whole);
        follower.changeReported();
        const ConfigUpdate update = lookWhenDue();
        EXPECT_EQ(update.apply, ConfigUpdate::Apply::light);
        EXPECT_EQ(update.config.apps.size(), 6u);
        EXPECT_EQ(update.config.dock.x, x);
        endWrite();
        EXPECT_EQ(saved().apps.size(), 6u);
        EXPECT_EQ(saved().dock.x, x);
    }
    EXPECT_TRUE(keptConfigCopies(dir).empty());
}

// Held open against readers for longer than any writer takes: looked at again and again, also
// when the folder reports nothing more, until it can be read.
TEST_F(Follower, ALockedFileIsWaitedForUntilItCanBeRead) {
    ASSERT_TRUE(follower.read().has_value());
    {
        OwnedFile holder(
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
        const std::string document = barDocument(9);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(holder.get(), document.data(), static_cast<DWORD>(document.size()), &written, nullptr));
        follower.changeReported();
        for (int look = 0; look < 40; ++look) {  // 8 s
            EXPECT_EQ(lookWhenDue().apply, ConfigUpdate::Apply::none);
            ASSERT_TRUE(follower.nextLook().has_value());
        }
        EXPECT_EQ(follower.commit(placeAt(3, 4)).apply, ConfigUpdate::Apply::none);
        EXPECT_FALSE(follower.writing());
    }
    const ConfigUpdate update = lookWhenDue();
    EXPECT_EQ(update.apply, ConfigUpdate::Apply::light);
    EXPECT_EQ(update.config.apps.size(), 9u);
    EXPECT_EQ(update.config.dock.x, 3);
    endWrite();
    EXPECT_EQ(saved().dock.x, 3);
}

// A command writes the file itself: the file it builds on holds what the bar shows.
TEST_F(Follower, ACommandGetsAWholeFileHoldingWhatTheBarShows) {
    ASSERT_TRUE(follower.read().has_value());
    DeleteFileW(path.c_str());
    follower.changeReported();
    lookWhenDue();
    follower.commit(placeAt(5, 6));
    follower.prepareForCommand();
    EXPECT_EQ(follower.waitingChanges(), 0u);
    DockConfig file = saved();
    EXPECT_EQ(file.apps.size(), 3u);
    EXPECT_EQ(file.dock.x, 5);

    // A broken file is kept beside it first.
    dir.write(L"config.json", "{\"partitions\": [");
    follower.prepareForCommand();
    EXPECT_EQ(saved().apps.size(), 3u);
    ASSERT_EQ(keptConfigCopies(dir).size(), 1u);
    EXPECT_EQ(dir.read(keptConfigCopies(dir)[0]), "{\"partitions\": [");
}

// At start-up nothing good was shown yet: an unreadable file gives the empty bar.
TEST_F(Follower, AtStartAnUnreadableFileGivesTheEmptyBar) {
    dir.write(L"config.json", "{oops");
    const std::optional<DockConfig> shown = follower.read();
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->partitions.empty());
    // The bar's save waits for a file it can build on.
    follower.commit(placeAt(1, 2));
    EXPECT_FALSE(follower.writing());
    EXPECT_EQ(dir.read(L"config.json"), "{oops");
}
