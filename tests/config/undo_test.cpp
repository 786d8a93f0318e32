// Taking back the bar's deletions: the rules of putting things back on a file that moved on, and
// the log of the last deletions beside config.json.
#include "config/undo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/config_edit.h"
#include "config/config_file.h"
#include "support/model_items.h"
#include "support/test_support.h"

namespace {

// "A:a1,a2|B:G(g1,g2),b1": partitions, their items, a group's members.
std::wstring barText(const DockConfig& config) {
    // The ids are written with the spelling found in the file, so a comparison also notices a
    // change of letter case. An empty partition still leaves its name and colon, as in "C:".
    std::wstring text;
    for (const Partition& partition : config.partitions) {
        // Each partition adds at least a colon, so the text is empty just before the first
        // partition and the bar never leads the string.
        if (!text.empty()) text += L"|";
        text += partition.id + L":";
        for (size_t i = 0; i < partition.apps.size(); ++i) {
            const DockItem& item = partition.apps[i];
            text += (i ? L"," : L"") + item.id;
            if (item.type == ItemType::group) text += L"(" + itemIds(item.children) + L")";
        }
    }
    return text;
}

// This is what barText gives for sample(), so a test that ends on it shows that ids, order and
// grouping are all back. Change the two together.
const wchar_t kStart[] = L"A:a1,a2,a3|B:b1,G(g1,g2),b2|C:c1";

// Three partitions give a first, a middle and a last one to merge. The three items in A cover both
// ends and the middle, and G in B stands between two plain items, so it has a neighbour on each
// side.
DockConfig sample() {
    DockConfig config;
    config.partitions = {
        Partition{L"A", L"甲", {testApp(L"a1"), testApp(L"a2"), testApp(L"a3")}},
        Partition{L"B", L"乙", {testApp(L"b1"), testGroup(L"G", {testApp(L"g1"), testApp(L"g2")}), testApp(L"b2")}},
        Partition{L"C", L"丙", {testApp(L"c1")}},
    };
    normalize(config);
    return config;
}

// A config.json with the undo log beside it, worked on as the dock does.
struct Bar {
    // Members are initialized in the order they are declared: path needs dir, and logPath needs
    // path. Reordering them would read a member before it is built.
    TempFolder dir;
    std::wstring path = dir.path(L"config.json");
    std::wstring logPath = undoLogPath(path);

    // A constructor cannot use the ASSERT macros, since they return from the function on failure.
    // A failed save is therefore reported, and the test runs on.
    explicit Bar(const DockConfig& config = sample()) { EXPECT_TRUE(saveConfig(config, path)); }
    // These helpers are const because they change files in the folder and none of the fields. The
    // id is printed on failure, since one case may delete several items.
    void remove(const std::wstring& id) const { EXPECT_TRUE(deleteTopLevelItemWithUndo(path, id)) << narrow(id); }
    void removeMember(const std::wstring& group, const std::wstring& id) const {
        EXPECT_TRUE(deleteGroupChildWithUndo(path, group, id)) << narrow(id);
    }
    void merge(const std::wstring& id) const { EXPECT_TRUE(deletePartitionMergeWithUndo(path, id)) << narrow(id); }
    // Someone edits config.json by hand.
    void byHand(const std::function<void(DockConfig&)>& edit) const {
        // Load, edit and save go past the undo functions, so the log gets no entry and keeps
        // describing the bar as it was before the edit. That is how the tests make a file that
        // moved on.
        DockConfig config = loadConfig(path);
        edit(config);
        EXPECT_TRUE(saveConfig(config, path));
    }
    // The menu's entry: the latest deletion.
    UndoResult undo() const {
        // The log is read from disk on each call, so repeated calls walk back from the newest
        // entry as each one leaves the log. With an empty log, undoDeletion is not called and the
        // answer is notInLog.
        const std::optional<Deletion> latest = latestDeletion(logPath);
        return latest ? undoDeletion(path, latest->entryId) : UndoResult::notInLog;
    }
    DockConfig load() const { return loadConfig(path); }
    std::wstring text() const { return barText(load()); }
    size_t logSize() const { return readUndoLog(logPath).size(); }
};

void eraseId(std::vector<DockItem>& items, const std::wstring& id) {
    // The match is exact, letter case included, unlike the lookups under test, which find a2 by
    // "A2". It looks through the given list and not inside groups.
    std::erase_if(items, [&](const DockItem& item) { return item.id == id; });
}

std::vector<DockItem>& items(DockConfig& config, const wchar_t* partitionId) {
    // The partition must exist, because the result of findPartition is used unchecked. The
    // reference points into config.partitions, so adding or erasing partitions can invalidate it;
    // the edits below fetch it anew each time.
    return findPartition(config, partitionId)->apps;
}

// Compares a saved item with a restored one field by field and then does the same for its
// children. parentId is not among the fields, so the test that needs it checks it separately.
void expectSameItem(const DockItem& actual, const DockItem& expected) {
    SCOPED_TRACE(narrow(expected.id));
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.path, expected.path);
    EXPECT_EQ(actual.icon, expected.icon);
    EXPECT_EQ(actual.useRelativePath, expected.useRelativePath);
    EXPECT_EQ(actual.type, expected.type);
    EXPECT_EQ(actual.builtinIcon, expected.builtinIcon);
    // A different number of children ends this call at once; without that, the loop below could
    // index past the end of expected.children.
    ASSERT_EQ(actual.children.size(), expected.children.size());
    for (size_t i = 0; i < actual.children.size(); ++i) expectSameItem(actual.children[i], expected.children[i]);
}

}  // namespace

