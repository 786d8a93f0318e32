// What kind of target a text names: a web address and a shell location ("shell:" names)
// are opened by the shell as they are; anything else is a file-system path.
#pragma once

#include <string>
#include <string_view>

// "http://" or "https://" at the start, in any letter case.
bool isWebUrl(std::wstring_view text);
// The text from its first "shell:" (exact case) on; empty when it has none.
std::wstring_view shellLocationOf(std::wstring_view text);
// Neither a web address nor a shell location.
bool isPathTarget(std::wstring_view text);
// What the shell is given to open: a web address whole (even when "shell:" occurs in it,
// say in its query), otherwise the shell location; empty for a path.
std::wstring shellDocument(std::wstring_view target);
