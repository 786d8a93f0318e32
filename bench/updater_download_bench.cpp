// Download throughput of HttpClient::downloadToFile (streamed to its file and
// hashed on the way) bare and through the updater's own window path (its
// download reporter telling a real window, served by an interface thread), all
// reading the same 200 MiB body from one loopback server, beside the same GET
// through WinHTTP alone for the platform's own pace and curl, and the peak
// memory of this process while it downloads.
#include <winsock2.h>

#include <windows.h>

#include <commctrl.h>
#include <psapi.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/owned.h"
#include "support/test_support.h"
#include "updater/http_client.h"
#include "updater/update_sequence.h"
#include "updater/updater_process.h"
#include "updater/updater_window.h"

namespace {
// 209,715,200 bytes. The served file is made exactly this long, and a run through the client, the
// window or WinHTTP counts as good only when the same number arrives.
constexpr uint64_t kBodyBytes = 200ull * 1024 * 1024;
constexpr int kRuns = 3;

// Binding with sin_port left at zero makes the system pick an unused port, which getsockname then
// reads back. The socket is closed before returning so that the server can bind the number itself.
uint16_t freeLoopbackPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    closesocket(s);
    return ntohs(address.sin_port);
}

// The peak fields are high-water marks for the whole life of the process and never fall, so a
// snapshot has to be taken straight after the phase it is meant to describe.
PROCESS_MEMORY_COUNTERS memory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

double mib(uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A file that cannot be queried counts as 0 bytes, which never equals kBodyBytes, so the caller's
// size check fails for a missing file too.
uint64_t fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void closeInternet(HINTERNET h) {
    WinHttpCloseHandle(h);
}
using Internet = Owned<HINTERNET, &closeInternet>;

// The platform alone: the same GET read through WinHTTP as the client reads it (up to what is
// available, at most 256 KiB a read) and thrown away. Seconds, or a negative number on failure.
double bareWinHttpSeconds(uint16_t port) {
    // The clock starts before the session is opened, so connecting and sending the request are
    // part of the figure.
    auto start = std::chrono::steady_clock::now();
    // Each handle is asked for only if the one before it was obtained, so testing the request
    // alone covers all three. As locals they are destroyed in reverse order, the request first.
    Internet session(WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0));
    Internet connection(session ? WinHttpConnect(session.get(), L"127.0.0.1", port, 0) : nullptr);
    Internet request(connection ? WinHttpOpenRequest(connection.get(), L"GET", L"/package.zip", nullptr, nullptr,
                                                     nullptr, WINHTTP_FLAG_REFRESH)
                                : nullptr);
    if (!request || !WinHttpSendRequest(request.get(), nullptr, 0, nullptr, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
        return -1;
    std::vector<char> block(256 * 1024);
    uint64_t total = 0;
    for (;;) {
        DWORD available = 0, read = 0;
        // A failed call and the end of the body leave the loop the same way; the comparison of
        // total after it tells them apart.
        if (!WinHttpQueryDataAvailable(request.get(), &available) || available == 0) break;
        // With 8,192 bytes available the read asks for 8,192; with 300,000 it asks for 262,144,
        // the size of the block, and the rest comes in a later pass.
        DWORD want = available < block.size() ? available : static_cast<DWORD>(block.size());
        if (!WinHttpReadData(request.get(), block.data(), want, &read) || read == 0) break;
        total += read;
    }
    return total == kBodyBytes ? secondsSince(start) : -1;
}

// One download as the update run makes it: on a worker, its reporter telling the window, while
// this thread serves the window as the interface thread does. Seconds, or negative on failure;
// windowUpdates counts what reached the window.
double windowPathSeconds(const std::wstring& url, const std::wstring& file, DWORD intervalMs, size_t& windowUpdates) {
    // The progress bar class has to be registered before a window can create a control of it.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    UpdaterWindow window;
    if (!window.create(GetModuleHandleW(nullptr), UpdaterMode::Ui)) {
        std::fprintf(stderr, "the updater window could not be made (no display?)\n");
        return -1;
    }
    std::atomic<size_t> updates{0};
    // Only progress events are counted; events of other kinds leave the figure alone.
    window.watcher = [&](const UpdaterEvent& event) {
        if (event.kind == UpdaterEvent::Kind::Progress) ++updates;
    };
    window.show();
    // Set before the worker starts and cleared only after it is joined, so the pointer is valid
    // for the whole download.
    updaterWindow = &window;
    std::atomic<bool> finished{false};
    // ok and size need no atomics: the worker writes them before it ends, and this thread reads
    // them only after join().
    bool ok = false;
    uint64_t size = 0;
    auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        HttpClient client;
        DownloadedFile downloaded;
        ok = client.downloadToFile(url, file, downloadReporter(intervalMs), downloaded);
        if (!ok) std::fprintf(stderr, "download failed: %ls\n", client.lastError().c_str());
        size = downloaded.size;
        finished = true;
    });
    MSG msg;
    while (!finished) {
        // No handles are waited for, only input. The worker does not wake this thread when it sets
        // finished, so the 50 ms limit is what gets the loop to look at the flag when no message
        // comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    // Messages that arrived after the loop's last pass are still in the queue; the pass after the
    // join delivers them, so they are part of both the count and the time.
    worker.join();
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // Read before the window is destroyed, so tearing it down is not timed.
    const double seconds = secondsSince(start);
    updaterWindow = nullptr;
    window.destroy();
    windowUpdates = updates;
    return ok && size == kBodyBytes ? seconds : -1;
}

// Needs at least one run, since the smallest element is dereferenced. The rate comes from the best
// run: 0.500 s for the 200 MiB body prints as 400.0 MiB/s.
void printRuns(const char* label, const std::vector<double>& runs) {
    double best = *std::min_element(runs.begin(), runs.end());
    std::printf("%-22s %.3f s  %7.1f MiB/s  (runs:", label, best, mib(kBodyBytes) / best);
    for (double s : runs) std::printf(" %.3f", s);
    std::printf(")\n");
}
}  // namespace