TEST(Undo, RestoresByTheRules) {
    using R = UndoResult;
    // afterSteps is checked before any undo, so a mistake in the steps shows up there and is not
    // taken for a wrong restore. The undos list holds one expected result per call, newest
    // deletion first.
    struct Case {
        const char* name;
        std::function<void(const Bar&)> steps;  // the deletions and what happened meanwhile
        const wchar_t* afterSteps;
        std::vector<UndoResult> undos;
        const wchar_t* restored;
    };
    // The cases go from neighbours, to index, to missing partitions, then groups, merges and ids
    // that are already back. Names of items and partitions are not part of the compared text.
    const Case cases[] = {
        {"the middle of a partition of three",
         [](const Bar& b) { b.remove(L"a2"); },
         L"A:a1,a3|B:b1,G(g1,g2),b2|C:c1",
         {R::restored},
         kStart},
        {"the first", [](const Bar& b) { b.remove(L"a1"); }, L"A:a2,a3|B:b1,G(g1,g2),b2|C:c1", {R::restored}, kStart},
        {"the last", [](const Bar& b) { b.remove(L"a3"); }, L"A:a1,a2|B:b1,G(g1,g2),b2|C:c1", {R::restored}, kStart},
        {"its id in other letters",
         [](const Bar& b) { b.remove(L"A2"); },
         L"A:a1,a3|B:b1,G(g1,g2),b2|C:c1",
         {R::restored},
         kStart},
        {"its neighbour deleted too, both undone",
         [](const Bar& b) {
             // a2 is remembered between a1 and a3, then a1 is remembered before a3. Undoing in
             // reverse puts a1 before a3 first, which gives a2 its left neighbour again.
             b.remove(L"a2");
             b.remove(L"a1");
         },
         L"A:a3|B:b1,G(g1,g2),b2|C:c1",
         {R::restored, R::restored},
         kStart},
        {"its neighbours gone by hand: its index",
         [](const Bar& b) {
             // a2 stood at index 1 between a1 and a3. With both gone, the index decides, and a2
             // lands between x and y.
             b.remove(L"a2");
             b.byHand([](DockConfig& c) { items(c, L"A") = {testApp(L"x"), testApp(L"y")}; });
         },
         L"A:x,y|B:b1,G(g1,g2),b2|C:c1",
         {R::restored},
         L"A:x,a2,y|B:b1,G(g1,g2),b2|C:c1"},
        {"fewer items now: the end",
         [](const Bar& b) {
             // a3 stood at index 2, but the partition now holds one item, so the index is cut down
             // to the end of the list.
             b.remove(L"a3");
             b.byHand([](DockConfig& c) { items(c, L"A") = {testApp(L"x")}; });
         },
         L"A:x|B:b1,G(g1,g2),b2|C:c1",
         {R::restored},
         L"A:x,a3|B:b1,G(g1,g2),b2|C:c1"},
        {"its left neighbour moved: still after it",
         [](const Bar& b) {
             // b2 stood at index 2, right after G. The edit moves G to the front, so following G
             // puts b2 at index 1; its old index would have put it last.
             b.remove(L"b2");
             b.byHand([](DockConfig& c) { moveItem(c, 1, 1, 1, 0); });
         },
         L"A:a1,a2,a3|B:G(g1,g2),b1|C:c1",
         {R::restored},
         L"A:a1,a2,a3|B:G(g1,g2),b2,b1|C:c1"},
        {"its partition gone: the end of the first",
         [](const Bar& b) {
             b.remove(L"c1");
             b.byHand([](DockConfig& c) { c.partitions.pop_back(); });
         },
         L"A:a1,a2,a3|B:b1,G(g1,g2),b2",
         {R::restored},
         L"A:a1,a2,a3,c1|B:b1,G(g1,g2),b2"},
        {"its partition merged away by hand: beside its neighbour in the first",
         [](const Bar& b) {
             // b1 was first in B, with G as its right neighbour. After the merge G is in A at
             // index 3, so b1 goes in front of it there and not to the end of A.
             b.remove(L"b1");
             b.byHand([](DockConfig& c) { deletePartitionMerge(c, L"B"); });
         },
         L"A:a1,a2,a3,G(g1,g2),b2|C:c1",
         {R::restored},
         L"A:a1,a2,a3,b1,G(g1,g2),b2|C:c1"},
        {"a group with members",
         [](const Bar& b) { b.remove(L"G"); },
         L"A:a1,a2,a3|B:b1,b2|C:c1",
         {R::restored},
         kStart},
        {"a member",
         [](const Bar& b) { b.removeMember(L"G", L"g2"); },
         L"A:a1,a2,a3|B:b1,G(g1),b2|C:c1",
         {R::restored},
         kStart},
        {"a member then its group",
         [](const Bar& b) {
             // The group is remembered holding g2 alone. Undo brings back G(g2) first, and g1 then
             // finds its group and goes in front of g2.
             b.removeMember(L"G", L"g1");
             b.remove(L"G");
         },
         L"A:a1,a2,a3|B:b1,b2|C:c1",
         {R::restored, R::restored},
         kStart},
        {"a member whose group went by hand: where the group stood",
         [](const Bar& b) {
             // The entry for a member also holds the place of its group, here between b1 and b2.
             // With G gone, g1 returns to that place as a top-level item. The lower-case "g" also
             // shows that the group is found whatever the letter case.
             b.removeMember(L"g", L"g1");
             b.byHand([](DockConfig& c) { eraseId(items(c, L"B"), L"G"); });
         },
         L"A:a1,a2,a3|B:b1,b2|C:c1",
         {R::restored},
         L"A:a1,a2,a3|B:b1,g1,b2|C:c1"},
        {"merge then undo",
         [](const Bar& b) { b.merge(L"B"); },
         L"A:a1,a2,a3,b1,G(g1,g2),b2|C:c1",
         {R::restored},
         kStart},
        {"merge the first",
         [](const Bar& b) { b.merge(L"A"); },
         L"B:b1,G(g1,g2),b2,a1,a2,a3|C:c1",
         {R::restored},
         kStart},
        {"merge, then one of its items dragged elsewhere and one item added",
         [](const Bar& b) {
             // The merge leaves A as a1,a2,a3,b1,G,b2. Undo takes back from A those of B's former
             // items that are still there, G and b2. It leaves b1 in C, where it was dragged, and
             // n in A, since n never belonged to B.
             b.merge(L"B");
             b.byHand([](DockConfig& c) {
                 moveItem(c, 0, 3, 1, 1);  // b1 to the end of C
                 items(c, L"A").push_back(testApp(L"n"));
             });
         },
         L"A:a1,a2,a3,G(g1,g2),b2,n|C:c1,b1",
         {R::restored},
         L"A:a1,a2,a3,n|B:G(g1,g2),b2|C:c1,b1"},
        {"merged into a partition that went by hand: it comes back empty",
         [](const Bar& b) {
             // C was merged into B, and erasing index 1 removes B together with c1. The partition
             // can be made again, but c1 is not, and this still counts as restored.
             b.merge(L"C");
             b.byHand([](DockConfig& c) { c.partitions.erase(c.partitions.begin() + 1); });
         },
         L"A:a1,a2,a3",
         {R::restored},
         L"A:a1,a2,a3|C:"},
        {"on the bar again by hand: not twice",
         [](const Bar& b) {
             // Ids are looked up across the whole bar, so a2 in C is enough to stop a second a2 in
             // A. The entry leaves the log all the same.
             b.remove(L"a2");
             b.byHand([](DockConfig& c) { items(c, L"C").push_back(testApp(L"a2")); });
         },
         L"A:a1,a3|B:b1,G(g1,g2),b2|C:c1,a2",
         {R::nothingBack},
         L"A:a1,a3|B:b1,G(g1,g2),b2|C:c1,a2"},
        {"a group whose member is on the bar again: the others come back",
         [](const Bar& b) {
             // The check for ids already on the bar goes down to the members of a group: g1 stays
             // in C, and G returns with g2 alone.
             b.remove(L"G");
             b.byHand([](DockConfig& c) { items(c, L"C").push_back(testApp(L"g1")); });
         },
         L"A:a1,a2,a3|B:b1,b2|C:c1,g1",
         {R::restored},
         L"A:a1,a2,a3|B:b1,G(g2),b2|C:c1,g1"},
        {"a merged partition made again by hand: not twice",
         [](const Bar& b) {
             // The new partition "c" counts as C, because ids are compared without regard to
             // letter case. Nothing is moved, so c1 stays in B.
             b.merge(L"C");
             b.byHand([](DockConfig& c) { c.partitions.push_back(Partition{L"c", L"", {}}); });
         },
         L"A:a1,a2,a3|B:b1,G(g1,g2),b2,c1|c:",
         {R::nothingBack},
         L"A:a1,a2,a3|B:b1,G(g1,g2),b2,c1|c:"},
        {"nothing left to undo",
         [](const Bar& b) { b.remove(L"a1"); },
         L"A:a2,a3|B:b1,G(g1,g2),b2|C:c1",
         {R::restored, R::notInLog},
         kStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps one case's config and log from reaching the next.
        Bar bar;
        c.steps(bar);
        EXPECT_EQ(bar.text(), c.afterSteps);
        for (UndoResult expected : c.undos) EXPECT_EQ(bar.undo(), expected);
        EXPECT_EQ(bar.text(), c.restored);
        EXPECT_EQ(bar.logSize(), 0u);  // every restore, and every one with nothing to bring back, leaves the log
    }
}

TEST(Undo, BringsBackEverythingItHad) {
    DockConfig config = sample();
    // The references app and group point into config, so no item or partition may be added to it
    // while they are in use.
    DockItem& app = items(config, L"A")[1];
    app.name = L"记事本";
    app.path = L"tools\\notepad.exe";
    app.icon = L"resources\\icons\\apps\\note.png";
    app.useRelativePath = true;
    app.builtinIcon = L"note";
    DockItem& group = items(config, L"B")[1];
    group.name = L"工具";
    group.icon = L"C:\\icons\\tools.ico";
    group.builtinIcon = L"tools";
    // An empty name and a web address as path must survive the log too; an empty name must not
    // come back as some default text.
    group.children[1].name.clear();
    group.children[1].path = L"https://example.com/";
    Bar bar(config);
    // The comparison starts from what a load gives and not from config above, so whatever saving
    // and loading change on their own does not count as a difference.
    const DockConfig before = bar.load();
    const std::string bytes = bar.dir.read(L"config.json");

    bar.remove(L"a2");
    bar.remove(L"G");
    EXPECT_FALSE(deleteGroupChildWithUndo(bar.path, L"G", L"g1"));  // gone with its group: nothing remembered
    EXPECT_EQ(bar.logSize(), 2u);
    // The log is all a restart of the dock keeps; undo reads it afresh each time.
    EXPECT_EQ(bar.undo(), UndoResult::restored);
    EXPECT_EQ(bar.undo(), UndoResult::restored);
    const DockConfig after = bar.load();
    expectSameItem(after.partitions[0].apps[1], before.partitions[0].apps[1]);
    expectSameItem(after.partitions[1].apps[1], before.partitions[1].apps[1]);
    EXPECT_EQ(after.partitions[1].apps[1].children[0].parentId, L"G");
    // Nothing else moved: the very same bytes.
    EXPECT_EQ(bar.dir.read(L"config.json"), bytes);
}

TEST(Undo, KeepsWhatTheFileGainedAndLostMeanwhile) {
    Bar bar;
    bar.remove(L"a2");
    bar.byHand([](DockConfig& c) {
        // By now A holds a1 and a3. After the new item goes in front, a2 must follow a1 to index
        // 2, although it was deleted at index 1. The renamed a1 keeps its new name, so the restore
        // works on the current file and not on a saved copy of the old one.
        items(c, L"A")[0].name = L"改名";
        items(c, L"A").insert(items(c, L"A").begin(), testApp(L"new"));
        eraseId(items(c, L"C"), L"c1");
        c.partitions.push_back(Partition{L"D", L"丁", {testApp(L"d1")}});
        c.dock.height = 70;
        c.style.cornerRadius = 3.0f;
    });
    EXPECT_EQ(bar.undo(), UndoResult::restored);
    const DockConfig after = bar.load();
    EXPECT_EQ(barText(after), L"A:new,a1,a2,a3|B:b1,G(g1,g2),b2|C:|D:d1");
    EXPECT_EQ(after.partitions[0].apps[1].name, L"改名");
    EXPECT_EQ(after.partitions[3].name, L"丁");
    EXPECT_EQ(after.dock.height, 70);
    // 3.0 has an exact binary form, so comparing the floats for equality is sound here.
    EXPECT_EQ(after.style.cornerRadius, 3.0f);
}

TEST(Undo, TwentyOneDeletionsKeepTheLastTwenty) {
    DockConfig config;
    Partition partition{L"P", L"", {}};
    // The items must be in place before the next statement, which copies the partition into the
    // config.
    for (int i = 1; i <= 21; ++i) partition.apps.push_back(testApp(L"x" + std::to_wstring(i)));
    config.partitions = {partition, Partition{L"Q", L"", {testApp(L"q")}}};
    Bar bar(config);
    // Deleting from the front means that each item is remembered at index 0 with the next one as
    // its right neighbour, and x21 with no neighbour at all.
    for (int i = 1; i <= 21; ++i) bar.remove(L"x" + std::to_wstring(i));
    EXPECT_EQ(bar.text(), L"P:|Q:q");
    // The next line dereferences the latest deletion, so the test must stop here if the log is
    // empty.
    ASSERT_EQ(bar.logSize(), kUndoDepth);
    EXPECT_EQ(undoMenuLabel(*latestDeletion(bar.logPath)), L"撤销删除「x21」");
    // x21 goes into the empty partition, x20 in front of it, and so on down to x2. The entry for
    // x1 was the oldest and was pushed out by the last deletion, so x1 stays gone.
    for (size_t i = 0; i < kUndoDepth; ++i) EXPECT_EQ(bar.undo(), UndoResult::restored);
    EXPECT_EQ(bar.undo(), UndoResult::notInLog);
    std::wstring rest = L"P:";
    for (int i = 2; i <= 21; ++i) rest += (i > 2 ? L"," : L"") + (L"x" + std::to_wstring(i));
    EXPECT_EQ(bar.text(), rest + L"|Q:q");
}

TEST(Undo, RemembersWhereItStood) {
    const DockConfig config = sample();
    const std::optional<Deletion> item = itemDeletion(config, 0, 1);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, DeletionKind::item);
    EXPECT_EQ(item->item.id, L"a2");
    EXPECT_EQ(item->partitionId, L"A");
    EXPECT_EQ(item->place.index, 1);
    // afterId is the left neighbour and beforeId the right one; joining them checks both sides at
    // once.
    EXPECT_EQ(item->place.afterId + L"<>" + item->place.beforeId, L"a1<>a3");

    // Both ids are given in the other letter case, yet the entry must hold them as the config
    // spells them, "G" and "g1".
    const std::optional<Deletion> member = memberDeletion(config, L"g", L"G1");
    ASSERT_TRUE(member);
    EXPECT_EQ(member->kind, DeletionKind::member);
    EXPECT_EQ(member->item.id, L"g1");
    EXPECT_EQ(member->groupId, L"G");
    EXPECT_EQ(member->memberPlace.index, 0);
    // g1 is the first member, so its left neighbour is an empty id.
    EXPECT_EQ(member->memberPlace.afterId + L"<>" + member->memberPlace.beforeId, L"<>g2");
    EXPECT_EQ(member->partitionId, L"B");
    // place describes the group within its partition, while memberPlace describes the member
    // within the group. The first is what a restore falls back on when the group is gone.
    EXPECT_EQ(member->place.index, 1);
    EXPECT_EQ(member->place.afterId + L"<>" + member->place.beforeId, L"b1<>b2");

    const std::optional<Deletion> merge = mergeDeletion(config, L"b");
    ASSERT_TRUE(merge);
    EXPECT_EQ(merge->kind, DeletionKind::merge);
    EXPECT_EQ(merge->partitionId + L"|" + merge->partitionName + L"|" + merge->receivingId, L"B|乙|A");
    EXPECT_EQ(merge->partitionIndex, 1);
    // A merge remembers the ids of top-level items: G is listed and its members are not.
    EXPECT_EQ(merge->itemIds, (std::vector<std::wstring>{L"b1", L"G", L"b2"}));

    // Nothing to delete: nothing remembered, nothing changed.
    EXPECT_FALSE(itemDeletion(config, 0, 3));
    EXPECT_FALSE(itemDeletion(config, 3, 0));
    EXPECT_FALSE(memberDeletion(config, L"G", L"a1"));
    // a1 exists but is no group, so it can have no members.
    EXPECT_FALSE(memberDeletion(config, L"a1", L"a1"));
    EXPECT_FALSE(mergeDeletion(config, L"Z"));
    // A lone partition has no other one to receive its items, so it cannot be merged away.
    DockConfig single;
    single.partitions = {config.partitions[0]};
    EXPECT_FALSE(mergeDeletion(single, L"A"));
    DockConfig copy = config;
    Deletion untouched;
    // The marker shows whether a refused deletion wrote to its output argument: it must still read
    // "kept" after all four calls.
    untouched.entryId = L"kept";
    EXPECT_FALSE(deleteItemRemembered(copy, 0, 5, untouched));
    EXPECT_FALSE(deleteTopLevelItemRemembered(copy, L"g1", untouched));  // members are not top-level
    EXPECT_FALSE(deleteGroupChildRemembered(copy, L"G", L"zz", untouched));
    EXPECT_FALSE(deletePartitionMergeRemembered(single, L"A", untouched));
    EXPECT_EQ(barText(copy), kStart);
    EXPECT_EQ(untouched.entryId, L"kept");
}

