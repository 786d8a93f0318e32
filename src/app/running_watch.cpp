#include "app/running_watch.h"

#include <algorithm>

#include "config/shortcut.h"
#include "dock/running.h"

namespace {

TargetProbe fileSystemProbe() {
    TargetProbe probe;
    probe.shortcutTarget = [](const std::wstring& link) { return shortcutTarget(link); };
    probe.isFolder = [](const std::wstring& path) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    };
    return probe;
}

}  // namespace

bool RunningWatch::start(HINSTANCE instance, WindowWatch::Callbacks callbacks) {
    return windows_.start(instance, std::move(callbacks));
}

void RunningWatch::follow(const DockConfig& config, bool reresolve) {
    if (!windows_.started()) return;
    if (reresolve) programs_.clear();
    std::vector<std::wstring> programs;
    if (config.dock.showRunningIndicator) {
        for (const DockItem& item : config.apps) programs.push_back(programOf(item));
    }
    windows_.watchPrograms(programs);
    windows_.watchForeground(config.dock.hideForFullScreen);
}

const std::wstring& RunningWatch::programOf(const DockItem& item) {
    auto [it, added] = programs_.try_emplace({item.path, item.useRelativePath});
    if (added) it->second = runningTarget(item, folder_, fileSystemProbe());
    return it->second;
}

bool RunningWatch::isSlotRunning(int slot) const {
    return slot >= 0 && slot < static_cast<int>(slots_.size()) && slots_[slot] != 0;
}

bool RunningWatch::refresh(const DockConfig& config, const Layout& lay) {
    const int count = slotCount(lay);
    std::vector<uint8_t> now(static_cast<size_t>(std::max(count, 0)), 0);
    if (config.dock.showRunningIndicator && windows_.started()) {
        for (int s = 0; s < count; ++s) {
            const DockItem* item = itemAtSlot(lay, config, s);
            if (!item || item->type != ItemType::app) continue;
            const std::wstring& program = programOf(*item);
            now[s] = !program.empty() && windows_.isRunning(program);
        }
    }
    if (now == slots_) return false;
    slots_ = std::move(now);
    return true;
}
