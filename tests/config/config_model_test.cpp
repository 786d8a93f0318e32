// The item model: ids, normalize, and every editing operation, file-based and live.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/text.h"
#include "config/config.h"
#include "config/config_edit.h"
#include "config/config_file.h"
#include "support/model_items.h"
#include "support/test_support.h"

namespace {

// Joins the partition ids with commas, so one string comparison checks both which partitions exist
// and their order: the sample gives "A,B", no partitions give an empty text.
std::wstring partitionIds(const DockConfig& config) {
    std::wstring text;
    for (const Partition& p : config.partitions) text += (text.empty() ? L"" : L",") + p.id;
    return text;
}

// Partition A: a1 a2 a3 and group G (g1 g2); partition B: b1 and group H (empty).
DockConfig sample() {
    // Many tests address these items by number: in partition 0, a1 to a3 are items 0 to 2 and G is
    // item 3; in partition 1, b1 is item 0 and H is item 1. Adding or reordering items here shifts
    // those indexes and the expected id lists.
    DockConfig config;
    config.partitions.push_back(
        Partition{L"A",
                  L"甲",
                  {testApp(L"a1"), testApp(L"a2"), testApp(L"a3"), testGroup(L"G", {testApp(L"g1"), testApp(L"g2")})}});
    config.partitions.push_back(Partition{L"B", L"乙", {testApp(L"b1"), testGroup(L"H")}});
    // After this the members of G carry its id as parentId and the flat apps list mirrors the
    // partitions, as the tests expect of a loaded configuration.
    normalize(config);
    return config;
}

// A config.json holding the sample.
struct SampleFile {
    // Must stay declared before path: members are initialized in declaration order, and the
    // initializer of path calls into dir.
    TempFolder dir;
    std::wstring path = dir.path(L"config.json");
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor. A failed save is recorded and the test body still runs.
    SampleFile() { EXPECT_TRUE(saveConfig(sample(), path)); }
    // Each call reads the file again, so a test sees what was really stored, and changes to the
    // returned copy do not reach the file.
    DockConfig load() const { return loadConfig(path); }
    // What the dock does to the file meanwhile.
    void change(const std::function<void(DockConfig&)>& edit) const {
        // Reads, edits and saves directly and not through commitConfig, so the simulated outside
        // change does not depend on an operation under test. The edit has no way to refuse: its
        // result is always saved.
        DockConfig config = load();
        edit(config);
        EXPECT_TRUE(saveConfig(config, path));
    }
    // Comparing raw contents before and after an operation also catches a rewrite that would load
    // as an equal configuration. A rewrite with identical bytes would go unnoticed.
    std::string bytes() const { return dir.read(L"config.json"); }
};

}  // namespace

// --- Ids ---------------------------------------------------------------------

TEST(ItemIds, CompareIgnoringAsciiCase) {
    // The less obvious rows guard the borders of the folding. U+00C4 and U+00E4 are one letter in
    // two cases but not ASCII, so they differ. "[" (0x5B) and "{" (0x7B) lie 0x20 apart just as
    // "A" and "a" do, so blindly setting that bit would wrongly make them equal. "Z@" has the last
    // letter, which folds, and the character just before "A", which does not.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } cases[] = {
        {L"ABC", L"abc", true}, {L"default", L"DEFAULT", true},  {L"abc", L"abd", false}, {L"abc", L"abcd", false},
        {L"", L"", true},       {L"\u00C4b", L"\u00E4B", false}, {L"[", L"{", false},     {L"Z@", L"z@", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.a) + " / " + narrow(c.b));
        EXPECT_EQ(sameId(c.a, c.b), c.same);
        // The swapped call checks that the comparison is symmetric, which matters most for "abc"
        // and "abcd", where one text is a prefix of the other.
        EXPECT_EQ(sameId(c.b, c.a), c.same);
    }
}

