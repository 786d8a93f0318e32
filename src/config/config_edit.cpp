/*
 * Changes the partitions, groups and apps of a DockConfig in memory and can carry such a change to
 * the file. Lookups by id find the spot, the in-memory functions alter the vectors there, and
 * their bool tells commitConfig whether to save. The file-based functions at the end wrap one of
 * these in a lambda, which commitConfig may run more than once, each time on a new read. Pointers
 * from the lookups lead into the vectors and last only until those are resized. The edits leave
 * the flat config.apps list alone; normalize rebuilds it from the partitions.
 */
#include "config/config_edit.h"

#include <windows.h>

#include <algorithm>

#include "config/config_file.h"

namespace {

Partition defaultPartition() {
    return Partition{kDefaultPartitionId, kDefaultPartitionName, {}};
}

void ensurePartition(DockConfig& config) {
    if (config.partitions.empty()) config.partitions.push_back(defaultPartition());
}

// Removes every match in this one list, not in the children of its groups; a removed group takes
// its children along. The id must not be a view into an item of the list, since erase_if moves
// items while it still compares.
void removeItemsWithId(std::vector<DockItem>& items, std::wstring_view id) {
    std::erase_if(items, [id](const DockItem& item) { return sameId(item.id, id); });
}

}  // namespace

bool containsItem(const DockConfig& config, std::wstring_view id) {
    for (const Partition& partition : config.partitions) {
        for (const DockItem& item : partition.apps) {
            if (sameId(item.id, id)) return true;
            for (const DockItem& child : item.children) {
                if (sameId(child.id, id)) return true;
            }
        }
    }
    return false;
}

Partition* findPartition(DockConfig& config, std::wstring_view id) {
    for (Partition& partition : config.partitions) {
        if (sameId(partition.id, id)) return &partition;
    }
    return nullptr;
}

Partition& targetPartition(DockConfig& config, std::wstring_view id) {
    // Without this, front() below would be called on an empty vector when the configuration has no
    // partitions.
    ensurePartition(config);
    if (!id.empty()) {
        if (Partition* found = findPartition(config, id)) return *found;
    }
    return config.partitions.front();
}

// Looks at top-level items only, as groups do not nest. Adding to or erasing from the partition's
// apps invalidates the pointer.
DockItem* findGroup(DockConfig& config, std::wstring_view id) {
    for (Partition& partition : config.partitions) {
        for (DockItem& item : partition.apps) {
            if (item.type == ItemType::group && sameId(item.id, id)) return &item;
        }
    }
    return nullptr;
}

// Group members are not searched, so the id of one gives -1 even though containsItem finds it.
int partitionIndexOfItem(const DockConfig& config, std::wstring_view itemId) {
    for (size_t p = 0; p < config.partitions.size(); ++p) {
        for (const DockItem& item : config.partitions[p].apps) {
            if (sameId(item.id, itemId)) return static_cast<int>(p);
        }
    }
    return -1;
}

bool commitConfig(const std::wstring& configPath, const std::function<bool(DockConfig&)>& change) {
    // A file held open or unreadable gives nothing to build on: the change would write an
    // empty bar over whatever the file holds a moment later. No file at all is the first run.
    // A write of someone else's between the read and the save: the change goes onto that one.
    // A file held for a moment (a save of the dock's own under way) is waited for a little.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Each attempt starts from a new read, so a change that was applied but not saved is
        // dropped with the old copy and never applied twice.
        ConfigRead read = readConfigFile(configPath);
        if (read.state == ConfigFileState::locked) {
            // Blocks the calling thread: ten locked reads in a row cost about 200 ms before the
            // call gives up with false.
            Sleep(20);
            continue;
        }
        const bool usable = read.whole() || read.state == ConfigFileState::missing;
        if (!usable || !change(read.config)) return false;
        // read.print ties the save to the content that was read. A result other than saved or
        // failed goes round the loop again.
        const SaveResult saved = saveConfigOver(read.config, configPath, read.print);
        if (saved == SaveResult::saved) return true;
        if (saved == SaveResult::failed) return false;
    }
    return false;
}

bool addAppTo(DockConfig& config, const DockItem& item, std::wstring_view partitionId) {
    DockItem added = item;
    if (added.id.empty()) added.id = newItemId();
    ensurePartition(config);
    if (!added.parentId.empty()) {
        DockItem* group = findGroup(config, added.parentId);
        if (!group) return false;
        // Takes the group's own spelling of the id, which may differ from the given one in letter
        // case.
        added.parentId = group->id;
        added.type = ItemType::app;
        group->children.push_back(std::move(added));
    } else {
        added.type = ItemType::app;
        added.children.clear();
        targetPartition(config, partitionId).apps.push_back(std::move(added));
    }
    return true;
}

