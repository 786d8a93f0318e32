// Configurations of the bar for the geometry, reorder and drawing tests.
#pragma once

#include <initializer_list>
#include <string>

#include "config/config.h"
#include "dock/layout.h"

// Partitions with the given item counts; item ids are "p<i>-<j>", paths "app<i>-<j>.exe".
inline DockConfig barConfig(std::initializer_list<int> itemCounts) {
    DockConfig config;
    int p = 0;
    for (int count : itemCounts) {
        Partition partition;
        partition.id = L"part" + std::to_wstring(p);
        for (int j = 0; j < count; ++j) {
            DockItem item;
            item.id = L"p" + std::to_wstring(p) + L"-" + std::to_wstring(j);
            item.name = item.id;
            item.path = L"app" + std::to_wstring(p) + L"-" + std::to_wstring(j) + L".exe";
            partition.apps.push_back(item);
        }
        config.partitions.push_back(partition);
        ++p;
    }
    return config;
}

// A laid-out bar with an animator record per slot.
struct Bar {
    DockConfig config;
    Layout lay;
    IconAnimator animator;

    explicit Bar(DockConfig c) : config(std::move(c)) { relayout(); }
    void relayout() {
        layout(config, lay);
        animator.resize(config.apps.size());
    }
};