TEST(Undo, RestoresOntoABarWithoutPartitions) {
    // The sample is a temporary that is gone after this statement, so the Deletion has to hold its
    // own copy of the item.
    const std::optional<Deletion> item = itemDeletion(sample(), 0, 0);
    ASSERT_TRUE(item);
    DockConfig empty;
    EXPECT_TRUE(restoreDeletion(empty, *item));
    // Partition A is not there to return to, and a1 ends up in one with the id "default".
    EXPECT_EQ(barText(empty), L"default:a1");
}

TEST(Undo, MenuLabels) {
    // The name goes into both the item and the partition, so one helper serves all kinds and the
    // label has to pick the field that fits the kind.
    auto deletionOf = [](DeletionKind kind, const std::wstring& name, ItemType type = ItemType::app) {
        Deletion deletion;
        deletion.kind = kind;
        deletion.item.name = name;
        deletion.item.type = type;
        deletion.partitionName = name;
        return deletion;
    };
    const struct {
        Deletion deletion;
        const wchar_t* label;
    } cases[] = {
        {deletionOf(DeletionKind::item, L"记事本"), L"撤销删除「记事本」"},
        {deletionOf(DeletionKind::item, L"工具", ItemType::group), L"撤销删除「工具」"},
        {deletionOf(DeletionKind::member, L"Paint"), L"撤销删除「Paint」"},
        {deletionOf(DeletionKind::merge, L"工作"), L"撤销合并「工作」"},
        {deletionOf(DeletionKind::item, L""), L"撤销删除「(未命名应用)」"},
        {deletionOf(DeletionKind::member, L""), L"撤销删除「(未命名应用)」"},
        {deletionOf(DeletionKind::item, L"", ItemType::group), L"撤销删除「未命名组」"},
        {deletionOf(DeletionKind::merge, L""), L"撤销合并「未命名分区」"},
        {deletionOf(DeletionKind::item, L"Tom & Jerry"), L"撤销删除「Tom && Jerry」"},
    };
    for (const auto& c : cases) EXPECT_EQ(undoMenuLabel(c.deletion), c.label);
}

