/*
 * Records deletions so that they can be taken back, in memory and in a JSON log beside the
 * configuration. A Deletion is built from the configuration before the change and holds the
 * removed item or merged partition, with its place noted as neighbour ids plus an index. The
 * functions ending in WithUndo make the deletion inside commitConfig and log it there.
 * undoDeletion finds the entry by its id, restores it on a fresh read and then drops it from the
 * log. Restoring goes by ids because the bar may have changed since.
 */
#include "config/undo.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "config/config_edit.h"
#include "config/config_file.h"
#include "config/item_json.h"

namespace {

using Json = nlohmann::json;

// Must be called while the item is still in the list, with a valid index. For the middle one of a,
// b, c it gives index 1, after a, before c; at either end of the list the missing neighbour's id
// stays empty.
ListPlace placeIn(const std::vector<DockItem>& items, size_t index) {
    ListPlace place;
    place.index = static_cast<int>(index);
    if (index > 0) place.afterId = items[index - 1].id;
    if (index + 1 < items.size()) place.beforeId = items[index + 1].id;
    return place;
}

int indexOfId(const std::vector<DockItem>& items, std::wstring_view id) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (sameId(items[i].id, id)) return static_cast<int>(i);
    }
    return -1;
}

// Where something comes back into a list that changed meanwhile: beside a neighbour it had, else
// at `fallback` (held inside the list).
size_t indexFor(const std::vector<DockItem>& items, const ListPlace& place, int fallback) {
    // The earlier neighbour is tried first. For b deleted from a, b, c: a list x, a, c gives 2,
    // right behind a; with a gone too, x, c gives 1, the place of c. With neither left, the
    // fallback is held between 0 and the size, so an empty list gives 0.
    if (!place.afterId.empty()) {
        if (const int after = indexOfId(items, place.afterId); after >= 0) return static_cast<size_t>(after) + 1;
    }
    if (!place.beforeId.empty()) {
        if (const int before = indexOfId(items, place.beforeId); before >= 0) return static_cast<size_t>(before);
    }
    return static_cast<size_t>(std::clamp(fallback, 0, static_cast<int>(items.size())));
}

// A top-level item back at its place in its partition; in the first partition when that one is gone.
void placeOnBar(DockConfig& config, DockItem item, std::wstring_view partitionId, const ListPlace& place) {
    // A former group member can arrive here too, and on the bar itself nothing may point to a
    // group as its parent.
    item.parentId.clear();
    if (Partition* home = partitionId.empty() ? nullptr : findPartition(config, partitionId)) {
        home->apps.insert(home->apps.begin() + static_cast<std::ptrdiff_t>(indexFor(home->apps, place, place.index)),
                          std::move(item));
        return;
    }
    // Its neighbours may have gone there with a merge; otherwise it goes to the end.
    std::vector<DockItem>& first = targetPartition(config, L"").apps;
    // The old index counted places in another partition and means nothing here, so the fallback is
    // this list's size.
    first.insert(first.begin() + static_cast<std::ptrdiff_t>(indexFor(first, place, static_cast<int>(first.size()))),
                 std::move(item));
}

bool restoreItem(DockConfig& config, const Deletion& deletion) {
    // An item already on the bar is refused, otherwise the same id would be there twice.
    if (deletion.item.id.empty() || containsItem(config, deletion.item.id)) return false;
    DockItem item = deletion.item;
    if (item.type == ItemType::group) {
        // A member that is on the bar again meanwhile stays where it is now.
        std::erase_if(item.children, [&](const DockItem& child) { return containsItem(config, child.id); });
        // The record may come from the log file, so the shape of a group is set again: its members
        // are apps, name this group as their parent and hold no items of their own.
        for (DockItem& child : item.children) {
            child.type = ItemType::app;
            child.parentId = item.id;
            child.children.clear();
        }
    } else {
        item.children.clear();
    }
    placeOnBar(config, std::move(item), deletion.partitionId, deletion.place);
    return true;
}

