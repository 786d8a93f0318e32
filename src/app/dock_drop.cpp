// Files dropped from Explorer become app items of the partition under the drop point.
#include "app/dock_window.h"
#include "config/config_edit.h"
#include "dock/drop.h"

void DockWindow::addDroppedFiles(HDROP drop) {
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);

    std::wstring partitionId;
    POINT point{};
    if (DragQueryPoint(drop, &point)) {
        int p = partitionAt(lay_, static_cast<float>(point.x), static_cast<float>(clientSize().cx));
        if (p >= 0 && p < static_cast<int>(config_.partitions.size())) partitionId = config_.partitions[p].id;
    }
    if (partitionId.empty() && !config_.partitions.empty()) partitionId = config_.partitions.front().id;

    follower_.prepareForCommand();
    // Items added by this drop count as being on the bar, so a file listed twice is added once.
    std::vector<DockItem> onBar = config_.apps;
    bool changed = false;
    for (UINT i = 0; i < count; ++i) {
        // The length is asked first, so a long path is never cut to another file's name.
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        std::wstring path(length + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
        if (path.empty()) continue;

        std::optional<DockItem> item = droppedFileItem(path, onBar);
        if (!item) continue;
        if (addApp(*item, configPath_, partitionId)) {
            changed = true;
            onBar.push_back(*item);
        }
    }
    DragFinish(drop);
    if (changed) applyConfig(true);
}