// --- The log file ---------------------------------------------------------------------

TEST(UndoLog, LeavesConfigJsonAsAPlainDeletionWritesIt) {
    Bar withLog;
    Bar plain;
    withLog.remove(L"G");
    // Partition 1, item 1 is G, the same item the other bar deleted by id, so both files must
    // match byte for byte.
    EXPECT_TRUE(commitConfig(plain.path, [](DockConfig& c) { return deleteItem(c, 1, 1); }));
    EXPECT_EQ(withLog.dir.read(L"config.json"), plain.dir.read(L"config.json"));
    EXPECT_TRUE(withLog.dir.exists(L"config.json.undo"));
    // A temporary file left here would mean that the write of the log was not completed.
    EXPECT_FALSE(withLog.dir.exists(L"config.json.undo.tmp"));
}

TEST(UndoLog, AMissingOrUnreadableLogHoldsNothing) {
    // The log is taken from a real deletion, so the damaged variants below differ from a readable
    // one just by their damage. The bytes outlive the bar and its folder.
    const std::string good = [] {
        Bar bar;
        bar.remove(L"a1");
        return bar.dir.read(L"config.json.undo");
    }();
    // Spaces after a JSON document are allowed, so in the last case the size alone can be the
    // reason to refuse the log.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "\x01\x02 not json \xff"},
        {"an array", "[1, 2]"},
        {"deletions not a list", R"({"deletions": 5})"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"text after the document", good + "x"},
        {"too large", good + std::string(kMaxUndoLogBytes, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bar bar;
        bar.dir.write(L"config.json.undo", c.bytes);
        const std::string config = bar.dir.read(L"config.json");
        EXPECT_TRUE(readUndoLog(bar.logPath).empty());
        EXPECT_FALSE(latestDeletion(bar.logPath));
        // In this bar a1 was never deleted. If the entry for a1 in the variants made from the good
        // log were read after all, the answer would be nothingBack and not notInLog.
        EXPECT_EQ(bar.undo(), UndoResult::notInLog);
        EXPECT_EQ(undoDeletion(bar.path, L"anything"), UndoResult::notInLog);
        EXPECT_EQ(bar.dir.read(L"config.json"), config);
        // The next deletion starts a log of its own.
        bar.remove(L"a2");
        EXPECT_EQ(bar.logSize(), 1u);
        EXPECT_EQ(bar.undo(), UndoResult::restored);
        EXPECT_EQ(bar.text(), kStart);
    }
    Bar missing;
    EXPECT_TRUE(readUndoLog(missing.logPath).empty());
    EXPECT_EQ(missing.undo(), UndoResult::notInLog);
    EXPECT_FALSE(forgetDeletion(missing.logPath, L"x"));
}

TEST(UndoLog, LeavesOutEntriesItCannotRead) {
    Bar bar;
    bar.remove(L"a1");
    bar.removeMember(L"G", L"g2");
    bar.merge(L"C");
    std::string text = bar.dir.read(L"config.json.undo");
    // Each entry is valid JSON with contents that do not fit: an item that is a number, an unknown
    // kind, no entry id, an index given as text, a path given as a number, and a plain string.
    const std::string bad = R"({"entry": "e1", "kind": "item", "item": 5},)"
                            R"({"entry": "e2", "kind": "unknown", "item": {"id": "u"}},)"
                            R"({"kind": "item", "item": {"id": "u", "name": "no entry id"}},)"
                            R"({"entry": "e3", "kind": "merge", "partition": "C", "index": "1"},)"
                            R"({"entry": "e4", "kind": "item", "item": {"id": "u", "path": 7}},)"
                            R"("just text",)";
    const size_t list = text.find('[');
    ASSERT_NE(list, std::string::npos);
    // The bad entries go in front of the real ones, so reading must carry on past them. Their
    // trailing comma relies on the list having at least one real entry after it.
    text.insert(list + 1, bad);
    bar.dir.write(L"config.json.undo", text);

    const std::vector<Deletion> log = readUndoLog(bar.logPath);
    // The log runs from oldest to newest, and the indexes below need all three entries to be
    // there.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].item.id, L"a1");
    EXPECT_EQ(log[1].kind, DeletionKind::member);
    EXPECT_EQ(log[2].kind, DeletionKind::merge);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar.undo(), UndoResult::restored);
    EXPECT_EQ(bar.text(), kStart);
}

