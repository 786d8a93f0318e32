#include "dock/context_menu.h"

namespace {

const MenuEntry kSeparator{0, nullptr};

}  // namespace

MenuTarget contextMenuTarget(const Layout& lay, const DockConfig& config, IconAnimator& animator, float x, float y,
                             float clientWidth, float clientHeight, uint32_t nowMs) {
    MenuTarget target;
    target.partitionCount = config.partitions.size();
    const int slot = hitTestItem(lay, config.dock, animator, x, y, clientWidth, clientHeight, nowMs);
    int partition = -1;
    if (slot != -1) {
        const DockItem* item = itemAtSlot(lay, config, slot);
        target.place = item && item->type == ItemType::group ? MenuPlace::group : MenuPlace::app;
        if (item) target.item = *item;
        // The slot may lie past the end of slotPartition; partition then stays -1 and is settled
        // below.
        if (static_cast<size_t>(slot) < lay.slotPartition.size()) partition = lay.slotPartition[slot];
    } else {
        if (!isOverPartition(lay, x, clientWidth)) return target;
        target.place = MenuPlace::partition;
        partition = partitionAt(lay, x, clientWidth);
    }
    // An index the configuration does not have falls back to the first partition: with two
    // partitions, both -1 and 2 become 0. The emptiness test on the next line keeps that 0 from
    // indexing an empty list.
    if (partition < 0 || static_cast<size_t>(partition) >= config.partitions.size()) partition = 0;
    if (!config.partitions.empty()) target.partition = config.partitions[partition];
    return target;
}

std::vector<MenuEntry> withUndoEntry(std::vector<MenuEntry> entries, UINT command, const std::wstring& label) {
    if (label.empty() || entries.empty()) return entries;
    entries.insert(entries.begin(), {MenuEntry{command, label.c_str()}, kSeparator});
    return entries;
}

std::vector<MenuEntry> contextMenuEntries(const MenuTarget& target) {
    switch (target.place) {
        case MenuPlace::none:
            return {};
        case MenuPlace::app:
            return {{kCommandEditApp, L"编辑"}, {kCommandDelete, L"删除"}};
        case MenuPlace::group:
            return {{kCommandEditGroup, L"编辑组"}, {kCommandDelete, L"删除"}};
        case MenuPlace::partition:
            break;
    }
    std::vector<MenuEntry> entries;
    // The longest menu has 12 entries with its three separators; with a single partition it has
    // 11.
    entries.reserve(12);
    auto add = [&](UINT command, const wchar_t* text) { entries.push_back(MenuEntry{command, text}); };
    add(kCommandAddApp, L"添加 对象");
    add(kCommandAddGroup, L"添加 分组");
    entries.push_back(kSeparator);
    add(kCommandAddPartition, L"新增分区");
    // Renaming needs a partition to act on, and merging also needs a second one.
    if (!target.partition.id.empty()) {
        add(kCommandRenamePartition, L"重命名分区");
        if (target.partitionCount > 1) add(kCommandMergePartition, L"删除分区(合并)");
    }
    entries.push_back(kSeparator);
    add(kCommandSettings, L"设置");
    entries.push_back(kSeparator);
    add(kCommandAbout, L"关于");
    add(kCommandCheckUpdate, L"检查更新");
    add(kCommandExit, L"退出");
    return entries;
}