TEST(ItemIds, FreshIdsAreGuidTexts) {
    std::wstring first = newItemId();
    std::wstring second = newItemId();
    // regex_match has to cover the whole text, so braces around the id or lower-case hex digits
    // would fail here.
    const std::wregex guid(L"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(first, guid)) << narrow(first);
    EXPECT_TRUE(std::regex_match(second, guid)) << narrow(second);
    EXPECT_NE(first, second);
}

// --- normalize -----------------------------------------------------------------

TEST(Normalize, FlatListBecomesTheDefaultPartition) {
    DockConfig config;
    // Only the flat list is filled. With no partitions present, normalize takes it as the source;
    // once partitions exist, the flat list is derived from them instead, as the next test shows
    // with its "stale" entry.
    config.apps = {testApp(L"a"), testApp(L"b"), testApp(L"c")};
    normalize(config);
    ASSERT_EQ(config.partitions.size(), 1u);
    EXPECT_EQ(config.partitions[0].id, L"default");
    EXPECT_EQ(config.partitions[0].name, L"默认");
    EXPECT_EQ(itemIds(config.partitions[0].apps), L"a,b,c");
    EXPECT_EQ(itemIds(config.apps), L"a,b,c");
}

TEST(Normalize, RestoresTheItemInvariants) {
    DockConfig config;
    DockItem nested = testGroup(L"inner", {testApp(L"deep")});
    // An app that breaks two rules at once: it has a child, and it names a parent although it sits
    // at the top level. Both must be cleared while the app itself stays.
    DockItem appWithChildren = testApp(L"lonely");
    appWithChildren.children = {testApp(L"stray")};
    appWithChildren.parentId = L"someone";
    config.partitions.push_back(Partition{L"", L"", {testGroup(L"G", {nested, testApp(L"")}), appWithChildren}});
    config.partitions.push_back(Partition{L"B", L"", {testApp(L""), testApp(L"dup"), testApp(L"DUP")}});
    // This entry is in no partition, so it must be gone from the flat list afterwards.
    config.apps = {testApp(L"stale")};
    normalize(config);

    EXPECT_FALSE(config.partitions[0].id.empty());
    const DockItem& g = config.partitions[0].apps[0];
    EXPECT_TRUE(g.parentId.empty());
    ASSERT_EQ(g.children.size(), 2u);
    EXPECT_EQ(g.children[0].type, ItemType::app);  // a group inside a group becomes an app ...
    EXPECT_TRUE(g.children[0].children.empty());   // ... without members of its own
    EXPECT_EQ(g.children[0].parentId, L"G");
    EXPECT_FALSE(g.children[1].id.empty());
    EXPECT_EQ(g.children[1].parentId, L"G");
    EXPECT_TRUE(config.partitions[0].apps[1].children.empty());
    EXPECT_TRUE(config.partitions[0].apps[1].parentId.empty());

    const std::vector<DockItem>& b = config.partitions[1].apps;
    EXPECT_FALSE(b[0].id.empty());
    EXPECT_EQ(b[1].id, L"dup");
    EXPECT_NE(b[2].id, L"DUP");  // a repeat in other letter case is a repeat
    EXPECT_FALSE(b[2].id.empty());
    // The flat list is the top-level items of partition 0 followed by those of partition 1. Group
    // members do not get entries of their own, and the two made-up ids are read back because they
    // cannot be written down beforehand.
    EXPECT_EQ(itemIds(config.apps), L"G,lonely," + b[0].id + L",dup," + b[2].id);
    EXPECT_EQ(config.apps[0].children.size(), 2u);  // flat entries are full copies
}

TEST(Normalize, EveryRepeatOfAnIdGetsAFreshOne) {
    DockConfig config;
    // In reading order the item ids are x, G, x, m, M, g, then m, P in the second partition. The
    // first holder of an id keeps it with its spelling, so x, G, m and P stay and the other four
    // are replaced. The search for repeats thus spans top-level items, members and partitions.
    config.partitions.push_back(Partition{
        L"P", L"", {testApp(L"x"), testGroup(L"G", {testApp(L"x"), testApp(L"m"), testApp(L"M")}), testApp(L"g")}});
    config.partitions.push_back(Partition{L"p", L"", {testApp(L"m"), testApp(L"P")}});
    normalize(config);

    const std::vector<DockItem>& first = config.partitions[0].apps;
    const std::vector<DockItem>& members = first[1].children;
    const std::vector<DockItem>& second = config.partitions[1].apps;
    EXPECT_EQ(config.partitions[0].id, L"P");
    EXPECT_NE(config.partitions[1].id, L"p");
    EXPECT_EQ(first[0].id, L"x");
    EXPECT_EQ(first[1].id, L"G");
    EXPECT_NE(members[0].id, L"x");  // a member repeating a top-level id
    EXPECT_EQ(members[1].id, L"m");
    EXPECT_NE(members[2].id, L"M");
    EXPECT_NE(first[2].id, L"g");  // a top-level item repeating the group's id
    EXPECT_NE(second[0].id, L"m");
    EXPECT_EQ(second[1].id, L"P");  // items and partitions are looked up apart
    // The parent link has to follow the group's final id, also for the members whose own ids were
    // replaced.
    for (const DockItem& member : members) EXPECT_EQ(member.parentId, L"G");

    std::vector<std::wstring> all;
    for (const Partition& p : config.partitions) {
        for (const DockItem& item : p.apps) {
            // Ids are lowered first because they count as equal in any ASCII case. Sorting then
            // brings equal ids side by side, which is the only place adjacent_find looks.
            // Partition ids are left out, since an item may share one, as "P" does here.
            all.push_back(asciiLower(item.id));
            for (const DockItem& child : item.children) all.push_back(asciiLower(child.id));
        }
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());

    // The same configuration always gets the same ids, so every read of one file agrees.
    DockConfig same;
    // Built again from the raw input and not copied from config, whose ids are already distinct:
    // only repeated ids make normalize produce replacements a second time. Random ids, such as
    // those of newItemId, would fail the comparisons below.
    same.partitions.push_back(Partition{
        L"P", L"", {testApp(L"x"), testGroup(L"G", {testApp(L"x"), testApp(L"m"), testApp(L"M")}), testApp(L"g")}});
    same.partitions.push_back(Partition{L"p", L"", {testApp(L"m"), testApp(L"P")}});
    normalize(same);
    EXPECT_EQ(same.partitions[1].id, config.partitions[1].id);
    EXPECT_EQ(itemIds(same.apps), itemIds(config.apps));
    EXPECT_EQ(itemIds(same.partitions[0].apps[1].children), itemIds(members));

    // Distinct ids stay as they are, whatever runs normalize next.
    DockConfig again = config;
    // A second run must change nothing. Otherwise an id held by a caller would stop matching after
    // the next load or save.
    normalize(again);
    EXPECT_EQ(itemIds(again.partitions[0].apps), itemIds(config.partitions[0].apps));
    EXPECT_EQ(itemIds(again.partitions[0].apps[1].children), itemIds(members));
    EXPECT_EQ(again.partitions[1].id, config.partitions[1].id);
}

TEST(Normalize, MadeUpIdsAreTheSameOnEveryRead) {
    TempFolder dir;
    // No partition, item or member here has an id, and the first two entries are exactly equal.
    // The made-up ids must therefore be repeatable and still tell equal entries apart, so the
    // content of an entry alone is not enough to derive them.
    const std::wstring path = dir.write(L"config.json", R"({"partitions": [{"name": "P", "apps": [
        {"name": "Same", "path": "a.exe"}, {"name": "Same", "path": "a.exe"}, {"name": "Other", "path": "a.exe"},
        {"type": "group", "name": "G", "children": [{"name": "Same", "path": "a.exe"}]}]}]})");
    const DockConfig first = loadConfig(path);
    // Nothing is saved between the two loads, so the file still has no ids and both reads have to
    // make them up independently.
    const DockConfig second = loadConfig(path);
    ASSERT_EQ(first.partitions.size(), 1u);
    ASSERT_EQ(first.partitions[0].apps.size(), 4u);
    EXPECT_EQ(first.partitions[0].id, second.partitions[0].id);
    EXPECT_EQ(itemIds(first.apps), itemIds(second.apps));
    EXPECT_EQ(itemIds(first.partitions[0].apps[3].children), itemIds(second.partitions[0].apps[3].children));
    const std::wregex guid(L"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::vector<std::wstring> all;
    // The flat list supplies the four top-level ids. The group's member is not in it and is added
    // separately, which makes five ids to check.
    for (const DockItem& item : first.apps) all.push_back(item.id);
    all.push_back(first.partitions[0].apps[3].children[0].id);
    for (const std::wstring& id : all) EXPECT_TRUE(std::regex_match(id, guid)) << narrow(id);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());  // equal entries are still two items

    // An item without an id in the file can be edited through a fresh read.
    DockItem result = first.partitions[0].apps[1];
    result.name = L"Edited";
    // The file still lacks ids at this point. The edit finds its item only because its own read
    // makes up the same id that the first load gave.
    EXPECT_TRUE(editApp(result, first.partitions[0].apps[1], path, L""));
    const DockConfig saved = loadConfig(path);
    // The edited item goes to the end, so items 0, 1, 2, 3 become 0, 2, 3, 1. The untouched ones
    // keep their ids although two of them moved up a place.
    EXPECT_EQ(itemIds(saved.partitions[0].apps), itemIds({first.apps[0], first.apps[2], first.apps[3], result}));
}