TEST(UndoLog, EveryChangeReplacesTheWholeFile) {
    Bar bar;
    bar.remove(L"a1");
    bar.remove(L"a2");
    const std::vector<Deletion> log = readUndoLog(bar.logPath);
    ASSERT_EQ(log.size(), 2u);
    // Undo and forget find an entry by this id, so two entries sharing one could not be told
    // apart.
    EXPECT_NE(log[0].entryId, log[1].entryId);
    EXPECT_FALSE(forgetDeletion(bar.logPath, L"not-there"));
    EXPECT_EQ(bar.logSize(), 2u);
    // The older one can go on its own; the newer stays the latest.
    EXPECT_EQ(undoDeletion(bar.path, log[0].entryId), UndoResult::restored);
    EXPECT_EQ(latestDeletion(bar.logPath)->entryId, log[1].entryId);
    EXPECT_EQ(undoDeletion(bar.path, log[0].entryId), UndoResult::notInLog);
    EXPECT_FALSE(bar.dir.exists(L"config.json.undo.tmp"));

    // A log that cannot be written costs the way back only: the deletion itself is saved.
    ASSERT_TRUE(createFolders(bar.dir.path(L"config.json.undo.tmp")));
    bar.remove(L"a3");
    EXPECT_EQ(bar.text(), L"A:a1|B:b1,G(g1,g2),b2|C:c1");
    EXPECT_EQ(bar.logSize(), 1u);
    // The entry for a2 from before is still readable, so the failed write did not damage the old
    // log, and a3 has no entry.
    EXPECT_EQ(latestDeletion(bar.logPath)->item.id, L"a2");
}

