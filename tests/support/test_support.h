// Helpers shared by the test programs: temporary folders, files, processes.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A fresh folder under %TEMP%, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without a trailing backslash.
    const std::wstring& root() const { return root_; }
    // root + "\" + relative.
    std::wstring path(const std::wstring& relative) const;
    // Writes bytes to a file below the folder, creating parent folders.
    std::wstring write(const std::wstring& relative, const std::string& bytes) const;
    std::string read(const std::wstring& relative) const;
    bool exists(const std::wstring& relative) const;

private:
    std::wstring root_;
};

std::string readFileBytes(const std::wstring& path);
bool writeFileBytes(const std::wstring& path, const std::string& bytes);
bool fileExists(const std::wstring& path);
bool createFolders(const std::wstring& path);
void removeTreeForTest(const std::wstring& path);
// Names of the copies of config.json kept beside it in the folder: "broken" for unreadable
// files, "unknown" for files holding members the dock does not know.
std::vector<std::wstring> keptConfigCopies(const TempFolder& folder, const std::wstring& kind = L"broken");

// A symbolic link at `link` naming `target`. Under Wine, which only follows the host's links,
// the host's ln makes it.
bool makeSymbolicLink(const std::wstring& link, const std::wstring& target);
// The file a path names once links are followed, as the system spells it.
std::wstring finalPathOf(const std::wstring& path);
// An environment variable, or "" when it is not set.
std::wstring environmentValue(const wchar_t* name);

std::wstring widen(const std::string& utf8);
// Text in double quotes, as a command line holds a path.
std::string quoted(const std::string& text);
std::string narrow(const std::wstring& text);
// A path as the body of a JSON string: UTF-8, every backslash doubled.
std::string jsonPath(const std::wstring& path);

// A Linux path of the build machine as Wine sees it (drive Z: is /).
std::wstring hostPath(const std::string& unixPath);
// Build and source folders (Linux paths baked in at build time) as Windows paths.
std::wstring buildPath(const std::string& relative);
std::wstring sourcePath(const std::string& relative);

// Runs a Windows command line and waits for it; returns its exit code or -1.
int runAndWait(const std::wstring& commandLine, DWORD timeoutMs = 60000, const std::wstring& workingFolder = L"");

// A started process that is terminated when the owner goes away.
class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(const std::wstring& commandLine, const std::wstring& workingFolder = L"");
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;

    bool started() const { return info_.hProcess != nullptr; }
    // The system's error code when the start failed.
    DWORD startError() const { return startError_; }
    DWORD pid() const { return info_.dwProcessId; }
    HANDLE handle() const { return info_.hProcess; }
    // Waits for the end; returns the exit code, or -1 on a time-out.
    int wait(DWORD timeoutMs);
    bool running() const;
    void terminate();

private:
    PROCESS_INFORMATION info_{};
    DWORD startError_ = ERROR_SUCCESS;
};

// The Linux path of a Windows path (through Wine), or "" when it has none.
std::string unixPath(const std::wstring& windowsPath);

// Runs a shell script on the Linux host (openssl, python3, zip, ...) and waits
// for it; returns its exit status, or -1 on a time-out. Wine cannot wait for
// host processes, so the status comes back through a file.
int runHostShell(const std::string& script, DWORD timeoutMs = 60000);

// A long-running host process (for example a python3 HTTP server), killed
// when the owner goes away.
class HostProcess {
public:
    HostProcess() = default;
    explicit HostProcess(const std::string& command);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool started() const { return pid_ != 0; }
    void stop();

private:
    TempFolder folder_;
    long pid_ = 0;
};

// Polls until the predicate holds or the time runs out.
bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = std::chrono::milliseconds(20));

// Top-level window of a class owned by the given process (0 = any process).
HWND findWindowOfProcess(const wchar_t* className, DWORD pid = 0);