TEST(Normalize, HandCopiedItemsAreTwoItems) {
    TempFolder dir;
    const std::string entry = R"({"id": "same", "name": "%s", "path": "%s.exe", "type": "app"})";
    auto item = [&](const char* name) {
        std::string text = entry;
        // Each replace takes the first "%s" still left, so the first call fills the name and the
        // second the path. item("one") gives the name "one" and the path "one.exe", while the id
        // stays "same" for both copies.
        text.replace(text.find("%s"), 2, name);
        text.replace(text.find("%s"), 2, name);
        return text;
    };
    const std::wstring path = dir.write(L"config.json", R"({"partitions": [{"id": "A", "name": "", "apps": [)" +
                                                            item("one") + ", " + item("two") + "]}]}");
    DockConfig loaded = loadConfig(path);
    ASSERT_EQ(loaded.partitions.size(), 1u);
    ASSERT_EQ(loaded.partitions[0].apps.size(), 2u);
    const DockItem second = loaded.partitions[0].apps[1];
    EXPECT_EQ(loaded.partitions[0].apps[0].id, L"same");
    EXPECT_NE(second.id, L"same");

    // Editing the first copy leaves the second where it is.
    DockItem result = loaded.partitions[0].apps[0];
    result.name = L"edited";
    // Stores the configuration with the second copy's new id in place, so in the file only the
    // first copy is called "same" and the edit can match just that one.
    ASSERT_TRUE(saveConfig(loaded, path));
    EXPECT_TRUE(editApp(result, loaded.partitions[0].apps[0], path, L""));
    DockConfig saved = loadConfig(path);
    ASSERT_EQ(saved.partitions[0].apps.size(), 2u);
    // The edited first copy was taken out and appended, so the untouched second copy is now at
    // index 0.
    EXPECT_EQ(saved.partitions[0].apps[0].id, second.id);
    EXPECT_EQ(saved.partitions[0].apps[0].name, L"two");
    EXPECT_EQ(saved.partitions[0].apps[1].name, L"edited");
}