bool restoreMember(DockConfig& config, const Deletion& deletion) {
    if (deletion.item.id.empty() || containsItem(config, deletion.item.id)) return false;
    DockItem member = deletion.item;
    member.type = ItemType::app;
    member.children.clear();
    // A group that still exists takes the member back beside its old neighbours, and parentId is
    // set from the group found.
    if (DockItem* group = findGroup(config, deletion.groupId)) {
        member.parentId = group->id;
        std::vector<DockItem>& members = group->children;
        const size_t at = indexFor(members, deletion.memberPlace, deletion.memberPlace.index);
        members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), std::move(member));
        return true;
    }
    // The group is gone, so the member becomes an item of the bar. Here deletion.place is the
    // place the group had, not the member's place inside it.
    placeOnBar(config, std::move(member), deletion.partitionId, deletion.place);
    return true;
}

bool restoreMerge(DockConfig& config, const Deletion& deletion) {
    // A partition with this id already there means the merge is undone or was never saved; a
    // second one would make the id ambiguous.
    if (deletion.partitionId.empty() || findPartition(config, deletion.partitionId)) return false;
    Partition back{deletion.partitionId, deletion.partitionName, {}};
    // Its items that are still where the merge put them, in their order there now; the ones moved
    // elsewhere meanwhile stay where they were moved.
    if (Partition* receiving = findPartition(config, deletion.receivingId)) {
        auto wasOurs = [&](const DockItem& item) {
            return std::any_of(deletion.itemIds.begin(), deletion.itemIds.end(),
                               [&](const std::wstring& id) { return sameId(id, item.id); });
        };
        std::vector<DockItem> staying;
        // Splits the receiving partition in one pass and keeps the order on both sides: x, a, y, b
        // with a and b remembered leaves x, y and gives back a, b. If the receiving partition is
        // gone, this is not reached and the partition returns empty.
        for (DockItem& item : receiving->apps) (wasOurs(item) ? back.apps : staying).push_back(std::move(item));
        receiving->apps = std::move(staying);
    }
    const int at = std::clamp(deletion.partitionIndex, 0, static_cast<int>(config.partitions.size()));
    // Inserting can move the partitions in memory, so pointers into the vector, such as
    // `receiving` above, must not be used after this. The index is clamped: 3 with two partitions
    // left becomes 2, the end.
    config.partitions.insert(config.partitions.begin() + at, std::move(back));
    return true;
}

}  // namespace

// Only describes the deletion and leaves the configuration as it is. The indexes are tested for
// being negative before the cast to size_t, which would turn -1 into a huge number. The item is
// copied whole, a group with its members.
std::optional<Deletion> itemDeletion(const DockConfig& config, int partitionIndex, int itemIndex) {
    if (partitionIndex < 0 || static_cast<size_t>(partitionIndex) >= config.partitions.size()) return std::nullopt;
    const Partition& partition = config.partitions[static_cast<size_t>(partitionIndex)];
    if (itemIndex < 0 || static_cast<size_t>(itemIndex) >= partition.apps.size()) return std::nullopt;
    Deletion deletion;
    deletion.kind = DeletionKind::item;
    deletion.item = partition.apps[static_cast<size_t>(itemIndex)];
    deletion.partitionId = partition.id;
    deletion.place = placeIn(partition.apps, static_cast<size_t>(itemIndex));
    return deletion;
}