bool addGroupTo(DockConfig& config, const DockItem& group, std::wstring_view partitionId) {
    DockItem added = group;
    added.type = ItemType::group;
    added.parentId.clear();
    // Members are not taken over from the argument: a new group starts empty.
    added.children.clear();
    if (added.id.empty()) added.id = newItemId();
    targetPartition(config, partitionId).apps.push_back(std::move(added));
    return true;
}

bool editAppIn(DockConfig& config, const DockItem& result, const DockItem& oldItem, std::wstring_view partitionId) {
    if (result.path.empty() && result.type != ItemType::group) return false;  // the dialog was cancelled
    // An item that went while its dialog was open stays gone.
    if (!containsItem(config, oldItem.id)) return false;
    // Must be asked before the removal below, after which the item can no longer be found. It
    // stays -1 for a group member.
    const int oldPartition = partitionIndexOfItem(config, oldItem.id);
    for (Partition& partition : config.partitions) {
        // The item is taken out everywhere before it is put back once, so a move between
        // partitions or groups leaves no second copy behind.
        removeItemsWithId(partition.apps, oldItem.id);
        for (DockItem& item : partition.apps) {
            if (item.type == ItemType::group) removeItemsWithId(item.children, oldItem.id);
        }
    }
    DockItem edited = result;
    if (edited.id.empty()) edited.id = oldItem.id;
    if (!edited.parentId.empty()) {
        if (DockItem* group = findGroup(config, edited.parentId)) {
            edited.type = ItemType::app;
            group->children.push_back(std::move(edited));
            return true;
        }
        // The group it names is not there, so the item becomes a top-level app instead of being
        // lost.
        edited.parentId.clear();
        edited.type = ItemType::app;
    } else {
        // The stored kind wins over result.type, so an edit cannot turn a group into an app or the
        // reverse.
        edited.type = oldItem.type;
    }
    ensurePartition(config);
    Partition* target = partitionId.empty() ? nullptr : findPartition(config, partitionId);
    // Without a usable partitionId the item returns to the end of its old partition; a former
    // group member, with oldPartition -1, goes to the first one.
    if (!target) {
        target = oldPartition >= 0 && static_cast<size_t>(oldPartition) < config.partitions.size()
                     ? &config.partitions[oldPartition]
                     : &config.partitions.front();
    }
    target->apps.push_back(std::move(edited));
    return true;
}

bool editGroupIn(DockConfig& config, const DockItem& result, const DockItem& oldGroup) {
    if (result.name.empty()) return false;
    DockItem* group = findGroup(config, oldGroup.id);
    if (!group) return false;
    // Only these three fields are copied, so the group keeps its id, its place and its children.
    group->name = result.name;
    group->builtinIcon = result.builtinIcon;
    group->icon = result.icon;
    return true;
}

bool deleteGroupChildIn(DockConfig& config, std::wstring_view groupId, std::wstring_view childId) {
    DockItem* group = findGroup(config, groupId);
    if (!group) return false;
    removeItemsWithId(group->children, childId);
    return true;
}

bool setPlace(DockConfig& config, int32_t x, int32_t y) {
    // Returning false for an unchanged place keeps commitConfig from writing the file for nothing.
    if (config.dock.x == x && config.dock.y == y) return false;
    config.dock.x = x;
    config.dock.y = y;
    return true;
}

namespace {

int indexOfItem(const std::vector<DockItem>& items, std::wstring_view id) {
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const DockItem& item) { return sameId(item.id, id); });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

}  // namespace

bool placeItem(DockConfig& config, const ItemPlace& place) {
    Partition* target = findPartition(config, place.partitionId);
    const int from = partitionIndexOfItem(config, place.itemId);
    // Checked before anything is moved out, so a false from here leaves the configuration as it
    // was.
    if (!target || from < 0) return false;
    std::vector<DockItem>& source = config.partitions[static_cast<size_t>(from)].apps;
    const int at = indexOfItem(source, place.itemId);
    DockItem item = std::move(source[static_cast<size_t>(at)]);
    source.erase(source.begin() + at);

    // From here on positions count without the item itself, also when source and target are the
    // same list.
    std::vector<DockItem>& items = target->apps;
    // The plain index is the last resort and may come from a longer list: 7 with three items left
    // becomes 3, the end.
    int index = std::clamp(place.index, 0, static_cast<int>(items.size()));
    if (place.afterId.empty()) {
        index = 0;
    } else if (const int after = indexOfItem(items, place.afterId); after >= 0) {
        index = after + 1;
    } else if (const int before = place.beforeId.empty() ? -1 : indexOfItem(items, place.beforeId); before >= 0) {
        index = before;
    }
    // Within one list, index == at means the item goes back where it was. With A, B, C and B
    // placed after A, at is 1, the rest is A, C, and index is 0 + 1 = 1, so the result is false.
    const bool moved = &items != &source || index != at;
    items.insert(items.begin() + index, std::move(item));
    return moved;
}

