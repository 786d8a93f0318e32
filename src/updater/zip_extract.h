// Synchronous extraction of the release package (a ZIP archive) into a folder.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Called before each entry with its path below the destination (backslashes),
// the number of entries done so far and the number of entries; finally once
// with "解压完成" and current = total.
using ExtractReporter = std::function<void(const std::wstring& name, int current, int total)>;
// Looked at before each entry and each block; true stops the extraction ("解压已取消").
using ExtractCancel = std::function<bool()>;

// Extracts the release package; keeps the reason of its last failure.
class ZipExtractor {
public:
    // Extracts every entry (stored or deflated, ZIP64 included) of the archive read
    // through the open handle below destFolder, creating the folders it needs. Each
    // entry's size and CRC-32 are checked; entries whose names would leave destFolder
    // and entries that share bytes with another are refused before anything is
    // written, so what is written never exceeds what the archive declares. A file
    // that fails is deleted, so no truncated file stays under its final name;
    // entries extracted before a failure stay.
    bool extract(HANDLE archive, const std::wstring& destFolder, const ExtractReporter& reporter = {},
                 const ExtractCancel& cancel = {});
    // The same for an archive file opened here for reading.
    bool extract(const std::wstring& zipPath, const std::wstring& destFolder, const ExtractReporter& reporter = {});

    // Reason of the last failed extraction; emptied when an extraction starts.
    const std::wstring& lastError() const { return lastError_; }

private:
    bool fail(const wchar_t* reason);

    std::wstring lastError_;
};

// The relative Windows path an archive entry name maps to, or false when the
// name is empty, absolute, has a drive or stream colon, a ".." (or other
// dots-and-spaces-only) part or a reserved device name (COM¹ to COM³ and LPT¹
// to LPT³ among them). "/" and "\" both separate; empty and "." parts are
// dropped. isFolder is set for names ending in a separator.
bool zipEntryPath(const std::wstring& name, std::wstring& relative, bool& isFolder);
