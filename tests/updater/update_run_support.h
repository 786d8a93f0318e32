// Helpers of the update-run tests: folder contents, processes by image path,
// their command lines, left-over folders and version blocks of executables.
#pragma once

#include <windows.h>

#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/owned.h"
#include "support/test_support.h"
#include "updater/update_sequence_rules.h"

// Short files as they are, longer ones by size and hash, so a failed comparison stays readable.
inline std::string fingerprint(const std::string& bytes) {
    if (bytes.size() <= 64) return bytes;
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    char text[64];
    snprintf(text, sizeof text, "<%zu bytes, %016llx>", bytes.size(), static_cast<unsigned long long>(hash));
    return text;
}

// Every file (relative path -> fingerprint) and every folder (relative path + "\" -> "") below
// root; top-level entries whose names start with skipPrefix are left out.
inline std::map<std::wstring, std::string> folderContents(const std::wstring& root,
                                                          const std::wstring& skipPrefix = L"") {
    std::map<std::wstring, std::string> contents;
    std::vector<std::wstring> pending{L""};
    while (!pending.empty()) {
        std::wstring rel = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAW data;
        OwnedFind find(FindFirstFileW((root + L"\\" + rel + L"*").c_str(), &data));
        if (!find) continue;
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            if (rel.empty() && !skipPrefix.empty() && name.rfind(skipPrefix, 0) == 0) continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                contents[rel + name + L"\\"] = "";
                pending.push_back(rel + name + L"\\");
            } else {
                contents[rel + name] = fingerprint(readFileBytes(root + L"\\" + rel + name));
            }
        } while (FindNextFileW(find.get(), &data));
    }
    return contents;
}

// Names of the entries of a folder that start with prefix.
inline std::vector<std::wstring> entriesStartingWith(const std::wstring& folder, const std::wstring& prefix) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    OwnedFind find(FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &data));
    if (!find) return names;
    do names.push_back(data.cFileName);
    while (FindNextFileW(find.get(), &data));
    return names;
}

inline std::wstring imagePathOf(HANDLE process) {
    wchar_t image[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (!QueryFullProcessImageNameW(process, 0, image, &length)) return {};
    return std::wstring(image, length);
}

// Ids of the running processes started from the executable at path.
inline std::vector<DWORD> processesWithImage(const std::wstring& path) {
    std::vector<DWORD> ids;
    OwnedFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process) continue;
        DWORD code = 0;
        if (!GetExitCodeProcess(process.get(), &code) || code != STILL_ACTIVE) continue;
        if (sameImagePath(imagePathOf(process.get()), path)) ids.push_back(entry.th32ProcessID);
    }
    return ids;
}

// Starts a stand-in program (a dock) for a test. A start that the platform refuses (seen once on a
// loaded machine, not reproduced since) is tried again; every refusal is logged with the system's
// error code, and errors receives them for the failure message when no attempt succeeds.
inline ChildProcess startStandIn(const std::wstring& commandLine, const std::wstring& folder, std::string& errors) {
    errors.clear();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ChildProcess child(commandLine, folder);
        if (child.started()) return child;
        errors += (errors.empty() ? "" : ", ") + std::to_string(child.startError());
        std::fprintf(stderr, "the start of %s was refused (system error %lu), attempt %d\n",
                     narrow(commandLine).c_str(), static_cast<unsigned long>(child.startError()), attempt);
        Sleep(500);
    }
    return {};
}

inline void endProcessesWithImage(const std::wstring& path) {
    for (DWORD id : processesWithImage(path)) {
        OwnedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (!process) continue;
        TerminateProcess(process.get(), 0);
        WaitForSingleObject(process.get(), 5000);
    }
}

inline bool processRunning(DWORD id) {
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    DWORD code = 0;
    return process && GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
}

// The command line another process was started with, read from its process parameters.
inline std::wstring processCommandLine(DWORD id) {
    using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<QueryProcess>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    OwnedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
    if (!query || !process) return {};
    PROCESS_BASIC_INFORMATION basic{};
    if (query(process.get(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) return {};
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    if (!ReadProcessMemory(process.get(), basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
        !ReadProcessMemory(process.get(), peb.ProcessParameters, &parameters, sizeof parameters, nullptr))
        return {};
    std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!ReadProcessMemory(process.get(), parameters.CommandLine.Buffer, text.data(), parameters.CommandLine.Length,
                           nullptr))
        return {};
    return text;
}

// Rewrites the file version in an executable's fixed version information.
inline bool setFileVersion(std::string& exe, uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
    const char key[] = "V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0";
    size_t start = exe.find(std::string(key, sizeof key - 1));
    const std::string signature("\xbd\x04\xef\xfe", 4);
    size_t at = start == std::string::npos ? start : exe.find(signature, start);
    if (at == std::string::npos || at + 16 > exe.size()) return false;
    uint32_t ms = (static_cast<uint32_t>(major) << 16) | minor;
    uint32_t ls = (static_cast<uint32_t>(build) << 16) | revision;
    std::memcpy(&exe[at + 8], &ms, 4);
    std::memcpy(&exe[at + 12], &ls, 4);
    return true;
}

// Packs every file below folder into a ZIP with Python's zipfile (names relative, "/" separated).
inline bool zipFolder(const std::wstring& folder, const std::wstring& zipPath) {
    return runHostShell("cd '" + unixPath(folder) + "' && python3 - '" + unixPath(zipPath) +
                        "' <<'PYEOF'\n"
                        "import os, sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as archive:\n"
                        "    for top, folders, files in os.walk('.'):\n"
                        "        for name in files:\n"
                        "            path = os.path.join(top, name)\n"
                        "            archive.write(path, os.path.relpath(path, '.'))\n"
                        "PYEOF") == 0;
}