TEST(Normalize, InactiveOpacityIsKeptInRange) {
    // Each pair is the value set and the value expected. The range is 1 to 100 with both ends
    // included: 0 and -5 rise to 1, 250 drops to 100, and 40 passes unchanged.
    const int cases[][2] = {{0, 1}, {-5, 1}, {1, 1}, {40, 40}, {100, 100}, {250, 100}};
    for (const auto& c : cases) {
        DockConfig config;
        config.style.inactiveOpacity = c[0];
        config.dock.tooltipOpacity = 500;
        normalize(config);
        EXPECT_EQ(config.style.inactiveOpacity, c[1]) << c[0];
        EXPECT_EQ(config.dock.tooltipOpacity, 500);  // its consumers clamp it
    }
}

// --- Lookups -----------------------------------------------------------------------

TEST(Lookups, FirstMatchIgnoringCase) {
    DockConfig config = sample();
    // Added after sample() has normalized, and not normalized again, because that would replace
    // these repeated ids and leave no second match to pass over.
    config.partitions.push_back(Partition{L"a", L"second A", {testGroup(L"g")}});
    // The lookups are compared by address, which shows that they return the element inside config,
    // so a caller can edit through the result, and that the earlier of two matches wins.
    EXPECT_EQ(findPartition(config, L"a"), &config.partitions[0]);
    EXPECT_EQ(findPartition(config, L"zz"), nullptr);
    EXPECT_EQ(&targetPartition(config, L"b"), &config.partitions[1]);
    // Unlike findPartition, which returns null for an unknown id, targetPartition falls back to
    // the first partition, for an unknown id and for an empty one alike.
    EXPECT_EQ(&targetPartition(config, L"zz"), &config.partitions[0]);
    EXPECT_EQ(&targetPartition(config, L""), &config.partitions[0]);
    EXPECT_EQ(findGroup(config, L"g"), &config.partitions[0].apps[3]);
    EXPECT_EQ(findGroup(config, L"a1"), nullptr);  // an app is not a group
    EXPECT_EQ(findGroup(config, L"g1"), nullptr);  // members are not searched
    EXPECT_EQ(partitionIndexOfItem(config, L"B1"), 1);
    // Only top-level items are searched: g1 exists inside G but gets the same -1 as an id that is
    // nowhere.
    EXPECT_EQ(partitionIndexOfItem(config, L"g1"), -1);
    EXPECT_EQ(partitionIndexOfItem(config, L"zz"), -1);

    DockConfig empty;
    EXPECT_EQ(targetPartition(empty, L"x").id, L"default");  // never a dangling reference
}

// --- File-based operations -------------------------------------------------------------

