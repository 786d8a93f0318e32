// Synchronous extraction of the release package (a ZIP archive) into a folder.
#pragma once

#include <functional>
#include <string>

// Called before each entry with its path below the destination (backslashes),
// the number of entries done so far and the number of entries; finally once
// with "解压完成" and current = total.
using ExtractReporter = std::function<void(const std::wstring& name, int current, int total)>;

// Reason of the last failed extraction; emptied when an extraction starts.
// Written and read by the update worker only.
// Never destroyed: a detached update worker may still write it while the process exits.
extern std::wstring& lastExtractError;

// Extracts every entry (stored or deflated, ZIP64 included) below destFolder,
// creating the folders it needs. Each entry's size and CRC-32 are checked and
// entries whose names would leave destFolder are refused before anything is
// written. A file that fails is deleted, so no truncated file stays under its
// final name; entries extracted before a failure stay.
bool extractZip(const std::wstring& zipPath, const std::wstring& destFolder, const ExtractReporter& reporter = {});

// The relative Windows path an archive entry name maps to, or false when the
// name is empty, absolute, has a drive or stream colon, a ".." (or other
// dots-and-spaces-only) part or a reserved device name. "/" and "\" both
// separate; empty and "." parts are dropped. isFolder is set for names ending
// in a separator.
bool zipEntryPath(const std::wstring& name, std::wstring& relative, bool& isFolder);
