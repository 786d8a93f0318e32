// Starting a process the caller keeps no link to.
#pragma once

#include <windows.h>

#include <string>

// CreateProcessW with the command line (and, when given, the application name and working
// folder); both handles of the new process are closed at once. False when it did not start.
bool startDetachedProcess(const std::wstring& commandLine, const wchar_t* application = nullptr,
                          const wchar_t* workingFolder = nullptr, DWORD creationFlags = 0, DWORD startupFlags = 0);