// Notes two places: the member's inside its group, and the group's on the bar, which restoreMember
// needs when the group no longer exists.
std::optional<Deletion> memberDeletion(const DockConfig& config, std::wstring_view groupId, std::wstring_view childId) {
    // The group as findGroup finds it: the first top-level group with the id.
    for (const Partition& partition : config.partitions) {
        for (size_t g = 0; g < partition.apps.size(); ++g) {
            const DockItem& group = partition.apps[g];
            if (group.type != ItemType::group || !sameId(group.id, groupId)) continue;
            const int child = indexOfId(group.children, childId);
            if (child < 0) return std::nullopt;
            Deletion deletion;
            deletion.kind = DeletionKind::member;
            deletion.item = group.children[static_cast<size_t>(child)];
            deletion.partitionId = partition.id;
            deletion.place = placeIn(partition.apps, g);
            deletion.groupId = group.id;
            deletion.memberPlace = placeIn(group.children, static_cast<size_t>(child));
            return deletion;
        }
    }
    return std::nullopt;
}

std::optional<Deletion> mergeDeletion(const DockConfig& config, std::wstring_view partitionId) {
    // A merge needs another partition to receive the items.
    if (config.partitions.size() < 2) return std::nullopt;
    for (size_t p = 0; p < config.partitions.size(); ++p) {
        const Partition& partition = config.partitions[p];
        if (!sameId(partition.id, partitionId)) continue;
        Deletion deletion;
        deletion.kind = DeletionKind::merge;
        deletion.partitionId = partition.id;
        deletion.partitionName = partition.name;
        deletion.partitionIndex = static_cast<int>(p);
        // The receiver is the partition before, or the one after for the first: index 2 gives 1,
        // index 0 gives 1. It has to be the one deletePartitionMerge moves the items into, because
        // restoreMerge looks for them there.
        deletion.receivingId = config.partitions[p == 0 ? 1 : p - 1].id;
        // Ids are enough, since a merge moves the items and does not remove them.
        for (const DockItem& item : partition.apps) deletion.itemIds.push_back(item.id);
        return deletion;
    }
    return std::nullopt;
}

bool deleteItemRemembered(DockConfig& config, int partitionIndex, int itemIndex, Deletion& deletion) {
    // The record is made first because after the deletion the indexes name other items. `deletion`
    // is written only when both steps succeed, so on false the caller's value is unchanged.
    std::optional<Deletion> made = itemDeletion(config, partitionIndex, itemIndex);
    if (!made || !deleteItem(config, partitionIndex, itemIndex)) return false;
    deletion = std::move(*made);
    return true;
}

bool deleteTopLevelItemRemembered(DockConfig& config, std::wstring_view itemId, Deletion& deletion) {
    const int partition = partitionIndexOfItem(config, itemId);
    if (partition < 0) return false;
    // Should indexOfId give -1, the range check in itemDeletion turns it into false.
    return deleteItemRemembered(config, partition,
                                indexOfId(config.partitions[static_cast<size_t>(partition)].apps, itemId), deletion);
}

bool deleteGroupChildRemembered(DockConfig& config, std::wstring_view groupId, std::wstring_view childId,
                                Deletion& deletion) {
    std::optional<Deletion> made = memberDeletion(config, groupId, childId);
    if (!made || !deleteGroupChildIn(config, groupId, childId)) return false;
    deletion = std::move(*made);
    return true;
}

bool deletePartitionMergeRemembered(DockConfig& config, std::wstring_view partitionId, Deletion& deletion) {
    std::optional<Deletion> made = mergeDeletion(config, partitionId);
    if (!made || !deletePartitionMerge(config, partitionId)) return false;
    deletion = std::move(*made);
    return true;
}

// False means the configuration was left untouched: the restore functions make their checks before
// they change anything.
bool restoreDeletion(DockConfig& config, const Deletion& deletion) {
    switch (deletion.kind) {
        case DeletionKind::item:
            return restoreItem(config, deletion);
        case DeletionKind::member:
            return restoreMember(config, deletion);
        case DeletionKind::merge:
            return restoreMerge(config, deletion);
    }
    return false;
}