TEST(AddApp, PlacesTheItem) {
    {
        SCOPED_TRACE("unknown partition: end of the first");
        SampleFile file;
        // The input is wrong for an app on purpose: it has no id, calls itself a group and carries
        // a child. addApp has to supply the id, force the type and drop the child.
        DockItem item = testApp(L"", L"new.exe");
        item.type = ItemType::group;
        item.children = {testApp(L"x")};
        EXPECT_TRUE(addApp(item, file.path, L"nope"));
        DockConfig c = file.load();
        const DockItem& added = c.partitions[0].apps.back();
        EXPECT_EQ(added.path, L"new.exe");
        EXPECT_FALSE(added.id.empty());
        EXPECT_EQ(added.type, ItemType::app);
        EXPECT_TRUE(added.children.empty());
    }
    {
        SCOPED_TRACE("partition id in other letter case");
        SampleFile file;
        EXPECT_TRUE(addApp(testApp(L"n"), file.path, L"b"));
        EXPECT_EQ(itemIds(file.load().partitions[1].apps), L"b1,H,n");
    }
    {
        SCOPED_TRACE("into an existing group");
        SampleFile file;
        DockItem item = testApp(L"n");
        item.parentId = L"g";
        // The parent group decides the place and the partition argument gives way: "B" is asked
        // for, yet the item lands in G, which is in partition A.
        EXPECT_TRUE(addApp(item, file.path, L"B"));
        DockConfig c = file.load();
        EXPECT_EQ(itemIds(c.partitions[0].apps[3].children), L"g1,g2,n");
        EXPECT_EQ(c.partitions[0].apps[3].children.back().parentId, L"G");  // as the file spells it
        EXPECT_EQ(itemIds(c.partitions[1].apps), L"b1,H");
    }
    {
        SCOPED_TRACE("into a group that is gone: nothing written");
        SampleFile file;
        std::string before = file.bytes();
        DockItem item = testApp(L"n");
        item.parentId = L"gone";
        // A missing group refuses the add, whereas a missing partition above falls back to the
        // first one.
        EXPECT_FALSE(addApp(item, file.path, L""));
        EXPECT_EQ(file.bytes(), before);
    }
    {
        SCOPED_TRACE("no file yet");
        TempFolder dir;
        // A missing file loads as a configuration that can be used, so the first add creates the
        // file. No partition "A" is made for the requested id; the item goes into the default
        // partition.
        EXPECT_TRUE(addApp(testApp(L"n"), dir.path(L"config.json"), L"A"));
        DockConfig c = loadConfig(dir.path(L"config.json"));
        ASSERT_EQ(c.partitions.size(), 1u);
        EXPECT_EQ(c.partitions[0].id, L"default");
        EXPECT_EQ(itemIds(c.partitions[0].apps), L"n");
    }
}

TEST(AddGroup, AlwaysAnEmptyGroupAtTheEnd) {
    SampleFile file;
    // Carries a path, a parent and a child, none of which may survive. The parent is ignored and
    // not followed, because a group cannot sit inside a group.
    DockItem g = testApp(L"", L"carried.exe");
    g.name = L"新组";
    g.parentId = L"G";
    g.children = {testApp(L"x")};
    EXPECT_TRUE(addGroup(g, file.path, L"b"));
    DockConfig c = file.load();
    const DockItem& added = c.partitions[1].apps.back();
    EXPECT_EQ(added.name, L"新组");
    EXPECT_EQ(added.type, ItemType::group);
    EXPECT_TRUE(added.children.empty());
    EXPECT_TRUE(added.path.empty());
    EXPECT_FALSE(added.id.empty());
    // G still has its two members, so the new group was not put into the group its parentId named.
    EXPECT_EQ(c.partitions[0].apps[3].children.size(), 2u);
}

