// Reading the target of a shell link (.lnk) file.
#pragma once

#include <string>

// The file-system target of a shell link, or empty when the file cannot be read as a
// link or the link names no file-system object (the recycle bin, "This PC"). Initialises
// COM (apartment-threaded) around its own calls.
std::wstring shortcutTarget(const std::wstring& linkFile);