std::wstring undoMenuLabel(const Deletion& deletion) {
    std::wstring name;
    if (deletion.kind == DeletionKind::merge) {
        name = deletion.partitionName.empty() ? L"未命名分区" : deletion.partitionName;
    } else if (deletion.item.name.empty()) {
        name = deletion.item.type == ItemType::group ? L"未命名组" : L"(未命名应用)";
    } else {
        name = deletion.item.name;
    }
    // A menu takes an & as the mark of its access key; doubled, it shows as itself.
    std::wstring shown;
    for (wchar_t c : name) {
        // "R&D" becomes "R&&D".
        if (c == L'&') shown += L'&';
        shown += c;
    }
    return (deletion.kind == DeletionKind::merge ? L"撤销合并「" : L"撤销删除「") + shown + L"」";
}

// --- The log ---------------------------------------------------------------------

namespace {

// These words are stored in the log and compared in readEntry; with a changed word, entries
// already written would no longer be read.
const char* kindText(DeletionKind kind) {
    switch (kind) {
        case DeletionKind::item:
            return "item";
        case DeletionKind::member:
            return "member";
        case DeletionKind::merge:
            return "merge";
    }
    return "";
}

Json placeJson(const ListPlace& place) {
    return Json{{"after", toUtf8(place.afterId)}, {"before", toUtf8(place.beforeId)}, {"index", place.index}};
}

Json entryJson(const Deletion& deletion) {
    Json entry{{"entry", toUtf8(deletion.entryId)},
               {"kind", kindText(deletion.kind)},
               {"partition", toUtf8(deletion.partitionId)}};
    // A merge entry is finished here: it stores the ids of the moved items, while the other kinds
    // store the whole item and its place. Here "index" is the partition's position on the bar.
    if (deletion.kind == DeletionKind::merge) {
        entry["name"] = toUtf8(deletion.partitionName);
        entry["index"] = deletion.partitionIndex;
        entry["into"] = toUtf8(deletion.receivingId);
        Json ids = Json::array();
        for (const std::wstring& id : deletion.itemIds) ids.push_back(toUtf8(id));
        entry["items"] = std::move(ids);
        return entry;
    }
    entry["item"] = itemJson(deletion.item);
    entry["place"] = placeJson(deletion.place);
    if (deletion.kind == DeletionKind::member) {
        entry["group"] = toUtf8(deletion.groupId);
        entry["memberPlace"] = placeJson(deletion.memberPlace);
    }
    return entry;
}

// Anything of the wrong shape throws, and the entry is left out.
std::wstring textAt(const Json& object, const char* key) {
    // An absent key gives an empty text; a value that is not a string makes get throw.
    const auto found = object.find(key);
    return found == object.end() ? std::wstring() : toUtf16(found->get<std::string>());
}

int numberAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return 0;
    if (!found->is_number_integer()) throw std::invalid_argument(key);
    // Held to the range of int before the cast: -3 becomes 0 and 5000000000 becomes 2147483647. An
    // absent key gives 0, and a fraction such as 1.5 has already thrown above.
    return static_cast<int>(std::clamp<int64_t>(found->get<int64_t>(), 0, INT32_MAX));
}

ListPlace placeAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return {};
    // The values follow the field order of ListPlace: index, afterId, beforeId. The two ids have
    // the same type, so swapping them would compile and put things back on the wrong side.
    return ListPlace{numberAt(*found, "index"), textAt(*found, "after"), textAt(*found, "before")};
}