bool deleteItem(DockConfig& config, int partitionIndex, int itemIndex) {
    if (partitionIndex < 0 || static_cast<size_t>(partitionIndex) >= config.partitions.size()) return false;
    std::vector<DockItem>& items = config.partitions[partitionIndex].apps;
    if (itemIndex < 0 || static_cast<size_t>(itemIndex) >= items.size()) return false;
    // Erasing a group deletes its children with it.
    items.erase(items.begin() + itemIndex);
    return true;
}

bool moveItem(DockConfig& config, int sourcePartition, int sourceIndex, int targetPartition, int insertIndex) {
    int partitionCount = static_cast<int>(config.partitions.size());
    if (sourcePartition < 0 || sourcePartition >= partitionCount || targetPartition < 0 ||
        targetPartition >= partitionCount) {
        return false;
    }
    std::vector<DockItem>& source = config.partitions[sourcePartition].apps;
    std::vector<DockItem>& target = config.partitions[targetPartition].apps;
    if (sourceIndex < 0 || sourceIndex >= static_cast<int>(source.size())) return false;
    if (insertIndex < 0 || insertIndex > static_cast<int>(target.size())) return false;
    bool samePartition = sourcePartition == targetPartition;
    // insertIndex names a gap, counted before the removal. The gaps on both sides of the item, 2
    // and 3 for item 2, would leave it in place.
    if (samePartition && (insertIndex == sourceIndex || insertIndex == sourceIndex + 1)) return false;
    DockItem item = std::move(source[sourceIndex]);
    source.erase(source.begin() + sourceIndex);
    // The removal shifted later gaps down by one. Moving B from 1 to gap 3 in A, B, C, D leaves A,
    // C, D, and inserting at 2 gives A, C, B, D.
    if (samePartition && sourceIndex < insertIndex) --insertIndex;
    target.insert(target.begin() + insertIndex, std::move(item));
    return true;
}

bool addPartition(DockConfig& config, const Partition& partition) {
    if (partition.id.empty()) return false;  // the dialog was cancelled
    // Takes only the id and name; items in the argument are not carried over.
    config.partitions.push_back(Partition{partition.id, partition.name, {}});
    return true;
}

bool renamePartition(DockConfig& config, std::wstring_view partitionId, const std::wstring& name) {
    Partition* partition = findPartition(config, partitionId);
    if (!partition) return false;
    partition->name = name;
    return true;
}

bool deletePartitionMerge(DockConfig& config, std::wstring_view partitionId) {
    Partition* found = findPartition(config, partitionId);
    // The last partition cannot be deleted, as there would be none to receive its items.
    if (!found || config.partitions.size() < 2) return false;
    size_t index = static_cast<size_t>(found - config.partitions.data());
    // The items go to the partition before, or to the next one for the first: deleting 2 fills 1,
    // deleting 0 fills 1.
    Partition& receiving = config.partitions[index == 0 ? 1 : index - 1];
    std::vector<DockItem>& moved = config.partitions[index].apps;
    receiving.apps.insert(receiving.apps.end(), std::make_move_iterator(moved.begin()),
                          std::make_move_iterator(moved.end()));
    // Comes after the items have moved, because erasing shifts the partitions and makes both
    // references above invalid.
    config.partitions.erase(config.partitions.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// addAppTo works on a copy of item, so a repeated attempt starts from the same input.
bool addApp(const DockItem& item, const std::wstring& configPath, std::wstring_view partitionId) {
    return commitConfig(configPath, [&](DockConfig& config) { return addAppTo(config, item, partitionId); });
}

bool addGroup(const DockItem& group, const std::wstring& configPath, std::wstring_view partitionId) {
    return commitConfig(configPath, [&](DockConfig& config) { return addGroupTo(config, group, partitionId); });
}

// oldItem is looked up by id in the fresh read, so an item deleted from the file meanwhile gives
// false and nothing is written.
bool editApp(const DockItem& result, const DockItem& oldItem, const std::wstring& configPath,
             std::wstring_view partitionId) {
    return commitConfig(configPath,
                        [&](DockConfig& config) { return editAppIn(config, result, oldItem, partitionId); });
}

bool editGroup(const DockItem& result, const DockItem& oldGroup, const std::wstring& configPath) {
    return commitConfig(configPath, [&](DockConfig& config) { return editGroupIn(config, result, oldGroup); });
}

// Ids rather than positions are passed, so the right child is found even if the file was reordered
// since the caller last read it.
bool deleteGroupChild(const std::wstring& configPath, std::wstring_view groupId, std::wstring_view childId) {
    return commitConfig(configPath, [&](DockConfig& config) { return deleteGroupChildIn(config, groupId, childId); });
}