TEST(EditApp, MovesTheEditedItemToTheEnd) {
    // oldId finds the item in the file; the other ids say where the result goes, and an empty
    // partitionId keeps the item's current partition. Example "to another partition": a2 leaves A,
    // giving a1,a3,G, and is appended to B, giving b1,H,a2. An empty resultId takes the id from
    // the old item as the caller spelled it, hence "A2" and not "a2". With its group gone, b1
    // stays in B and only moves to the end.
    struct Case {
        const char* name;
        const wchar_t* oldId;
        const wchar_t* resultId;
        const wchar_t* parentId;
        const wchar_t* partitionId;
        const wchar_t* expectA;
        const wchar_t* expectB;
        const wchar_t* expectG;
        const wchar_t* expectH;
    } cases[] = {
        {"unchanged middle item", L"a2", L"a2", L"", L"", L"a1,a3,G,a2", L"b1,H", L"g1,g2", L""},
        {"old id in other case", L"A2", L"", L"", L"", L"a1,a3,G,A2", L"b1,H", L"g1,g2", L""},
        {"to another partition", L"a2", L"a2", L"", L"b", L"a1,a3,G", L"b1,H,a2", L"g1,g2", L""},
        {"into a group", L"a1", L"a1", L"g", L"", L"a2,a3,G", L"b1,H", L"g1,g2,a1", L""},
        {"member to another group", L"g1", L"g1", L"h", L"", L"a1,a2,a3,G", L"b1,H", L"g2", L"g1"},
        {"member out of its group", L"g1", L"g1", L"", L"", L"a1,a2,a3,G,g1", L"b1,H", L"g2", L""},
        {"group that is gone", L"b1", L"b1", L"gone", L"", L"a1,a2,a3,G", L"H,b1", L"g1,g2", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleFile file;
        DockItem result = testApp(c.resultId, L"edited.exe");
        result.parentId = c.parentId;
        EXPECT_TRUE(editApp(result, testApp(c.oldId), file.path, c.partitionId));
        DockConfig saved = file.load();
        ASSERT_EQ(saved.partitions.size(), 2u);
        EXPECT_EQ(itemIds(saved.partitions[0].apps), c.expectA);
        EXPECT_EQ(itemIds(saved.partitions[1].apps), c.expectB);
        // findGroup returns null when nothing matches, so both groups are confirmed before the
        // next lines dereference the results.
        ASSERT_TRUE(findGroup(saved, L"G") && findGroup(saved, L"H"));
        EXPECT_EQ(itemIds(findGroup(saved, L"G")->children), c.expectG);
        EXPECT_EQ(itemIds(findGroup(saved, L"H")->children), c.expectH);
    }
}

TEST(EditApp, TypesAndCancel) {
    SampleFile file;
    const DockConfig base = sample();

    // An app with an empty path stands for a cancelled dialog: editApp returns false and leaves
    // the file alone, although a1 exists.
    DockItem cancelled = testApp(L"a1", L"");
    const std::string before = file.bytes();
    EXPECT_FALSE(editApp(cancelled, testApp(L"a1"), file.path, L""));
    EXPECT_EQ(file.bytes(), before);

    // Without a group the item keeps the kind it had, whatever the dialog said.
    DockItem result = base.partitions[1].apps[1];
    result.name = L"改名";
    result.path = L"now.exe";
    result.type = ItemType::app;
    EXPECT_TRUE(editApp(result, base.partitions[1].apps[1], file.path, L""));
    DockConfig saved = file.load();
    ASSERT_EQ(saved.partitions.size(), 2u);
    EXPECT_EQ(saved.partitions[1].apps.back().name, L"改名");
    EXPECT_EQ(saved.partitions[1].apps.back().type, ItemType::group);

    // A member put into a group that is gone lands as an app in the first partition.
    DockItem member = base.partitions[0].apps[3].children[0];
    DockItem moved = member;
    moved.parentId = L"gone";
    EXPECT_TRUE(editApp(moved, member, file.path, L""));
    saved = file.load();
    ASSERT_EQ(saved.partitions.size(), 2u);
    EXPECT_EQ(saved.partitions[0].apps.back().id, L"g1");
    EXPECT_TRUE(saved.partitions[0].apps.back().parentId.empty());
}

TEST(EditApp, WorksOnTheFileAsItIsNow) {
    // What the dialog was opened on: a2 in the middle of partition A.
    const DockItem old = sample().partitions[0].apps[1];
    // old and result remain a snapshot while the file changes below. The edit must find the item
    // by its id and not by the position it had.
    DockItem result = old;
    result.name = L"改过";

    {
        SCOPED_TRACE("the file changed meanwhile: a drag and another item");
        SampleFile file;
        file.change([](DockConfig& config) {
            // Partition B is now a2,b1,H. The edit then takes a2 from there and appends it to the
            // same partition, which gives b1,H,a2.
            moveItem(config, 0, 1, 1, 0);  // a2 dragged to the front of B
            config.partitions[0].apps.push_back(testApp(L"dropped"));
        });

        EXPECT_TRUE(editApp(result, old, file.path, L""));
        DockConfig saved = file.load();
        EXPECT_EQ(itemIds(saved.partitions[0].apps), L"a1,a3,G,dropped");
        EXPECT_EQ(itemIds(saved.partitions[1].apps), L"b1,H,a2");  // the partition it is in now
        EXPECT_EQ(saved.partitions[1].apps.back().name, L"改过");
    }
    // The item, or the group holding it, deleted meanwhile: nothing is written.
    const struct {
        // Index 1 in partition 0 is a2 itself. Index 3 is G, whose deletion also takes away g1,
        // the member being edited.
        const char* name;
        int deletedIndex;
        DockItem edited;
    } gone[] = {{"the item", 1, old}, {"its group", 3, sample().partitions[0].apps[3].children[0]}};
    for (const auto& c : gone) {
        SCOPED_TRACE(c.name);
        SampleFile file;
        file.change([&](DockConfig& config) { deleteItem(config, 0, c.deletedIndex); });
        const std::string before = file.bytes();
        // Naming a partition that exists makes no difference: an item that is no longer in the
        // file is not added back.
        EXPECT_FALSE(editApp(c.edited, c.edited, file.path, L"A"));
        EXPECT_EQ(file.bytes(), before);
    }
}

TEST(FileOperations, ReportAFailedSave) {
    SampleFile file;
    const std::string before = file.bytes();
    // A folder where the temporary file would go: no save can start.
    ASSERT_TRUE(createFolders(file.dir.path(L"config.json.tmp")));
    DockItem group = sample().partitions[0].apps[3];
    DockItem renamed = group;
    renamed.name = L"新名";
    DockItem edited = testApp(L"a1", L"edited.exe");

    // Each of these calls names items that exist and would go through on a writable file, so the
    // false results come from the save and not from a refused change.
    EXPECT_FALSE(addApp(testApp(L"n"), file.path, L""));
    EXPECT_FALSE(addGroup(group, file.path, L""));
    EXPECT_FALSE(editApp(edited, testApp(L"a1"), file.path, L""));
    EXPECT_FALSE(editGroup(renamed, group, file.path));
    EXPECT_FALSE(deleteGroupChild(file.path, L"G", L"g1"));
    // The callback itself returns true here, so commitConfig has to report the save's result and
    // not just the callback's.
    EXPECT_FALSE(commitConfig(file.path, [](DockConfig& c) { return deleteItem(c, 0, 0); }));
    EXPECT_EQ(file.bytes(), before);
}

TEST(CommitConfig, ARefusedChangeWritesNothing) {
    SampleFile file;
    const std::string before = file.bytes();
    int calls = 0;
    EXPECT_FALSE(commitConfig(file.path, [&](DockConfig& c) {
        ++calls;
        // Changes the configuration before refusing. The unchanged bytes show that the callback
        // works on a copy in memory which is dropped when it returns false.
        c.partitions.clear();
        return false;
    }));
    // A refusal is final: the callback is not tried again.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(file.bytes(), before);

    // The editing functions return whether they changed something, so their result can serve
    // directly as the decision to save.
    EXPECT_TRUE(commitConfig(file.path, [](DockConfig& c) { return renamePartition(c, L"b", L"丁"); }));
    EXPECT_EQ(file.load().partitions[1].name, L"丁");
}

TEST(EditGroup, ChangesLooksOnly) {
    SampleFile file;
    // Has neither an id nor members. Both must be kept from the stored group, while name and icons
    // are taken from this result.
    DockItem result = testGroup(L"", {});
    result.name = L"新名";
    result.builtinIcon = L"star";
    result.icon.clear();
    DockItem old = testGroup(L"g");
    {
        DockConfig c = file.load();
        // Gives the stored group an icon first; otherwise the check that an empty icon in the
        // result clears the stored one would pass without proving anything.
        c.partitions[0].apps[3].icon = L"old.png";
        ASSERT_TRUE(saveConfig(c, file.path));
    }
    EXPECT_TRUE(editGroup(result, old, file.path));
    DockConfig c = file.load();
    const DockItem& g = c.partitions[0].apps[3];
    EXPECT_EQ(g.id, L"G");
    EXPECT_EQ(g.name, L"新名");
    EXPECT_EQ(g.builtinIcon, L"star");
    EXPECT_TRUE(g.icon.empty());
    EXPECT_EQ(itemIds(g.children), L"g1,g2");
    // The group keeps its place, which differs from editApp, where the edited item goes to the
    // end.
    EXPECT_EQ(itemIds(c.partitions[0].apps), L"a1,a2,a3,G");

    std::string before = file.bytes();
    DockItem unnamed = result;
    unnamed.name.clear();
    // Two separate refusals follow: an empty name for a group that exists, and a valid name for a
    // group that does not.
    EXPECT_FALSE(editGroup(unnamed, old, file.path));
    EXPECT_FALSE(editGroup(result, testGroup(L"gone"), file.path));
    EXPECT_EQ(file.bytes(), before);
}

TEST(DeleteGroupChild, RemovesMatchingMembers) {
    SampleFile file;
    // Both the group id and the member id are given in the other letter case and must still match.
    EXPECT_TRUE(deleteGroupChild(file.path, L"g", L"G1"));
    EXPECT_EQ(itemIds(file.load().partitions[0].apps[3].children), L"g2");

    std::string before = file.bytes();
    EXPECT_FALSE(deleteGroupChild(file.path, L"gone", L"g2"));
    EXPECT_FALSE(deleteGroupChild(file.path, L"a1", L"g2"));  // an app holds no members
    EXPECT_EQ(file.bytes(), before);
}

// --- Live operations ---------------------------------------------------------------------

TEST(DeleteItem, RemovesATopLevelItem) {
    DockConfig c = sample();
    EXPECT_TRUE(deleteItem(c, 0, 3));  // the group goes with its members
    EXPECT_EQ(itemIds(c.partitions[0].apps), L"a1,a2,a3");
    // The pairs are a partition below and above the range, then an item index below and above it.
    // {0, 3} was valid for the call above but is now past the end, since three items are left; {1,
    // 2} is just past the two items of B.
    for (auto [p, i] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 3}, {1, 2}}) EXPECT_FALSE(deleteItem(c, p, i));
    EXPECT_EQ(itemIds(c.partitions[0].apps), L"a1,a2,a3");
    EXPECT_EQ(itemIds(c.partitions[1].apps), L"b1,H");
}