std::optional<Deletion> readEntry(const Json& entry) {
    try {
        if (!entry.is_object()) return std::nullopt;
        Deletion deletion;
        deletion.entryId = textAt(entry, "entry");
        deletion.partitionId = textAt(entry, "partition");
        // at() throws when the key is absent, which the catch below turns into no entry, so one
        // damaged entry does not cost the rest of the log.
        const std::string kind = entry.at("kind").get<std::string>();
        // The id is what undoDeletion and forgetDeletion find an entry by.
        if (deletion.entryId.empty()) return std::nullopt;
        if (kind == "merge") {
            deletion.kind = DeletionKind::merge;
            deletion.partitionName = textAt(entry, "name");
            deletion.partitionIndex = numberAt(entry, "index");
            deletion.receivingId = textAt(entry, "into");
            if (const auto ids = entry.find("items"); ids != entry.end()) {
                // get_ref throws unless "items" is an array; looping over the JSON value itself
                // would also accept an object or a single value.
                for (const Json& id : ids->get_ref<const Json::array_t&>()) {
                    deletion.itemIds.push_back(toUtf16(id.get<std::string>()));
                }
            }
            return deletion;
        }
        if (kind != "item" && kind != "member") return std::nullopt;
        deletion.kind = kind == "item" ? DeletionKind::item : DeletionKind::member;
        std::optional<DockItem> item = itemFromJson(entry.at("item"));
        if (!item) return std::nullopt;
        deletion.item = std::move(*item);
        deletion.place = placeAt(entry, "place");
        if (deletion.kind == DeletionKind::member) {
            deletion.groupId = textAt(entry, "group");
            deletion.memberPlace = placeAt(entry, "memberPlace");
        }
        return deletion;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// The log's path follows from the configuration's ("config.json" gives "config.json.undo"), so
// deleting and undoing meet at the same file.
std::wstring undoLogPath(const std::wstring& configPath) {
    return configPath + L".undo";
}

// Entries come oldest first. A log that is missing, too large or not of the expected shape reads
// as empty, so callers need no error path, and the next deletion remembered starts a new log.
std::vector<Deletion> readUndoLog(const std::wstring& logPath) {
    std::vector<Deletion> log;
    std::string bytes;
    if (!readWholeFile(logPath, bytes, kMaxUndoLogBytes)) return log;
    // With exceptions switched off, a text that is not JSON gives a discarded value, which the
    // is_object test below turns away.
    const Json document = Json::parse(bytes, nullptr, false);
    if (!document.is_object()) return log;
    const auto entries = document.find("deletions");
    if (entries == document.end() || !entries->is_array()) return log;
    for (const Json& entry : *entries) {
        if (std::optional<Deletion> deletion = readEntry(entry)) log.push_back(std::move(*deletion));
    }
    return log;
}

bool writeUndoLog(const std::wstring& logPath, const std::vector<Deletion>& log) {
    try {
        Json entries = Json::array();
        // Keeps the newest entries: a log three longer than kUndoDepth starts at 3 and loses its
        // three oldest. Subtracting without the test would wrap around for a short log.
        const size_t first = log.size() > kUndoDepth ? log.size() - kUndoDepth : 0;
        for (size_t i = first; i < log.size(); ++i) entries.push_back(entryJson(log[i]));
        const Json document{{"deletions", std::move(entries)}};
        // Bytes that are not valid UTF-8 are written as the replacement character; the default
        // handler would throw and the whole log would go unwritten.
        return replaceFileWhole(logPath, document.dump(4, ' ', false, Json::error_handler_t::replace));
    } catch (...) {
        return false;
    }
}

bool rememberDeletion(const std::wstring& logPath, Deletion deletion) {
    // An id the caller has set is kept; deleteWithUndo relies on that when its change runs more
    // than once.
    if (deletion.entryId.empty()) deletion.entryId = newItemId();
    std::vector<Deletion> log = readUndoLog(logPath);
    // The same entry again (the deletion made once more on a newer read) takes its old one's place.
    std::erase_if(log, [&](const Deletion& earlier) { return sameId(earlier.entryId, deletion.entryId); });
    // The end of the list is the newest entry, which is where latestDeletion looks and what the
    // cut in writeUndoLog spares.
    log.push_back(std::move(deletion));
    return writeUndoLog(logPath, log);
}

std::optional<Deletion> latestDeletion(const std::wstring& logPath) {
    std::vector<Deletion> log = readUndoLog(logPath);
    if (log.empty()) return std::nullopt;
    return std::move(log.back());
}

bool forgetDeletion(const std::wstring& logPath, std::wstring_view entryId) {
    std::vector<Deletion> log = readUndoLog(logPath);
    const size_t before = log.size();
    std::erase_if(log, [&](const Deletion& deletion) { return sameId(deletion.entryId, entryId); });
    // The file is rewritten only if an entry went. False therefore means either that no entry had
    // this id or that the write failed.
    return log.size() != before && writeUndoLog(logPath, log);
}

// --- On config.json ---------------------------------------------------------------------

namespace {

// The change runs on each read commitConfig makes. The log learns of the deletion before
// config.json does: a program ended between the two keeps its way back (an entry whose item is
// still on the bar brings nothing back and goes). A log that cannot be written costs only the way
// back; the deletion stands.
template <typename Delete>
bool deleteWithUndo(const std::wstring& configPath, const Delete& remove) {
    const std::wstring logPath = undoLogPath(configPath);
    // Made once, outside the change: when commitConfig runs the change again on a newer read,
    // rememberDeletion replaces the earlier entry and does not add a second.
    const std::wstring entryId = newItemId();
    bool remembered = false;
    const bool saved = commitConfig(configPath, [&](DockConfig& fresh) {
        Deletion deletion;
        if (!remove(fresh, deletion)) return false;
        deletion.entryId = entryId;
        // The call stands left of || so that it runs each time. If the first run logs the entry
        // and a second cannot, the value stays true, and the entry in the log is still cleaned up
        // below when the save fails.
        remembered = rememberDeletion(logPath, std::move(deletion)) || remembered;
        return true;
    });
    // The item is still on the bar, so its entry must not stay behind as a deletion to undo.
    if (!saved && remembered) forgetDeletion(logPath, entryId);
    return saved;
}

}  // namespace

// Takes an id and not indexes, because the search is repeated on each fresh read, where another
// write may have moved the item.
bool deleteTopLevelItemWithUndo(const std::wstring& configPath, std::wstring_view itemId) {
    return deleteWithUndo(configPath, [&](DockConfig& config, Deletion& deletion) {
        return deleteTopLevelItemRemembered(config, itemId, deletion);
    });
}

bool deleteGroupChildWithUndo(const std::wstring& configPath, std::wstring_view groupId, std::wstring_view childId) {
    return deleteWithUndo(configPath, [&](DockConfig& config, Deletion& deletion) {
        return deleteGroupChildRemembered(config, groupId, childId, deletion);
    });
}

bool deletePartitionMergeWithUndo(const std::wstring& configPath, std::wstring_view partitionId) {
    return deleteWithUndo(configPath, [&](DockConfig& config, Deletion& deletion) {
        return deletePartitionMergeRemembered(config, partitionId, deletion);
    });
}

UndoResult undoDeletion(const std::wstring& configPath, std::wstring_view entryId) {
    const std::wstring logPath = undoLogPath(configPath);
    // `entry` points into this list, which stays unchanged to the end of the function;
    // forgetDeletion works on a read of its own.
    const std::vector<Deletion> log = readUndoLog(logPath);
    const auto entry = std::find_if(log.begin(), log.end(),
                                    [&](const Deletion& deletion) { return sameId(deletion.entryId, entryId); });
    if (entry == log.end()) return UndoResult::notInLog;
    // The restore runs on each read commitConfig makes; its last answer tells a file with all of it
    // on the bar again (nothing to save) from one that could not be read or written.
    bool ran = false;
    bool back = false;
    const bool saved = commitConfig(configPath, [&](DockConfig& fresh) {
        ran = true;
        back = restoreDeletion(fresh, *entry);
        return back;
    });
    // Not saved with `ran` false means the change never got a configuration; with `back` true, the
    // restored one could not be written. Both keep the entry for another try. Not saved with
    // `back` false means there was nothing to bring back, and the entry goes as it does after a
    // success.
    if (!saved && (!ran || back)) return UndoResult::failed;
    forgetDeletion(logPath, entryId);
    return saved ? UndoResult::restored : UndoResult::nothingBack;
}
