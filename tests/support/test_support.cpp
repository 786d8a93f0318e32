/*
 * Gives tests temporary folders, file access, text conversion and processes, both on Windows and,
 * under Wine, on the Linux host. ChildProcess holds a Windows process by its handles and ends it
 * when destroyed. Host programs are driven through files instead: a script is written into a
 * TempFolder, started with /bin/sh, and answers by creating a status or pid file that waitUntil
 * polls for. That folder has to stay in place until the answer has been read.
 */
#include "support/test_support.h"

#include <shlwapi.h>

#include <atomic>
#include <thread>

#include "common/owned.h"

namespace {
// Tells apart folders made by one process within the same clock tick; the process id in the name
// does so between processes.
std::atomic<unsigned> folderCounter{0};
}

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring base = temp;
    // GetTempPathW ends its result with a backslash. It is dropped here because the name below and
    // path() each add their own.
    if (!base.empty() && base.back() == L'\\') base.pop_back();
    // Only a name already taken is worth another try, as the next round draws a new counter value.
    // Any other error ends the loop, which would otherwise spin for ever when the temp folder
    // cannot be written to.
    for (;;) {
        root_ = base + L"\\tavlo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(folderCounter++);
        if (CreateDirectoryW(root_.c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
}

TempFolder::~TempFolder() {
    removeTreeForTest(root_);
}

std::wstring TempFolder::path(const std::wstring& relative) const {
    return root_ + L"\\" + relative;
}

std::wstring TempFolder::write(const std::wstring& relative, const std::string& bytes) const {
    std::wstring full = path(relative);
    // path() has put a backslash after the root, so one is always found. Folders in relative must
    // be separated by backslashes too: for "a/b.txt" the parent is the root alone, and "a" is not
    // created.
    std::wstring parent = full.substr(0, full.find_last_of(L'\\'));
    createFolders(parent);
    writeFileBytes(full, bytes);
    return full;
}

std::string TempFolder::read(const std::wstring& relative) const {
    return readFileBytes(path(relative));
}

bool TempFolder::exists(const std::wstring& relative) const {
    return fileExists(path(relative));
}

std::string readFileBytes(const std::wstring& path) {
    // The wide sharing lets a file be read while another process still has it open for writing or
    // is renaming it. A file that cannot be opened gives the same empty result as an empty one.
    OwnedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    return bytes;
}

// Replaces a file that is already there; its folder must exist. For empty bytes CREATE_ALWAYS has
// already left a file of length zero, so nothing needs writing.
bool writeFileBytes(const std::wstring& path, const std::string& bytes) {
    OwnedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return bytes.empty() || (WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                             written == bytes.size());
}

// True for folders as well as files, which createFolders relies on.
bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool createFolders(const std::wstring& path) {
    if (path.empty() || fileExists(path)) return true;
    size_t slash = path.find_last_of(L"\\/");
    // Parents come first, since CreateDirectoryW makes one level only. A slash at index 2 or below
    // belongs to the drive: "C:\a\b" has its last slash at 4 and recurses into "C:\a", whose slash
    // at 2 stops the descent.
    if (slash != std::wstring::npos && slash > 2) createFolders(path.substr(0, slash));
    // The folder may have been made by someone else since the check above, which is as good as
    // making it here.
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

void removeTreeForTest(const std::wstring& path) {
    // An empty path would turn the pattern below into "\*", the root of the current drive.
    if (path.empty()) return;
    WIN32_FIND_DATAW data;
    OwnedFind find(FindFirstFileW((path + L"\\*").c_str(), &data));
    if (find) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTreeForTest(child);
            } else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find.get(), &data));
    }
    // An open search keeps the folder in use, so it is closed before the folder, by now emptied,
    // is removed.
    find.reset();
    RemoveDirectoryW(path.c_str());
}

std::vector<std::wstring> keptConfigCopies(const TempFolder& folder, const std::wstring& kind) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    // For the kind "broken" the pattern is "config.json.broken-*". The names come back without
    // their folder and in the order the file system lists them.
    OwnedFind search(FindFirstFileW(folder.path(L"config.json." + kind + L"-*").c_str(), &found));
    if (!search) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(search.get(), &found));
    return names;
}

