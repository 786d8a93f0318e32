/*
 * Runs the reader client as a child process and parses the tab-separated lines it writes to a file
 * in a temporary folder. A one-off question waits for the client to end before reading; a listener
 * rereads the growing file on each poll. Both pump this thread's messages meanwhile.
 */
#include "support/reader_client.h"

#include "support/window_driver.h"

namespace {

std::wstring hexWindow(HWND window) {
    wchar_t text[32] = {};
    // Bare hexadecimal digits, without a 0x prefix.
    swprintf(text, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

std::vector<ReaderLine> readLines(const std::wstring& path) {
    std::vector<ReaderLine> lines;
    const std::wstring text = widen(readFileBytes(path));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) break;  // a line still being written
        ReaderLine fields;
        size_t field = start;
        for (;;) {
            const size_t tab = text.find(L'\t', field);
            // A tab past the line's end belongs to a later line, so the last field stops at the
            // newline: "4\tOK\n" gives "4" and "OK", and an empty line gives one empty field.
            if (tab == std::wstring::npos || tab > end) {
                fields.push_back(text.substr(field, end - field));
                break;
            }
            fields.push_back(text.substr(field, tab - field));
            field = tab + 1;
        }
        lines.push_back(std::move(fields));
        start = end + 1;
    }
    return lines;
}

std::wstring clientPath() {
    return L"\"" + buildPath("tests/ui/msaa_client.exe") + L"\"";
}

}  // namespace

std::vector<ReaderLine> askReader(const std::wstring& command, HWND window, const std::vector<std::wstring>& args,
                                  DWORD timeoutMs) {
    TempFolder folder;
    const std::wstring out = folder.path(L"answer.txt");
    std::wstring line = clientPath() + L" " + command + L" " + hexWindow(window);
    // Arguments are joined unquoted, so one containing spaces must arrive already quoted.
    for (const std::wstring& arg : args) line += L" " + arg;
    line += L" \"" + out + L"\"";
    ChildProcess client(line);
    if (!client.started()) return {};
    // The window may be this thread's: its answers need this thread's messages.
    if (!pumpUntil([&] { return !client.running(); }, timeoutMs)) return {};
    if (client.wait(0) != 0) return {};
    return readLines(out);
}

ReaderListener::ReaderListener(HWND window, int events)
    : out_(folder_.path(L"events.txt")),
      process_(clientPath() + L" focus " + hexWindow(window) + L" " + std::to_wstring(events) + L" \"" + out_ + L"\"") {
}

ReaderListener::ReaderListener(const std::wstring& command, HWND window)
    : out_(folder_.path(L"events.txt")),
      process_(clientPath() + L" " + command + L" " + hexWindow(window) + L" \"" + out_ + L"\"") {}

std::vector<ReaderLine> ReaderListener::lines() const {
    return readLines(out_);
}

bool ReaderListener::ready(DWORD timeoutMs) {
    // The client's first line is its sign of readiness, whatever it says.
    return process_.started() && pumpUntil([&] { return !lines().empty(); }, timeoutMs);
}

std::vector<ReaderLine> ReaderListener::heard() const {
    std::vector<ReaderLine> all = lines();
    // Drops that readiness line, leaving only what came after it.
    if (!all.empty()) all.erase(all.begin());
    return all;
}

bool ReaderListener::waitFor(size_t count, DWORD timeoutMs) {
    // At least, not exactly: several lines may arrive between two polls.
    return pumpUntil([&] { return heard().size() >= count; }, timeoutMs);
}
