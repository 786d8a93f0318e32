// The updater cannot replace itself while it runs: an update leaves a newer one beside it under
// another name, and the dock puts it in place before it next starts the updater.
#pragma once

#include <string>

inline constexpr wchar_t kUpdaterFileName[] = L"updater.exe";
inline constexpr wchar_t kStagedUpdaterFileName[] = L"updater.exe.new";

// folder ends in a backslash. Moves folder + kStagedUpdaterFileName over folder + kUpdaterFileName
// when there is one; false when it stays staged (an updater still running, say), so the one in
// place is started this time.
bool adoptStagedUpdater(const std::wstring& folder);