TEST(MoveItem, Rules) {
    // insertAt is a gap in the target list as it stands before the item is taken out, from 0 up to
    // and including the list's size. For a1 with insertAt 3, the gap is before G; removing a1
    // shifts that gap to 2, and the result is a2,a3,a1,G. An item at index 1 has gaps 1 and 2 on
    // its two sides, so both leave it in place and return false.
    struct Case {
        int fromPartition, fromIndex, toPartition, insertAt;
        bool moved;
        const wchar_t* expectA;
        const wchar_t* expectB;
    } cases[] = {
        {0, 1, 0, 1, false, L"a1,a2,a3,G", L"b1,H"},  // its own place
        {0, 1, 0, 2, false, L"a1,a2,a3,G", L"b1,H"},  // just after it
        {0, 0, 0, 4, true, L"a2,a3,G,a1", L"b1,H"},   // first of four to the end
        {0, 3, 0, 0, true, L"G,a1,a2,a3", L"b1,H"},  {0, 0, 0, 3, true, L"a2,a3,a1,G", L"b1,H"},
        {0, 2, 1, 0, true, L"a1,a2,G", L"a3,b1,H"},  {1, 1, 0, 4, true, L"a1,a2,a3,G,H", L"b1"},
        {0, 4, 1, 0, false, L"a1,a2,a3,G", L"b1,H"},  // no such item
        {0, 0, 1, 3, false, L"a1,a2,a3,G", L"b1,H"},  // past the end of the target
        {0, 0, 2, 0, false, L"a1,a2,a3,G", L"b1,H"},  // no such partition
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromPartition << ":" << c.fromIndex << " -> " << c.toPartition << ":"
                                        << c.insertAt);
        DockConfig config = sample();
        EXPECT_EQ(moveItem(config, c.fromPartition, c.fromIndex, c.toPartition, c.insertAt), c.moved);
        EXPECT_EQ(itemIds(config.partitions[0].apps), c.expectA);
        EXPECT_EQ(itemIds(config.partitions[1].apps), c.expectB);
    }
    DockConfig config = sample();
    // G goes into the gap between b1 and H, so it becomes item 1 of partition B.
    ASSERT_TRUE(moveItem(config, 0, 3, 1, 1));
    EXPECT_EQ(itemIds(config.partitions[1].apps[1].children), L"g1,g2");  // members travel with the group
}

