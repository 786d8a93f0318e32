// Failures nobody sees (a save that failed, a watcher or a hook that did not start, a
// Direct2D target that could not be made) go to a small log in the program folder, beside
// config.json, so that a user's report can say what went wrong. A line holds the time (UTC),
// the program, what failed and its error code; nothing else about the user but paths.
// Nothing is written while everything works, and nothing at all until a log is set (the
// entry points set one; tests set their own). A failure noted again right after itself (a
// frame that fails each time, a retry) makes no second line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr wchar_t kDiagnosticsFileName[] = L"diagnostics.log";
// Past this size the oldest lines go, so that the newest half of it stays.
inline constexpr uint64_t kDiagnosticsCapBytes = uint64_t{64} * 1024;

// Where lines go from now on and the program they name ("Tavlo", "updater"); an empty path
// writes nothing. Set before other threads start.
void setDiagnosticsLog(std::wstring path, std::string program, uint64_t capBytes = kDiagnosticsCapBytes);

// A failed Win32 call: `what` says what could not be done (a path may be part of it).
void noteFailure(std::wstring_view what, DWORD error);
// The same with GetLastError() of the call that just failed.
void noteLastError(std::wstring_view what);
// A failed COM or Direct2D call.
void noteHresult(std::wstring_view what, HRESULT result);
// Work that ended in an exception (out of memory, most likely).
void noteException(std::wstring_view what);

// "copy <from> to <to>": what failed between two paths.
std::wstring betweenPaths(std::wstring_view verb, std::wstring_view from, std::wstring_view to);
