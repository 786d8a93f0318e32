#include "common/process.h"

#include "common/owned.h"

bool startDetachedProcess(const std::wstring& commandLine, const wchar_t* application, const wchar_t* workingFolder,
                          DWORD creationFlags, DWORD startupFlags) {
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring mutableLine = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = startupFlags;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application, mutableLine.data(), nullptr, nullptr, FALSE, creationFlags, nullptr, workingFolder,
                        &startup, &info))
        return false;
    OwnedHandle process(info.hProcess);
    OwnedHandle thread(info.hThread);
    return true;
}
