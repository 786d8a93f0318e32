// A stand-in program for launch tests: after a short pause it writes, next to
// itself as "<own path>.marker", its current folder and its command line (one
// per line, UTF-8), so a test can see how it was started; each start also adds its
// command line to "<own path>.runs".
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring ownPath() {
    std::vector<wchar_t> buffer(32768);
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), n);
}

std::wstring currentFolder() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::vector<wchar_t> buffer(n + 1);
    n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    return std::wstring(buffer.data(), n);
}

}  // namespace

int main() {
    // Long enough that a caller waiting for the program would be noticed.
    Sleep(300);
    const std::string content = utf8(currentFolder()) + "\r\n" + utf8(GetCommandLineW()) + "\r\n";
    const std::wstring marker = ownPath() + L".marker";
    const std::wstring partial = marker + L".partial";
    HANDLE file =
        CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    // Renamed into place so a reader never sees half a marker.
    if (!ok || !MoveFileExW(partial.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING)) return 1;
    // One line per start in "<own path>.runs", for tests that count starts.
    HANDLE runs = CreateFileW((ownPath() + L".runs").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (runs == INVALID_HANDLE_VALUE) return 1;
    const std::string line = utf8(GetCommandLineW()) + "\r\n";
    WriteFile(runs, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(runs);
    return 0;
}