// The phases run one after another, so no two of them share the server's time. The bare client
// goes first because its memory figures must not include the updater window.
int main() {
    TempFolder folder;
    std::string served = unixPath(folder.path(L"served"));
    createFolders(folder.path(L"served"));
    // Random bytes do not compress. The shell command has finished before the server starts, so
    // the body is never served half written.
    if (runHostShell("head -c " + std::to_string(kBodyBytes) + " /dev/urandom > '" + served + "/package.zip'") != 0) {
        std::fprintf(stderr, "could not make the body\n");
        return 1;
    }
    // A few bytes for the readiness probe, which would otherwise have to fetch the whole body.
    folder.write(L"served\\ready.txt", "ready");

    uint16_t port = freeLoopbackPort();
    // The server logs its requests to stderr, which is discarded to keep them out of the results.
    HostProcess server("python3 -m http.server " + std::to_string(port) + " --bind 127.0.0.1 --directory '" + served +
                       "' 2>/dev/null");
    std::wstring base = L"http://127.0.0.1:" + std::to_wstring(port);
    // The repeating is left to this loop, every 100 ms for up to 20 s, so the probe's own retries
    // are set to 1.
    bool ready = waitUntil(
        [&] {
            HttpClient probe;
            probe.setRetries(1);
            std::string body;
            return probe.fetch(base + L"/ready.txt", body);
        },
        std::chrono::seconds(20), std::chrono::milliseconds(100));
    if (!server.started() || !ready) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }

    // Taken after the probes, so the first use of HttpClient in this process falls before the
    // baseline.
    PROCESS_MEMORY_COUNTERS before = memory();
    std::vector<double> clientSeconds;
    uint64_t reads = 0;
    for (int run = 0; run < kRuns; ++run) {
        HttpClient client;
        DownloadedFile downloaded;
        auto start = std::chrono::steady_clock::now();
        bool ok = client.downloadToFile(
            base + L"/package.zip", folder.path(L"update.zip"),
            [&](uint64_t, uint64_t) {
                // Runs on over all the downloads; it is divided by kRuns only when printed.
                ++reads;
                return true;
            },
            downloaded);
        clientSeconds.push_back(secondsSince(start));
        // The size is copied out because the next line resets the struct. The reset comes before
        // the file is looked at by its path and before the next run writes to the same one.
        const uint64_t size = downloaded.size;
        downloaded = {};
        if (!ok || size != kBodyBytes || fileSize(folder.path(L"update.zip")) != kBodyBytes) {
            std::fprintf(stderr, "download failed: %ls\n", client.lastError().c_str());
            return 1;
        }
    }
    // Has to come before the window runs, which could raise the peaks further.
    PROCESS_MEMORY_COUNTERS after = memory();

    // The updater's window path: the product's reporter, and one that tells the window of every read.
    struct WindowPath {
        const char* label;
        DWORD intervalMs;
        std::vector<double> seconds;
        size_t updates = 0;
    };
    // The two cases differ only in the reporter's interval, 250 ms against 0. Each run overwrites
    // updates, so the printed count is that of the last run.
    WindowPath paths[] = {{"window, a few a second:", 250, {}, 0}, {"window, every read:", 0, {}, 0}};
    for (auto& path : paths) {
        for (int run = 0; run < kRuns; ++run) {
            double seconds =
                windowPathSeconds(base + L"/package.zip", folder.path(L"window.zip"), path.intervalMs, path.updates);
            if (seconds < 0) {
                std::fprintf(stderr, "the window path's download failed\n");
                return 1;
            }
            path.seconds.push_back(seconds);
        }
    }

    std::vector<double> bareSeconds;
    // Neither this nor curl below writes the body to a disk file or hashes it, so the ratios
    // against them include the client's cost for both.
    for (int run = 0; run < kRuns; ++run) bareSeconds.push_back(bareWinHttpSeconds(port));

    std::vector<double> curlSeconds;
    std::string timeFile = unixPath(folder.path(L"curl-time.txt"));
    for (int run = 0; run < kRuns; ++run) {
        std::string url = "http://127.0.0.1:" + std::to_string(port) + "/package.zip";
        // curl measures time_total itself, so starting the shell and the process is left out. The
        // number comes back through a file.
        if (runHostShell("curl -s -o /dev/null -w '%{time_total}' " + url + " > '" + timeFile + "'") != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curlSeconds.push_back(std::atof(folder.read(L"curl-time.txt").c_str()));
    }

    auto best = [](const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); };
    const double client = best(clientSeconds);
    const double bare = best(bareSeconds);
    const double curl = best(curlSeconds);
    std::printf("body: %.0f MiB from 127.0.0.1 (python http.server), best of %d runs each\n", mib(kBodyBytes), kRuns);
    printRuns("downloadToFile (bare):", clientSeconds);
    for (const auto& path : paths) printRuns(path.label, path.seconds);
    printRuns("WinHTTP alone:", bareSeconds);
    printRuns("curl:", curlSeconds);
    for (const auto& path : paths)
        std::printf("ratio %-23s %.2f of the bare path, %zu window updates per download\n", path.label,
                    best(path.seconds) / client, path.updates);
    std::printf("ratio downloadToFile / curl time: %.2f (WinHTTP alone / curl: %.2f)\n", client / curl, bare / curl);
    // For example, 2,400 calls over three runs give 800 per download, and 3 x 209,715,200 / 2,400
    // / 1,024 = 256.0 KiB each.
    std::printf("reads per download: %.0f (%.1f KiB each on average)\n", static_cast<double>(reads) / kRuns,
                static_cast<double>(kBodyBytes) * kRuns / static_cast<double>(reads) / 1024.0);
    // Compares current use at the start with the later peak: 12.0 MiB and a peak of 20.5 MiB print
    // as +8.5 MiB.
    std::printf("working set: %.1f MiB at the start, peak %.1f MiB over the bare downloads (%+.1f MiB)\n",
                mib(before.WorkingSetSize), mib(after.PeakWorkingSetSize),
                mib(after.PeakWorkingSetSize) - mib(before.WorkingSetSize));
    std::printf("private bytes: %.1f MiB at the start, peak %.1f MiB over the bare downloads (%+.1f MiB)\n",
                mib(before.PagefileUsage), mib(after.PeakPagefileUsage),
                mib(after.PeakPagefileUsage) - mib(before.PagefileUsage));
    return 0;
}