TEST(UndoLog, AnUnreadableConfigKeepsTheEntry) {
    Bar bar;
    bar.remove(L"a2");
    bar.dir.write(L"config.json", "{ not json");
    // The entry is kept when the restore fails, unlike with nothingBack, so the undo can be tried
    // again once the file can be read.
    EXPECT_EQ(bar.undo(), UndoResult::failed);
    EXPECT_EQ(bar.dir.read(L"config.json"), "{ not json");
    EXPECT_EQ(bar.logSize(), 1u);
    // Deleting on such a file does nothing and remembers nothing.
    EXPECT_FALSE(deleteTopLevelItemWithUndo(bar.path, L"a1"));
    EXPECT_EQ(bar.logSize(), 1u);

    // A save that cannot be made keeps it too.
    Bar blocked;
    blocked.remove(L"a2");
    const std::string before = blocked.dir.read(L"config.json");
    // The same trick as for the log, now on the temporary file of config.json: the config can be
    // read but not saved, so undo must fail and leave both files as they were.
    ASSERT_TRUE(createFolders(blocked.dir.path(L"config.json.tmp")));
    EXPECT_EQ(blocked.undo(), UndoResult::failed);
    EXPECT_EQ(blocked.dir.read(L"config.json"), before);
    EXPECT_EQ(blocked.logSize(), 1u);
}
