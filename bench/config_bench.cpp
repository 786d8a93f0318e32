// Loads and saves configurations of growing size and prints the time per item,
// so that the cost can be seen to grow linearly with the number of items.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "config/config.h"
#include "config/config_file.h"

namespace {

// Builds a configuration in memory, writes it to a file in the temp folder and reads it back,
// timing both directions for four sizes. The item count taken before the first save is the
// reference: a failed save or a different count after loading ends the run with exit code 1, so no
// time is printed for a broken round trip. Building the data stays outside both timed spans.
DockConfig makeConfig(int items) {
    DockConfig config;
    const int partitions = 4;
    for (int p = 0; p < partitions; ++p) {
        config.partitions.push_back(Partition{L"partition-" + std::to_wstring(p), L"分区", {}});
    }
    for (int i = 0; i < items; ++i) {
        DockItem item;
        item.id = newItemId();
        item.name = L"应用程序 " + std::to_wstring(i);
        item.path = L"C:\\Program Files\\Vendor\\Tool " + std::to_wstring(i) + L"\\tool.exe";
        item.icon = L"resources\\icons\\apps\\tool.png";
        if (i % 10 == 9) {  // every tenth item a group holding the two items before it
            item.type = ItemType::group;
            item.path.clear();
            item.builtinIcon = L"folder";
            std::vector<DockItem>& apps = config.partitions[i % partitions].apps;
            // Children come from the end of the group's own partition: item 9 goes to partition 1,
            // which holds items 1 and 5, and takes 5, then 1. Items only move, so the total stays
            // at the number asked for.
            for (int c = 0; c < 2 && !apps.empty(); ++c) {
                item.children.push_back(apps.back());
                apps.pop_back();
            }
        }
        config.partitions[i % partitions].apps.push_back(std::move(item));
    }
    return config;
}

int countItems(const DockConfig& config) {
    int count = 0;
    for (const Partition& partition : config.partitions) {
        // Looks one level deep, which is as deep as makeConfig nests.
        for (const DockItem& item : partition.apps) count += 1 + static_cast<int>(item.children.size());
    }
    return count;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folders of simultaneous runs apart.
    std::wstring folder = std::wstring(temp) + L"tavlo-config-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring path = folder + L"\\config.json";

    std::printf("%8s %10s %8s %14s %14s\n", "items", "file KiB", "rounds", "save us/item", "load us/item");
    for (int items : {10, 100, 1000, 10000}) {
        DockConfig config = makeConfig(items);
        int stored = countItems(config);
        // Enough rounds that every size runs for a comparable, measurable time.
        int rounds = items >= 10000 ? 3 : 30000 / items;

        auto start = std::chrono::steady_clock::now();
        bool saved = true;
        // The call stands before &&, so a failed round does not skip the later ones and shorten
        // the time. Ten items give 3000 rounds, 10000 items give 3.
        for (int r = 0; r < rounds; ++r) saved = saveConfig(config, path) && saved;
        double saveSeconds = secondsSince(start);

        start = std::chrono::steady_clock::now();
        int loaded = 0;
        // The time includes counting and destroying each loaded configuration.
        for (int r = 0; r < rounds; ++r) loaded = countItems(loadConfig(path));
        double loadSeconds = secondsSince(start);

        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        if (!saved || loaded != stored) {
            std::printf("%8d: the round trip failed (saved %d, items %d of %d)\n", items, saved, loaded, stored);
            return 1;
        }
        std::printf("%8d %10.1f %8d %14.2f %14.2f\n", stored, data.nFileSizeLow / 1024.0, rounds,
                    saveSeconds * 1e6 / rounds / stored, loadSeconds * 1e6 / rounds / stored);
    }
    // The file goes first, since RemoveDirectoryW takes only an empty folder.
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
    return 0;
}
