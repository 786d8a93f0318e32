// Telling whether config.json changed since the dock last read or wrote it, and how much of
// the dock a change needs to refresh.
#pragma once

#include <cstdint>
#include <string>

#include "config/config.h"
#include "config/config_file.h"  // FileFingerprint

// Size and last write time, read without opening the file: a writer still at work moves them.
struct FileStamp {
    bool exists = false;
    uint64_t size = 0;
    uint64_t writeTime = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const std::wstring& path);

// Whether a fresh read differs from the previous one in what only the full apply refreshes:
// the place (checked against the monitors), the z-order, the icon size, or an item's icon.
// Anything else (sizes, colours, behaviour, items added, removed or moved) needs the light one.
bool needsFullApply(const DockConfig& previous, const DockConfig& fresh);