TEST(Partitions, AddRenameMerge) {
    DockConfig c = sample();
    // An empty id marks a cancelled dialog and the partition is refused.
    EXPECT_FALSE(addPartition(c, Partition{L"", L"cancelled", {}}));
    EXPECT_EQ(partitionIds(c), L"A,B");
    // Only the id and the name are taken over: the new partition starts empty although the
    // argument carries an item.
    EXPECT_TRUE(addPartition(c, Partition{L"C", L"丙", {testApp(L"carried")}}));
    EXPECT_EQ(partitionIds(c), L"A,B,C");
    EXPECT_EQ(c.partitions[2].name, L"丙");
    EXPECT_TRUE(c.partitions[2].apps.empty());

    EXPECT_TRUE(renamePartition(c, L"b", L"新名"));
    EXPECT_EQ(c.partitions[1].name, L"新名");
    EXPECT_EQ(c.partitions[1].id, L"B");
    EXPECT_FALSE(renamePartition(c, L"zz", L"x"));
    EXPECT_EQ(c.partitions[0].name, L"甲");

    // receiver is the index after the removal. Deleting "a" moves B to index 0, where it keeps its
    // own items first and then gets a1 and a2. Deleting "c" appends its items to B, still at index
    // 1.
    struct Case {
        const wchar_t* removed;
        const wchar_t* remaining;
        int receiver;
        const wchar_t* receiverItems;
    } cases[] = {
        {L"a", L"B,C", 0, L"b1,b2,a1,a2"},  // the first merges into the second
        {L"b", L"A,C", 0, L"a1,a2,b1,b2"},  // the others into the one on their left
        {L"c", L"A,B", 1, L"b1,b2,c1,c2"},
    };
    for (const Case& m : cases) {
        SCOPED_TRACE(narrow(m.removed));
        DockConfig three;
        three.partitions = {Partition{L"A", L"", {testApp(L"a1"), testApp(L"a2")}},
                            Partition{L"B", L"", {testApp(L"b1"), testApp(L"b2")}},
                            Partition{L"C", L"", {testApp(L"c1"), testApp(L"c2")}}};
        EXPECT_TRUE(deletePartitionMerge(three, m.removed));
        EXPECT_EQ(partitionIds(three), m.remaining);
        EXPECT_EQ(itemIds(three.partitions[m.receiver].apps), m.receiverItems);
    }

    DockConfig single;
    single.partitions.push_back(Partition{L"only", L"", {testApp(L"x")}});
    // The last partition cannot be removed, because no other one is left to receive its items.
    EXPECT_FALSE(deletePartitionMerge(single, L"only"));
    EXPECT_EQ(partitionIds(single), L"only");
    DockConfig two = sample();
    EXPECT_FALSE(deletePartitionMerge(two, L"zz"));
    EXPECT_EQ(partitionIds(two), L"A,B");
}
