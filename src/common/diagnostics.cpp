#include "common/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "common/owned.h"
#include "common/text.h"

namespace {

struct DiagnosticsLog {
    std::mutex lock;  // guards everything below
    std::wstring path;
    std::string program;
    uint64_t capBytes = kDiagnosticsCapBytes;
    std::wstring lastNote;  // what failed last, with its code
};

// Never destroyed: a detached worker may note a failure while the process ends.
DiagnosticsLog& diagnosticsLog() {
    static auto* log = new DiagnosticsLog;
    return *log;
}

// The other program may hold the file for the moment of one line.
OwnedFile openLog(const std::wstring& path) {
    constexpr int kAttempts = 20;
    constexpr DWORD kPauseMs = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        OwnedFile file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file || GetLastError() != ERROR_SHARING_VIOLATION) return file;
        Sleep(kPauseMs);
    }
    return {};
}

bool writeAt(HANDLE file, int64_t offset, const std::string& bytes) {
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    DWORD written = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Keeps the whole lines among the last `keep` bytes, at the start of the file; the new size.
int64_t keepNewest(HANDLE file, int64_t size, int64_t keep) {
    std::string tail(static_cast<size_t>(keep), '\0');
    LARGE_INTEGER at{};
    at.QuadPart = size - keep;
    DWORD got = 0;
    if (keep > 0 && (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
                     !ReadFile(file, tail.data(), static_cast<DWORD>(keep), &got, nullptr)))
        got = 0;
    tail.resize(got);
    const size_t firstWhole = tail.find('\n');
    tail.erase(0, firstWhole == std::string::npos ? tail.size() : firstWhole + 1);
    if (!writeAt(file, 0, tail)) tail.clear();
    at.QuadPart = static_cast<int64_t>(tail.size());
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    return static_cast<int64_t>(tail.size());
}

std::string timeText() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char text[32] = {};
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

void writeLine(std::wstring_view what, const std::string& code) {
    const DWORD callersError = GetLastError();
    DiagnosticsLog& log = diagnosticsLog();
    std::lock_guard guard(log.lock);
    std::wstring note = std::wstring(what) + L"\n" + toUtf16(code);
    // A call that fails again at once (each frame, each retry) is noted once.
    if (!log.path.empty() && note != log.lastNote) {
        log.lastNote = std::move(note);
        const std::string head = timeText() + " " + log.program + " ";
        const std::string tail = ": " + code + "\r\n";
        // A line never fills more than half the log: a very long path is cut (three bytes at
        // most for each UTF-16 unit).
        const size_t most = static_cast<size_t>(log.capBytes / 2);
        const size_t room = most > head.size() + tail.size() ? (most - head.size() - tail.size()) / 3 : 0;
        const std::string line = head + toUtf8(what.substr(0, room)) + tail;
        if (OwnedFile file = openLog(log.path)) {
            LARGE_INTEGER size{};
            if (GetFileSizeEx(file.get(), &size)) {
                int64_t end = size.QuadPart;
                const auto cap = static_cast<int64_t>(log.capBytes);
                if (end + static_cast<int64_t>(line.size()) > cap) {
                    const int64_t keep = cap / 2 - static_cast<int64_t>(line.size());
                    end = keepNewest(file.get(), end, keep < 0 ? 0 : keep);
                }
                writeAt(file.get(), end, line);
            }
        }
    }
    // Noting a failure never changes what the failed call reported.
    SetLastError(callersError);
}

}  // namespace

void setDiagnosticsLog(std::wstring path, std::string program, uint64_t capBytes) {
    DiagnosticsLog& log = diagnosticsLog();
    std::lock_guard guard(log.lock);
    log.path = std::move(path);
    log.program = std::move(program);
    log.capBytes = capBytes;
    log.lastNote.clear();
}

void noteFailure(std::wstring_view what, DWORD error) {
    writeLine(what, "error " + std::to_string(error));
}

void noteLastError(std::wstring_view what) {
    noteFailure(what, GetLastError());
}

void noteException(std::wstring_view what) {
    writeLine(what, "an exception");
}

void noteHresult(std::wstring_view what, HRESULT result) {
    char text[24] = {};
    std::snprintf(text, sizeof text, "hr 0x%08lX", static_cast<unsigned long>(result));
    writeLine(what, text);
}

std::wstring betweenPaths(std::wstring_view verb, std::wstring_view from, std::wstring_view to) {
    std::wstring text;
    text.reserve(verb.size() + from.size() + to.size() + 5);
    text.append(verb).append(L" ").append(from).append(L" to ").append(to);
    return text;
}
