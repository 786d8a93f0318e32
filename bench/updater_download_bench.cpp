// Download throughput of HttpClient::downloadToFile against curl, both reading
// the same 50 MB body from one loopback server, and the peak memory of this
// process (the updater's client code) while it downloads.
#include <winsock2.h>

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "updater/http_client.h"

namespace {
constexpr uint64_t kBodyBytes = 50ull * 1024 * 1024;
constexpr int kRuns = 3;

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

PROCESS_MEMORY_COUNTERS memory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

double mib(uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}
}  // namespace

int main() {
    TempFolder folder;
    std::string served = unixPath(folder.path(L"served"));
    createFolders(folder.path(L"served"));
    if (runHostShell("head -c " + std::to_string(kBodyBytes) + " /dev/urandom > '" + served + "/package.zip'") != 0) {
        std::fprintf(stderr, "could not make the 50 MB body\n");
        return 1;
    }
    folder.write(L"served\\ready.txt", "ready");

    uint16_t port = freeLoopbackPort();
    HostProcess server("python3 -m http.server " + std::to_string(port) + " --bind 127.0.0.1 --directory '" + served +
                       "' 2>/dev/null");
    std::wstring base = L"http://127.0.0.1:" + std::to_wstring(port);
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

    PROCESS_MEMORY_COUNTERS before = memory();
    std::vector<double> clientSeconds;
    uint64_t reads = 0;
    for (int run = 0; run < kRuns; ++run) {
        HttpClient client;
        auto start = std::chrono::steady_clock::now();
        bool ok = client.downloadToFile(base + L"/package.zip", folder.path(L"update.zip"), [&](uint64_t, uint64_t) {
            ++reads;
            return true;
        });
        clientSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok || readFileBytes(folder.path(L"update.zip")).size() != kBodyBytes) {
            std::fprintf(stderr, "download failed: %ls\n", client.lastError.c_str());
            return 1;
        }
    }
    PROCESS_MEMORY_COUNTERS after = memory();

    std::vector<double> curlSeconds;
    std::string timeFile = unixPath(folder.path(L"curl-time.txt"));
    for (int run = 0; run < kRuns; ++run) {
        std::string url = "http://127.0.0.1:" + std::to_string(port) + "/package.zip";
        if (runHostShell("curl -s -o /dev/null -w '%{time_total}' " + url + " > '" + timeFile + "'") != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curlSeconds.push_back(std::atof(folder.read(L"curl-time.txt").c_str()));
    }

    double client = *std::min_element(clientSeconds.begin(), clientSeconds.end());
    double curl = *std::min_element(curlSeconds.begin(), curlSeconds.end());
    std::printf("body: %.0f MiB from 127.0.0.1 (python http.server), best of %d runs each\n", mib(kBodyBytes), kRuns);
    std::printf("downloadToFile: %.3f s  %.1f MiB/s  (runs:", client, mib(kBodyBytes) / client);
    for (double s : clientSeconds) std::printf(" %.3f", s);
    std::printf(")\ncurl:           %.3f s  %.1f MiB/s  (runs:", curl, mib(kBodyBytes) / curl);
    for (double s : curlSeconds) std::printf(" %.3f", s);
    std::printf(")\nratio downloadToFile / curl time: %.2f\n", client / curl);
    std::printf("reads per download: %.0f (%.1f KiB each on average)\n", static_cast<double>(reads) / kRuns,
                static_cast<double>(kBodyBytes) * kRuns / static_cast<double>(reads) / 1024.0);
    std::printf("peak working set: %.1f MiB before, %.1f MiB after the downloads\n", mib(before.PeakWorkingSetSize),
                mib(after.PeakWorkingSetSize));
    std::printf("peak pagefile (private) usage: %.1f MiB before, %.1f MiB after the downloads\n",
                mib(before.PeakPagefileUsage), mib(after.PeakPagefileUsage));
    return 0;
}
