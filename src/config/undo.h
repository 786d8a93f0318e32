// Taking back the bar's deletions: what each one has to remember, putting it back on the file as
// it is now, and the log of the last ones, kept in a file of its own beside config.json.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

enum class DeletionKind : uint8_t {
    item,    // a top-level app or group, members included
    member,  // an app taken out of its group
    merge,   // a partition merged into its neighbour
};

// A place in an ordered list: the index, and the ids of the neighbours on either side (empty at an end).
struct ListPlace {
    int index = 0;
    std::wstring afterId;   // the one just before
    std::wstring beforeId;  // the one just after
};

struct Deletion {
    DeletionKind kind = DeletionKind::item;
    std::wstring entryId;  // names the entry in the log
    // An item or a member: everything it had.
    DockItem item;
    // An item: its partition and its place there. A member: where its group stood.
    std::wstring partitionId;
    ListPlace place;
    // A member: its group and its place among the members.
    std::wstring groupId;
    ListPlace memberPlace;
    // A merge: the partition (its id is partitionId), where it stood, and where its items went.
    std::wstring partitionName;
    int partitionIndex = 0;
    std::wstring receivingId;
    std::vector<std::wstring> itemIds;
};

// What deleting would remember, from the configuration just before; none when there is nothing to delete.
std::optional<Deletion> itemDeletion(const DockConfig& config, int partitionIndex, int itemIndex);
std::optional<Deletion> memberDeletion(const DockConfig& config, std::wstring_view groupId, std::wstring_view childId);
// As deletePartitionMerge: none for a single partition or an unknown id.
std::optional<Deletion> mergeDeletion(const DockConfig& config, std::wstring_view partitionId);

// Delete and remember in one step; false, and `deletion` untouched, when nothing was deleted.
bool deleteItemRemembered(DockConfig& config, int partitionIndex, int itemIndex, Deletion& deletion);
bool deleteTopLevelItemRemembered(DockConfig& config, std::wstring_view itemId, Deletion& deletion);
bool deleteGroupChildRemembered(DockConfig& config, std::wstring_view groupId, std::wstring_view childId,
                                Deletion& deletion);
bool deletePartitionMergeRemembered(DockConfig& config, std::wstring_view partitionId, Deletion& deletion);

// Puts back what the deletion took, into the configuration as it is now; what else changed meanwhile
// stays as it is. An item or group goes to its place in its partition (after its former left
// neighbour, else before its former right one, else at its index or the end), or into the first
// partition when its partition is gone; a member back into its group, or onto the bar where the
// group stood; a merged partition to its index, taking back its items that are still in the
// partition they went to. Nothing already on the bar is put there twice: false when nothing came back.
bool restoreDeletion(DockConfig& config, const Deletion& deletion);

// "撤销删除「NAME」", or "撤销合并「NAME」" for a merge, as a menu entry takes it (an & doubled).
std::wstring undoMenuLabel(const Deletion& deletion);

// The log: the last kUndoDepth deletions, oldest first, in "config.json.undo" beside config.json.
inline constexpr size_t kUndoDepth = 20;
// A larger log is not read: it is not one of ours.
inline constexpr uint64_t kMaxUndoLogBytes = 16ull << 20;
std::wstring undoLogPath(const std::wstring& configPath);
// A missing or unreadable log holds nothing; an entry that cannot be read is left out.
std::vector<Deletion> readUndoLog(const std::wstring& logPath);
// The last kUndoDepth entries, written whole and put in place at once.
bool writeUndoLog(const std::wstring& logPath, const std::vector<Deletion>& log);
// Appends the deletion (with a fresh entry id when it has none; an entry of the same id goes) and
// lets the oldest go past kUndoDepth.
bool rememberDeletion(const std::wstring& logPath, Deletion deletion);
std::optional<Deletion> latestDeletion(const std::wstring& logPath);
// False when the entry is not in the log or the log could not be written.
bool forgetDeletion(const std::wstring& logPath, std::wstring_view entryId);

// The bar's deletions as changes of config.json (commitConfig) that the log remembers once saved.
bool deleteTopLevelItemWithUndo(const std::wstring& configPath, std::wstring_view itemId);
bool deleteGroupChildWithUndo(const std::wstring& configPath, std::wstring_view groupId, std::wstring_view childId);
bool deletePartitionMergeWithUndo(const std::wstring& configPath, std::wstring_view partitionId);

enum class UndoResult {
    restored,     // saved in config.json; the entry is gone from the log
    nothingBack,  // all of it is on the bar again; the entry is gone from the log
    notInLog,     // no such entry (any more)
    failed,       // config.json could not be read whole or written; the entry stays
};
// Restores the log's entry (the one the menu showed) on a fresh read of config.json.
UndoResult undoDeletion(const std::wstring& configPath, std::wstring_view entryId);
