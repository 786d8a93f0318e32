// config.json: location, text conversion, reading and writing.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"
#include "config/config.h"

// The executable's folder with a trailing backslash.
std::wstring programFolder();
// The executable's full file name.
std::wstring programPath();

// toUtf8 and toUtf16 (whole texts) come with common/text.h.

// Never fails: an unreadable document yields the defaults with no partitions.
DockConfig loadConfig(const std::wstring& path);
// Writes a normalized copy; true when the whole document was written. The
// document goes to "<path>.tmp" first and then replaces the old file at once.
// A file at path that exists but cannot be read, or whose reading left content
// out (a member of the wrong shape, items nested below a group's members, text
// after the document), is first kept beside it as
// "<path>.broken-YYYYMMDD-HHMMSS" (once per distinct content); when that copy
// cannot be made, nothing is replaced and the result is false.
bool saveConfig(const DockConfig& config, const std::wstring& path);
// The first-run document.
void writeDefaultConfig(const std::wstring& path);
