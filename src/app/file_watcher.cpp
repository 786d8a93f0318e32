/*
 * A thread keeps one asynchronous directory request open on the folder and turns each completed
 * request that may concern the wanted file into a posted window message. start() opens the folder,
 * makes the events, collects the names to look for and hands plain copies of the handles to the
 * thread; it returns once the first request has been made. The FileWatcher keeps ownership of the
 * folder handle and of the stop and change events, so stop() has to join the thread before it
 * closes them. The message carries no detail of what changed.
 */
#include "app/file_watcher.h"

#include <vector>

#include "common/diagnostics.h"
#include "common/text.h"

namespace {

// Handle values without ownership: folder, stopEvent and changeEvent must stay open until the
// thread has ended. armedEvent belongs to start() and closes when that returns, so the thread must
// not touch it after setting it.
struct WatchedFolder {
    HANDLE folder;
    HANDLE stopEvent;
    HANDLE changeEvent;
    HANDLE armedEvent;  // set once the first request is with the system, then forgotten
    HWND window;
    UINT message;
    std::vector<std::wstring> names;  // the file's long name and, when it has one, its short name
};

// Walks records of varying length: NextEntryOffset counts from the current record and 0 marks the
// last one. FileNameLength is in bytes and the name has no terminator, so 22 bytes make a view of
// 11 characters, the length of config.json.
bool mentionsFile(const BYTE* buffer, DWORD bytes, const std::vector<std::wstring>& names) {
    DWORD offset = 0;
    while (offset + sizeof(FILE_NOTIFY_INFORMATION) <= bytes) {
        const auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + offset);
        const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
        for (const std::wstring& wanted : names) {
            if (equalsAsciiNoCase(name, wanted)) return true;
        }
        if (entry->NextEntryOffset == 0) break;
        offset += entry->NextEntryOffset;
    }
    return false;
}

void watch(WatchedFolder watched) {
    // DWORD-aligned, as the call requires; at most 64 KiB so that network folders accept it too.
    std::vector<DWORD> buffer(size_t{16} * 1024 / sizeof(DWORD));
    const DWORD bufferBytes = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
    constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = watched.changeEvent;
        ResetEvent(watched.changeEvent);
        const bool asked = ReadDirectoryChangesW(watched.folder, buffer.data(), bufferBytes, FALSE, kFilter, nullptr,
                                                 &overlapped, nullptr);
        // Set even when the request was refused, because start() waits for this event without a
        // time limit.
        if (watched.armedEvent) {
            SetEvent(watched.armedEvent);
            watched.armedEvent = nullptr;
        }
        if (!asked) {
            noteLastError(L"ask for the changes of a folder");
            return;
        }
        // The stop event comes first: when both are set the wait reports the lower index, so a
        // steady flow of changes cannot hold up stop().
        const HANDLE events[] = {watched.stopEvent, watched.changeEvent};
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        DWORD bytes = 0;
        if (woken != WAIT_OBJECT_0 + 1) {
            // The buffer must outlive the request: wait for the cancelled call to finish.
            CancelIoEx(watched.folder, &overlapped);
            GetOverlappedResult(watched.folder, &overlapped, &bytes, TRUE);
            return;
        }
        if (!GetOverlappedResult(watched.folder, &overlapped, &bytes, FALSE)) {
            // This error means the changes could not be listed, so it is handled like an overflow:
            // zero bytes, one message, and the loop goes on. Other errors end the thread.
            if (GetLastError() != ERROR_NOTIFY_ENUM_DIR) {
                noteLastError(L"read the changes of a folder");
                return;
            }
            bytes = 0;
        }
        // No bytes: more changes than the buffer holds, so any of them may be the file's.
        if (bytes == 0 || mentionsFile(reinterpret_cast<const BYTE*>(buffer.data()), bytes, watched.names))
            PostMessageW(watched.window, watched.message, 0, 0);
    }
}

}  // namespace

FileWatcher::~FileWatcher() {
    stop();
}

bool FileWatcher::start(const std::wstring& folder, const std::wstring& fileName, HWND window, UINT message) {
    stop();
    // The backup flag is what lets CreateFileW open a directory; the overlapped flag lets the
    // thread wait for a change and for the stop event together.
    folder_.reset(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!folder_) {
        noteLastError(L"watch " + folder);
        stop();
        return false;
    }
    stopEvent_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    changeEvent_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OwnedHandle armed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopEvent_ || !changeEvent_ || !armed) {
        noteLastError(L"make the events of a folder watch");
        stop();
        return false;
    }
    WatchedFolder watched{folder_.get(), stopEvent_.get(), changeEvent_.get(), armed.get(),
                          window,        message,          {fileName}};
    // Changes may be reported under the short name.
    std::wstring full = folder;
    if (!full.empty() && full.back() != L'\\') full += L'\\';
    full += fileName;
    std::wstring shortPath(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(full.c_str(), shortPath.data(), MAX_PATH);
    // 0 means failure, as for a file that does not exist, and MAX_PATH or more a buffer too small;
    // then only the long name is looked for.
    if (length > 0 && length < MAX_PATH) {
        shortPath.resize(length);
        const std::wstring shortName = shortPath.substr(shortPath.find_last_of(L'\\') + 1);
        if (!equalsAsciiNoCase(shortName, fileName)) watched.names.push_back(shortName);
    }
    if (!thread_.start([watched = std::move(watched)]() mutable { watch(std::move(watched)); })) {
        stop();
        return false;
    }
    // From here on no change goes unreported.
    WaitForSingleObject(armed.get(), INFINITE);
    return true;
}

// Also cleans up after a start() that failed half-way, when there is no thread to join. A message
// posted before the join may still be waiting in the window's queue.
void FileWatcher::stop() {
    if (thread_.joinable()) {
        SetEvent(stopEvent_.get());
        thread_.join();
    }
    folder_.reset();
    stopEvent_.reset();
    changeEvent_.reset();
}