namespace {

// The host path of a Windows path under Wine, or "" elsewhere.
std::string hostPathOf(const std::wstring& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // The export exists only in Wine's kernel32, so on Windows itself the result is empty and
    // makeSymbolicLink takes the native call.
    if (!unixName) return {};
    char* name = unixName(path.c_str());
    if (!name) return {};
    std::string result = name;
    // Wine allocates the name on the process heap and leaves freeing it to the caller, hence the
    // copy first.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

}  // namespace

bool makeSymbolicLink(const std::wstring& link, const std::wstring& target) {
    const std::string hostLink = hostPathOf(link);
    const std::string hostTarget = hostPathOf(target);
    if (hostLink.empty() || hostTarget.empty())
        return CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    // Wine gives a host program no handle to wait on: the link is there once it can be seen.
    ChildProcess ln(L"/bin/ln -s " + widen(quoted(hostTarget)) + L" " + widen(quoted(hostLink)));
    // Before ln has run, finalPathOf may be empty for both paths and so compare equal; the link
    // itself must be there too.
    return waitUntil([&] { return finalPathOf(link) == finalPathOf(target) && fileExists(link); },
                     std::chrono::seconds(10));
}

std::wstring finalPathOf(const std::wstring& path) {
    // Asking for a name needs no access rights, hence 0. Folders can be opened only with
    // FILE_FLAG_BACKUP_SEMANTICS.
    OwnedFile file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return {};
    wchar_t final[MAX_PATH * 2] = {};
    const DWORD length = GetFinalPathNameByHandleW(file.get(), final, MAX_PATH * 2, 0);
    // When the buffer is too small the call returns the size it needs, which the upper bound turns
    // into an empty result. The path carries the "\\?\" prefix, so compare it with other results
    // of this function.
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(final, length) : std::wstring();
}

std::wstring environmentValue(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    // The first call counts the terminator and the second does not: for "abc" they return 4 and 3,
    // so the resize drops the extra character.
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::wstring widen(const std::string& utf8) {
    // The conversion call fails on a length of zero, so empty text is answered here.
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
    return text;
}

// Nothing inside the text is escaped, so it must not hold a double quote itself.
std::string quoted(const std::string& text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::string jsonPath(const std::wstring& path) {
    std::string escaped;
    // Going byte by byte is sound, because no byte of a multi-byte UTF-8 character equals a
    // backslash.
    for (char c : narrow(path)) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
}

std::wstring hostPath(const std::string& unixPath) {
    // "/home/x" becomes "Z:\home\x"; the path has to start with a slash.
    std::wstring path = L"Z:" + widen(unixPath);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::wstring buildPath(const std::string& relative) {
    return hostPath(std::string(TAVLO_BUILD_DIR) + "/" + relative);
}

std::wstring sourcePath(const std::string& relative) {
    return hostPath(std::string(TAVLO_SOURCE_DIR) + "/" + relative);
}

int runAndWait(const std::wstring& commandLine, DWORD timeoutMs, const std::wstring& workingFolder) {
    ChildProcess child(commandLine, workingFolder);
    // -1 stands for a failed start as well as a time-out. After a time-out the destructor of child
    // ends the process.
    if (!child.started()) return -1;
    return child.wait(timeoutMs);
}

ChildProcess::ChildProcess(const std::wstring& commandLine, const std::wstring& workingFolder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring cmd = commandLine;
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info_)) {
        startError_ = GetLastError();
        info_ = {};
    }
}

ChildProcess::~ChildProcess() {
    terminate();
}

// The source is left with null handles, so its destructor neither ends the process nor closes
// anything.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : info_(std::exchange(other.info_, {})), startError_(other.startError_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    // Without this check a self-assignment would end the very process it should keep.
    if (this != &other) {
        terminate();
        info_ = std::exchange(other.info_, {});
        startError_ = other.startError_;
    }
    return *this;
}

int ChildProcess::wait(DWORD timeoutMs) {
    if (!info_.hProcess) return -1;
    // The handles stay open after the wait, so wait() can be called again and pid() remains valid.
    if (WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<int>(code);
}

bool ChildProcess::running() const {
    // Asks the handle instead of the exit code, as a process may end with 259, the value of
    // STILL_ACTIVE.
    return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

void ChildProcess::terminate() {
    if (!info_.hProcess) return;
    if (running()) {
        TerminateProcess(info_.hProcess, 1);
        // TerminateProcess returns before the process is gone; waiting lets its open files be
        // released first.
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hProcess);
    if (info_.hThread) CloseHandle(info_.hThread);
    info_ = {};
}

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The predicate is tried before the clock is read, so it runs at least once even with a
        // zero timeout, and once more after the last sleep.
        if (predicate()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(interval);
    }
}

std::string unixPath(const std::wstring& windowsPath) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    static auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return {};
    char* name = toUnix(windowsPath.c_str());
    if (!name) return {};
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

namespace {
// Single quotes keep the shell from expanding anything. A quote inside closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Starts /bin/sh on a script file; the host process cannot be waited for.
bool startHostScript(const TempFolder& folder, const std::string& script) {
    std::wstring file = folder.write(L"script.sh", script);
    std::wstring cmd = L"/bin/sh \"" + widen(unixPath(file)) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    if (info.hProcess) CloseHandle(info.hProcess);
    if (info.hThread) CloseHandle(info.hThread);
    return true;
}
}  // namespace

int runHostShell(const std::string& script, DWORD timeoutMs) {
    TempFolder folder;
    std::string status = unixPath(folder.path(L"status"));
    // The parentheses run the script in a subshell, so an "exit" in it still lets the status be
    // written. Writing to a .tmp name and renaming it means that the poll below cannot read a
    // half-written file.
    std::string body = "(\n" + script + "\n) </dev/null\necho $? > " + shellQuote(status + ".tmp") + " && mv " +
                       shellQuote(status + ".tmp") + " " + shellQuote(status) + "\n";
    if (!startHostScript(folder, body)) return -1;
    std::string text;
    if (!waitUntil([&] { return fileExists(folder.path(L"status")); }, std::chrono::milliseconds(timeoutMs),
                   std::chrono::milliseconds(10)))
        return -1;
    text = folder.read(L"status");
    return std::atoi(text.c_str());
}

HostProcess::HostProcess(const std::string& command) {
    std::string pidFile = unixPath(folder_.path(L"pid"));
    // $$ is the shell's own id, and exec puts the command in its place under the same id, so the
    // id read back is that of the command.
    std::string body = "echo $$ > " + shellQuote(pidFile + ".tmp") + " && mv " + shellQuote(pidFile + ".tmp") + " " +
                       shellQuote(pidFile) + "\nexec " + command + " </dev/null\n";
    if (!startHostScript(folder_, body)) return;
    if (waitUntil([&] { return fileExists(folder_.path(L"pid")); }, std::chrono::seconds(10)))
        pid_ = std::atol(folder_.read(L"pid").c_str());
}

HostProcess::~HostProcess() {
    stop();
}

void HostProcess::stop() {
    // An id of 0 would make kill signal a whole process group. Clearing pid_ at the end also keeps
    // a second call from hitting a reused id.
    if (pid_ == 0) return;
    // Asks the process to end, checks up to 50 times at 0.1 s, about 5 s in all, and then forces
    // it. The closing "true" hides the failure of kill when the process has already gone.
    runHostShell("kill " + std::to_string(pid_) + " 2>/dev/null; i=0; while kill -0 " + std::to_string(pid_) +
                 " 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done; kill -9 " + std::to_string(pid_) +
                 " 2>/dev/null; true");
    pid_ = 0;
}

namespace {
struct FindArgs {
    const wchar_t* className;
    DWORD pid;
    HWND found;
};

// Returning TRUE goes on to the next window and FALSE stops at the first match. Class names are
// compared with case.
BOOL CALLBACK findWindowProc(HWND hwnd, LPARAM lp) {
    auto* args = reinterpret_cast<FindArgs*>(lp);
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    if (wcscmp(name, args->className) != 0) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (args->pid != 0 && pid != args->pid) return TRUE;
    args->found = hwnd;
    return FALSE;
}
}  // namespace

HWND findWindowOfProcess(const wchar_t* className, DWORD pid) {
    FindArgs args{className, pid, nullptr};
    // The return value is also FALSE when the callback stops early, so only args.found tells the
    // outcome.
    EnumWindows(findWindowProc, reinterpret_cast<LPARAM>(&args));
    return args.found;
}
