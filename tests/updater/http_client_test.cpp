// HttpClient against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <windows.h>

#include <psapi.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "support/test_support.h"
#include "updater/file_hash.h"
#include "updater/http_client.h"
#include "updater/loopback_server.h"

namespace {
using namespace std::chrono_literals;

// Passing false for contentLength sends the body without announcing its size, so the client learns
// the end from the connection alone and has no total to report.
LoopbackResponse respond(int status, std::string body, bool contentLength = true) {
    LoopbackResponse r;
    r.status = status;
    r.body = std::move(body);
    r.sendContentLength = contentLength;
    return r;
}

// No pause between attempts: the pauses have tests of their own.
HttpClient quickClient(int32_t retries = 1) {
    // setRetries counts attempts in total, not extra ones: with 2, a failing address sees two
    // requests.
    HttpClient client;
    client.setTimeout(5000);
    client.setRetries(retries);
    client.setPauses(0, 0);
    return client;
}

std::string bigBody(size_t size) {
    std::string body(size, '\0');
    // The repeating alphabet makes lost or doubled blocks visible. 4096 is not a multiple of 26
    // but leaves 14, so a body that lost its first 4096 bytes would begin with 'o' instead of 'a'.
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
    return body;
}

TEST(HttpParseUrl, SchemePortAndPath) {
    struct Case {
        const wchar_t* url;
        const wchar_t* host;
        uint16_t port;
        const wchar_t* path;
        bool secure;
    };
    // Without a port the scheme decides, 443 or 80; a port in the address wins. The scheme is
    // matched without regard to case, the query stays part of the path, and a missing path comes
    // back empty rather than as a slash.
    const Case cases[] = {
        {L"https://tavlo.app/releases/version.json", L"tavlo.app", 443, L"/releases/version.json", true},
        {L"http://tavlo.app/a.zip?x=1&y=2", L"tavlo.app", 80, L"/a.zip?x=1&y=2", false},
        {L"https://tavlo.app:8443/version.json", L"tavlo.app", 8443, L"/version.json", true},
        {L"http://127.0.0.1:8080/v", L"127.0.0.1", 8080, L"/v", false},
        {L"HTTPS://tavlo.app/v", L"tavlo.app", 443, L"/v", true},
        {L"HtTp://tavlo.app:81/v", L"tavlo.app", 81, L"/v", false},
        {L"http://tavlo.app", L"tavlo.app", 80, L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.url));
        HttpClient client;
        auto parts = client.parseUrl(c.url);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->host, c.host);
        EXPECT_EQ(parts->port, c.port);
        EXPECT_EQ(parts->path, c.path);
        EXPECT_EQ(parts->secure, c.secure);
    }
    // The ftp address is well formed but has a scheme the client does not serve. It fails with the
    // same text as an address that cannot be read at all.
    for (const wchar_t* bad : {L"", L"not a url", L"ftp://tavlo.app/v"}) {
        HttpClient client;
        EXPECT_FALSE(client.parseUrl(bad).has_value()) << narrow(bad);
        EXPECT_EQ(client.lastError(), L"无法解析 URL");
    }
}

TEST(HttpDescribeError, Table) {
    // Several codes may share one text, as 10053 and 10054 do. A code without a text of its own
    // keeps its number in the message, printed unsigned: 0xFFFFFFFF appears as 4294967295, not as
    // -1.
    const std::pair<DWORD, const wchar_t*> cases[] = {
        {8, L"内存不足"},
        {12002, L"连接超时，请检查网络连接"},
        {12007, L"无法解析服务器地址，请检查网络连接"},
        {12029, L"无法连接到服务器，请检查网络或防火墙设置"},
        {12175, L"SSL/TLS 安全连接失败"},
        // Codes that used to reach the user as numbers.
        {10054, L"服务器中断了连接，请稍后重试"},
        {10053, L"服务器中断了连接，请稍后重试"},
        {12156, L"服务器的重定向被拒绝（从 HTTPS 转向 HTTP，或重定向次数过多）"},
        {12157, L"无法建立安全连接，服务器证书可能无效"},
        {12045, L"服务器证书无效或不受信任"},
        {12169, L"服务器证书无效或不受信任"},
        {12170, L"服务器证书已被吊销"},
        {12057, L"无法确认服务器证书是否已被吊销"},
        {12345, L"网络错误 (代码: 12345)"},
        {0xFFFFFFFFu, L"网络错误 (代码: 4294967295)"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(describeError(code), text) << code;
}

TEST(HttpFetch, BodyWithAndWithoutContentLength) {
    const std::string body = bigBody(300000);
    LoopbackServer server(fixedResponses({{"/with", respond(200, body)}, {"/without", respond(200, body, false)}}));
    ASSERT_TRUE(server.listening());
    for (bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with Content-Length" : "without Content-Length");
        HttpClient client = quickClient();
        std::string out;
        // 99 is a value neither case expects, so the 0 for an unannounced length must have come
        // from the callback.
        uint64_t lastReceived = 0, lastTotal = 99;
        int calls = 0;
        ASSERT_TRUE(client.transferOnce(server.url(withLength ? "/with" : "/without"), out,
                                        [&](uint64_t received, uint64_t total) {
                                            // received is a running total, not the size of the
                                            // last block, and it must grow from call to call.
                                            EXPECT_GT(received, lastReceived);
                                            lastReceived = received;
                                            lastTotal = total;
                                            ++calls;
                                            return true;
                                        }));
        EXPECT_EQ(out, body);
        EXPECT_GE(calls, 1);
        EXPECT_EQ(lastReceived, body.size());
        // A total of 0 tells the progress callback that the length is unknown, so code that
        // computes a percentage has to handle it.
        EXPECT_EQ(lastTotal, withLength ? body.size() : 0u);
        EXPECT_TRUE(client.lastError().empty());
        EXPECT_FALSE(client.cancelled());
    }
}

bool runningOnWine() {
    // Wine's ntdll exports this function and the one in Windows does not. ntdll is loaded in every
    // Windows process, so the module handle needs no check.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(HttpFetch, StatusTexts) {
    // 403, 404 and the listed 5xx codes have texts of their own; others show the bare status. 300
    // and 304 belong here as well: they are neither followed nor taken as success.
    const std::pair<LoopbackResponse, const wchar_t*> cases[] = {
        {respond(403, "no"), L"访问被拒绝 (403)"},
        {respond(404, "no"), L"文件不存在 (404)"},
        {respond(500, "no"), L"服务器错误 (500)，请稍后重试"},
        {respond(502, "no"), L"服务器错误 (502)，请稍后重试"},
        {respond(503, "no"), L"服务器错误 (503)，请稍后重试"},
        {respond(418, "no"), L"服务器返回错误: 418"},
        {respond(300, "choose"), L"服务器返回错误: 300"},
        {respond(304, ""), L"服务器返回错误: 304"},
        // Without a Location there is nothing to follow, so the status itself comes back;
        // Wine's WinHTTP fails the receive with "header not found" (12150) instead.
        {respond(301, "moved"), runningOnWine() ? L"网络错误 (代码: 12150)" : L"服务器返回错误: 301"},
    };
    for (const auto& [response, text] : cases) {
        SCOPED_TRACE(response.status);
        LoopbackServer server(fixedResponses({{"/v", response}}));
        HttpClient client = quickClient();
        // Starts with old content to show that a failed fetch empties the output, so a caller
        // cannot mistake an earlier answer or an error page for the result.
        std::string out = "stale";
        EXPECT_FALSE(client.fetch(server.url("/v"), out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(client.lastError(), text);
        EXPECT_EQ(server.requestCount(), 1u);
    }
}

TEST(HttpFetch, FollowsRedirectWithLocation) {
    // The server with the final answer must exist first, because its port goes into the Location
    // header of the other one. Two servers also mean that the redirect leads to a different port.
    LoopbackServer server(fixedResponses({{"/new", respond(200, "moved here")}}));
    LoopbackResponse redirect = respond(301, "moved");
    redirect.headers.push_back("Location: " + narrow(server.url("/new")));
    LoopbackServer old(fixedResponses({{"/old", redirect}}));
    HttpClient client = quickClient();
    std::string out;
    EXPECT_TRUE(client.fetch(old.url("/old"), out));
    EXPECT_EQ(out, "moved here");
}

TEST(HttpFetch, EmptyBodyFailsEveryAttemptAndKeepsLastError) {
    LoopbackServer server(fixedResponses({{"/empty", respond(200, "")}}));
    HttpClient client = quickClient(2);
    std::string out;
    EXPECT_FALSE(client.fetch(L"not a url", out));  // an earlier failure leaves its reason
    const std::wstring earlier = client.lastError();
    ASSERT_FALSE(earlier.empty());
    // A 200 without a body counts as a failed attempt and is repeated, but it sets no error text.
    // What lastError() returns is still the reason of the call before, so it does not describe
    // this failure.
    EXPECT_FALSE(client.fetch(server.url("/empty"), out));
    EXPECT_EQ(client.lastError(), earlier);
    // Both requests come from the second fetch; the address that could not be parsed reached no
    // server.
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST(HttpFetch, RetriesThreeTimesWithPauses) {
    LoopbackServer server(fixedResponses({{"/busy", respond(503, "busy")}}));
    HttpClient client;  // defaults: 3 attempts, a second between them
    std::vector<DWORD> pauses;
    // Replaces the real wait, so the two one-second pauses are recorded rather than spent.
    client.setPause([&](DWORD ms) { pauses.push_back(ms); });
    std::string out;
    EXPECT_FALSE(client.fetch(server.url("/busy"), out));
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(pauses, (std::vector<DWORD>{1000, 1000}));

    // The same against a port nobody listens on.
    HttpClient refused;
    // The number of attempts is left at its default of three, which gives two pauses of 150. A
    // refused connection is thus repeated like a bad status.
    refused.setTimeout(5000);
    refused.setPauses(150, 0);
    pauses.clear();
    refused.setPause([&](DWORD ms) { pauses.push_back(ms); });
    EXPECT_FALSE(refused.fetch(L"http://127.0.0.1:" + std::to_wstring(closedLoopbackPort()) + L"/v", out));
    EXPECT_EQ(pauses, (std::vector<DWORD>{150, 150}));
    EXPECT_EQ(refused.lastError(), L"无法连接到服务器，请检查网络或防火墙设置");
}

// A server's Retry-After sets the next pause, up to the cap; without one the client's own pause holds.
TEST(HttpFetch, RetryAfterSetsThePause) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // FILETIME keeps its 64 bits in two halves. They are joined before the addition so that a
    // carry out of the low half is not lost.
    ULARGE_INTEGER later{{now.dwLowDateTime, now.dwHighDateTime}};
    later.QuadPart += 30ull * 10000000;  // 30 s in 100 ns
    FILETIME laterFile{later.LowPart, later.HighPart};
    SYSTEMTIME laterTime{};
    FileTimeToSystemTime(&laterFile, &laterTime);
    // The constant gives the size in bytes, while the array is declared in wide characters.
    wchar_t date[WINHTTP_TIME_FORMAT_BUFSIZE / sizeof(wchar_t)] = {};
    ASSERT_TRUE(WinHttpTimeFromSystemTime(&laterTime, date));

    struct Case {
        const char* name;
        std::vector<std::string> headers;
        std::vector<DWORD> pauses;
    };
    // The client's own pause is 400 and the cap 8000. 3 seconds become 3000 and 3600 seconds are
    // cut to 8000. A value of 0 means repeat at once, which is not the same as a missing or
    // unreadable header, where the 400 applies. Three attempts make two pauses.
    const Case cases[] = {
        {"seconds", {"Retry-After: 3"}, {3000, 3000}},
        {"beyond the cap", {"Retry-After: 3600"}, {8000, 8000}},
        {"now", {"Retry-After: 0"}, {0, 0}},
        {"not a number", {"Retry-After: soon"}, {400, 400}},
        {"none", {}, {400, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackResponse busy = respond(503, "busy");
        busy.headers = c.headers;
        LoopbackServer server(fixedResponses({{"/v", busy}}));
        HttpClient client;
        client.setPauses(400, 8000);
        std::vector<DWORD> pauses;
        client.setPause([&](DWORD ms) { pauses.push_back(ms); });
        std::string out;
        EXPECT_FALSE(client.fetch(server.url("/v"), out));
        EXPECT_EQ(client.lastError(), L"服务器错误 (503)，请稍后重试");
        EXPECT_EQ(pauses, c.pauses);
    }

    // An HTTP date: the time until then.
    LoopbackResponse busy = respond(503, "busy");
    busy.headers = {"Retry-After: " + narrow(date)};
    LoopbackServer server(fixedResponses({{"/v", busy}}));
    HttpClient client;
    client.setRetries(2);
    // The cap is raised to 60 seconds here, so that the 30 seconds from the date come through
    // uncut.
    client.setPauses(400, 60000);
    std::vector<DWORD> pauses;
    client.setPause([&](DWORD ms) { pauses.push_back(ms); });
    std::string out;
    EXPECT_FALSE(client.fetch(server.url("/v"), out));
    ASSERT_EQ(pauses.size(), 1u);
    // An HTTP date carries whole seconds, and some time passes before the answer is read, so the
    // pause falls a little short of 30 seconds. The lower bound leaves five seconds for that.
    EXPECT_GT(pauses[0], 25000u);
    EXPECT_LE(pauses[0], 30000u);
}

TEST(HttpRetryAfter, Values) {
    // A fixed reference time makes the expected values exact. The day of week may stay 0, since
    // SystemTimeToFileTime ignores it.
    SYSTEMTIME base{2025, 3, 0, 1, 12, 0, 0, 0};
    FILETIME now{};
    ASSERT_TRUE(SystemTimeToFileTime(&base, &now));
    // No value means the header cannot be used; 0 means go ahead now. 12:00:42 is 42 seconds after
    // the reference and gives 42000, and a date in the past gives 0 instead of a negative wait.
    // 99999999999 seconds do not fit 32-bit milliseconds and stop at the largest value instead of
    // wrapping round to a short one.
    const std::pair<const wchar_t*, std::optional<uint32_t>> cases[] = {
        {L"120", 120000u},
        {L" 5 ", 5000u},
        {L"0", 0u},
        {L"99999999999", UINT32_MAX},
        {L"-1", std::nullopt},
        {L"1.5", std::nullopt},
        {L"", std::nullopt},
        {L"soon", std::nullopt},
        {L"Sat, 01 Mar 2025 12:00:42 GMT", 42000u},
        {L"Sat, 01 Mar 2025 11:00:00 GMT", 0u},
    };
    for (const auto& [value, ms] : cases) EXPECT_EQ(parseRetryAfter(value, now), ms) << narrow(value);
}

TEST(HttpFetch, NetworkFailureTexts) {
    HttpClient client = quickClient();
    std::string out;
    // A label longer than 63 characters: the resolver gives up without asking any name server.
    std::wstring unresolvable = L"http://" + std::wstring(70, L'a') + L".invalid/version.json";
    EXPECT_FALSE(client.fetch(unresolvable, out));
    EXPECT_EQ(client.lastError(), L"无法解析服务器地址，请检查网络连接");
    EXPECT_FALSE(client.fetch(L"::not a url::", out));
    EXPECT_EQ(client.lastError(), L"无法解析 URL");
}

TEST(HttpFetch, PortInUrlIsUsedWhateverTheSchemeCase) {
    LoopbackServer server(fixedResponses({{"/v", respond(200, "plain")}}));
    HttpClient client = quickClient();
    std::string out;
    std::wstring port = std::to_wstring(server.port());
    EXPECT_TRUE(client.fetch(L"HTTP://127.0.0.1:" + port + L"/v", out));
    EXPECT_EQ(out, "plain");
    // A capital HTTPS still means TLS: the plain server sees a handshake, never a GET.
    EXPECT_FALSE(client.fetch(L"HTTPS://127.0.0.1:" + port + L"/v", out));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(HttpCancel, BeforeAndDuringBody) {
    // Longer than one read, so that more of it is still to come after the first report.
    LoopbackResponse slow = respond(200, bigBody(1 << 20));
    slow.firstPart = 1000;
    slow.pauseMs = 300;
    LoopbackServer server(fixedResponses({{"/slow", slow}}));

    HttpClient before = quickClient(2);
    // The check is true from the start, so the fetch ends before a request goes out, and the
    // second permitted attempt is not made either. The message differs from the one for a transfer
    // stopped in its body.
    before.setCancelCheck([] { return true; });
    std::string out;
    EXPECT_FALSE(before.fetch(server.url("/slow"), out));
    EXPECT_TRUE(before.cancelled());
    EXPECT_EQ(before.lastError(), L"操作已取消");
    EXPECT_EQ(server.requestCount(), 0u);

    // The check turns true once the first bytes have been reported.
    HttpClient during = quickClient();
    bool gotBytes = false;
    // The flag is captured by reference, so the change made in the progress callback is seen the
    // next time the client asks. That callback returns true itself, which leaves the cancel check
    // as the sole cause of the stop.
    during.setCancelCheck([&] { return gotBytes; });
    EXPECT_FALSE(during.transferOnce(server.url("/slow"), out, [&](uint64_t, uint64_t) {
        gotBytes = true;
        return true;
    }));
    EXPECT_TRUE(during.cancelled());
    EXPECT_EQ(during.lastError(), L"下载已取消");

    HttpClient refusedByProgress = quickClient();
    // Returning false from the progress callback is the second way to cancel. It ends in the same
    // state and text as the cancel check.
    EXPECT_FALSE(refusedByProgress.transferOnce(server.url("/slow"), out, [](uint64_t, uint64_t) { return false; }));
    EXPECT_TRUE(refusedByProgress.cancelled());
    EXPECT_EQ(refusedByProgress.lastError(), L"下载已取消");

    // The next attempt starts uncancelled.
    EXPECT_TRUE(refusedByProgress.transferOnce(server.url("/slow"), out, nullptr));
    // cancelled() speaks of the latest attempt. If it stuck, a client used again after a cancelled
    // download would report a successful one as cancelled.
    EXPECT_FALSE(refusedByProgress.cancelled());
}

TEST(HttpDownload, StreamsTheBodyIntoAFileNobodyElseMayChange) {
    const std::string body = bigBody(3 << 20);
    LoopbackServer server(fixedResponses({{"/pkg.zip", respond(200, body)}}));
    TempFolder folder;
    folder.write(L"update.zip", "old longer content that must be replaced entirely");
    HttpClient client = quickClient();
    uint64_t last = 0;
    DownloadedFile downloaded;
    ASSERT_TRUE(client.downloadToFile(
        server.url("/pkg.zip"), folder.path(L"update.zip"),
        [&](uint64_t r, uint64_t) {
            last = r;
            return true;
        },
        downloaded));
    // Compared with == inside EXPECT_TRUE, so that a failure does not print 3 MiB of text twice.
    EXPECT_TRUE(folder.read(L"update.zip") == body);
    EXPECT_EQ(last, body.size());
    EXPECT_EQ(downloaded.size, body.size());
    // Hashes the bytes the server sent and compares them with the digest reported by the download,
    // which ties that digest to the content.
    Sha256 digest;
    digest.add(body.data(), body.size());
    EXPECT_EQ(downloaded.sha256, digest.finishHex());

    // Held open: it can be read, but neither written, replaced nor deleted until it is let go.
    OwnedFile writer(CreateFileW(folder.path(L"update.zip").c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
    // This open allows others to read, write and delete, so the refusal comes from the handle
    // inside downloaded and not from its own sharing mode.
    EXPECT_FALSE(writer);
    EXPECT_FALSE(DeleteFileW(folder.path(L"update.zip").c_str()));
    EXPECT_FALSE(MoveFileExW(folder.write(L"other.zip", "other").c_str(), folder.path(L"update.zip").c_str(),
                             MOVEFILE_REPLACE_EXISTING));
    // Assigning an empty value closes the handle. Until then the owner of the DownloadedFile keeps
    // the file from being changed, so code that wants to move or delete it must let go first.
    downloaded = {};
    EXPECT_TRUE(DeleteFileW(folder.path(L"update.zip").c_str()));
}

TEST(HttpDownload, UncreatableFileFailsWithoutATransfer) {
    LoopbackServer server(fixedResponses({{"/pkg.zip", respond(200, "zip bytes")}}));
    TempFolder folder;
    HttpClient client;  // 3 attempts
    DownloadedFile downloaded;
    // The file is created before the server is asked. A folder that does not exist therefore costs
    // no request, whatever number of attempts is allowed.
    EXPECT_FALSE(
        client.downloadToFile(server.url("/pkg.zip"), folder.path(L"missing\\update.zip"), nullptr, downloaded));
    EXPECT_EQ(client.lastError(), L"无法创建文件");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpDownload, FailedTransferIsRetriedAndReported) {
    // No path is set up, so the server answers the request with 404.
    LoopbackServer server(fixedResponses({}));
    TempFolder folder;
    HttpClient client = quickClient(2);
    DownloadedFile downloaded;
    EXPECT_FALSE(client.downloadToFile(server.url("/gone.zip"), folder.path(L"update.zip"), nullptr, downloaded));
    EXPECT_EQ(client.lastError(), L"文件不存在 (404)");
    EXPECT_EQ(server.requestCount(), 2u);
    // A failed download hands back no open file, so a caller cannot go on with a partial one.
    EXPECT_FALSE(downloaded.file);
}

// --- Hostile servers --------------------------------------------------------------------------

const std::wstring kTooLarge = L"服务器返回的数据超出预期大小";
const std::wstring kTimedOut = L"连接超时，请检查网络连接";

uint64_t peakPrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    // The structure's size must be filled in before the call, as GetProcessMemoryInfo expects.
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    // The peak does not go down when memory is freed, so a large buffer that existed for just a
    // moment still shows up in the difference.
    return counters.PeakPagefileUsage;
}

// Runs the call on a thread; false when it has not returned within the generous limit (a hang).
bool returnsWithin(std::chrono::seconds limit, const std::function<void()>& call) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        call();
        done = true;
    });
    // std::thread has no join with a time limit, so completion is signalled through the flag and
    // polled. The join afterwards cannot be dropped: the worker uses call and done by reference,
    // and both must outlive it.
    bool returned = waitUntil([&] { return done.load(); }, limit);
    worker.join();  // a hang still ends: the server stops when the test does
    return returned;
}

TEST(HttpHostile, EndlessAndOversizedBodiesStopWithFlatMemory) {
    // The body goes on without end and without a declared length, so counting what arrives is the
    // one way to stop it.
    LoopbackResponse endless = respond(200, bigBody(64 * 1024), false);
    endless.endless = true;
    // One byte over the limit, and announced as such, while the next response has exactly the
    // limit. Together they pin the bound as inclusive: kMaxFetchBytes passes and one more fails.
    LoopbackResponse declaredTooBig = respond(200, bigBody(kMaxFetchBytes + 1));
    LoopbackResponse exactlyOneMiB = respond(200, bigBody(kMaxFetchBytes));
    LoopbackServer server(fixedResponses({{"/endless", endless},
                                          {"/too-big", declaredTooBig},
                                          {"/one-mib", exactlyOneMiB},
                                          {"/pkg.zip", respond(200, bigBody(4096))}}));
    // Measured after the test has built its own large bodies, so these do not count towards the
    // growth.
    const uint64_t peakBefore = peakPrivateBytes();

    HttpClient manifest = quickClient(2);
    std::string out;
    EXPECT_FALSE(manifest.fetch(server.url("/endless"), out));
    EXPECT_EQ(manifest.lastError(), kTooLarge);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(manifest.fetch(server.url("/too-big"), out));
    EXPECT_EQ(manifest.lastError(), kTooLarge);
    EXPECT_TRUE(manifest.fetch(server.url("/one-mib"), out));
    EXPECT_EQ(out.size(), kMaxFetchBytes);

    // A package stops as soon as it passes the size its manifest gives, or the cap without one.
    TempFolder folder;
    HttpClient package = quickClient();
    DownloadedFile downloaded;
    // The last argument is the size the package should have. A part may be left on disk after the
    // failure, but not more than 153 bytes of it.
    EXPECT_FALSE(package.downloadToFile(server.url("/endless"), folder.path(L"a.zip"), nullptr, downloaded, 153));
    EXPECT_EQ(package.lastError(), kTooLarge);
    EXPECT_LE(readFileBytes(folder.path(L"a.zip")).size(), 153u);
    // The body has 4096 bytes: an expected size of 4095 fails and 4096 succeeds, so the size given
    // is the last one accepted.
    EXPECT_FALSE(package.downloadToFile(server.url("/pkg.zip"), folder.path(L"b.zip"), nullptr, downloaded, 4095));
    EXPECT_EQ(package.lastError(), kTooLarge);
    EXPECT_TRUE(package.downloadToFile(server.url("/pkg.zip"), folder.path(L"c.zip"), nullptr, downloaded, 4096));
    downloaded = {};
    package.setMaxDownloadBytes(8 << 20);
    // Without an expected size the cap set on the client takes over, here 8 MiB.
    EXPECT_FALSE(package.downloadToFile(server.url("/endless"), folder.path(L"d.zip"), nullptr, downloaded));
    EXPECT_EQ(package.lastError(), kTooLarge);
    EXPECT_LE(readFileBytes(folder.path(L"d.zip")).size(), 8u << 20);

    // Endless bodies never pile up in memory (they used to grow by gigabytes).
    EXPECT_LT(peakPrivateBytes() - peakBefore, 32ull << 20);
}

TEST(HttpHostile, SilentServerAndDripTimeOut) {
    LoopbackResponse silent;
    silent.silent = true;
    LoopbackResponse drip = respond(200, bigBody(4096), false);
    // A piece every 50 ms arrives well inside the 500 ms receive time-out, so that time-out does
    // not fire. The 1500 ms deadline for the attempt has to end it.
    drip.dripMs = 50;
    drip.endless = true;
    LoopbackServer server(fixedResponses({{"/silent", silent}, {"/drip", drip}}));

    HttpClient client = quickClient(2);
    client.setTimeout(500);
    client.setDeadline(1500);
    std::string out;
    bool fetched = true;
    // Without the time-outs the silent server holds each attempt for 90 s and the drip for ever.
    EXPECT_TRUE(returnsWithin(std::chrono::seconds(30), [&] { fetched = client.fetch(server.url("/silent"), out); }));
    EXPECT_FALSE(fetched);
    EXPECT_EQ(client.lastError(), kTimedOut);
    EXPECT_TRUE(returnsWithin(std::chrono::seconds(30), [&] { fetched = client.fetch(server.url("/drip"), out); }));
    EXPECT_FALSE(fetched);
    EXPECT_EQ(client.lastError(), kTimedOut);
    // Two fetches with two attempts each: an attempt that ran out of time is repeated like other
    // failures.
    EXPECT_EQ(server.requestCount(), 4u);

    // A cancel check that turns true ends the attempts early, pause included.
    std::atomic<bool> cancel{false};
    client.setCancelCheck([&] { return cancel.load(); });
    client.setRetries(3);
    // The pause is twice as long as the 30 seconds the test allows, so a client that sat out the
    // pause after being cancelled would be caught.
    client.setPauses(60000, 0);
    // Once the server holds the request.
    std::thread canceller([&] {
        // Four requests came from the two fetches above, so the fifth is the first attempt of the
        // fetch started below.
        waitUntil([&] { return server.requestCount() == 5; }, 30s);
        cancel = true;
    });
    EXPECT_TRUE(returnsWithin(std::chrono::seconds(30), [&] { fetched = client.fetch(server.url("/silent"), out); }));
    canceller.join();
    EXPECT_FALSE(fetched);
    EXPECT_EQ(client.lastError(), L"操作已取消");
    // Still five: the cancel kept the remaining two attempts from starting.
    EXPECT_EQ(server.requestCount(), 5u);
}

TEST(HttpHostile, ShortBodyIsAFailedAttemptAndRetried) {
    const std::string body = bigBody(200000);
    LoopbackResponse cut = respond(200, body);
    // The connection closes after 100000 of the 200000 bytes announced, so the client can tell
    // from the length that something is missing.
    cut.closeAfter = body.size() / 2;
    // Atomic because the server runs the handler while this thread waits in the client. It is
    // declared before the server that refers to it, so it is destroyed after it.
    std::atomic<int> calls{0};
    LoopbackServer flaky([&](const std::string&) {
        // Cut short once, whole the second time.
        return ++calls == 1 ? cut : respond(200, body);
    });
    LoopbackServer broken(fixedResponses({{"/v", cut}}));

    HttpClient client = quickClient(2);
    std::string out;
    EXPECT_FALSE(client.fetch(broken.url("/v"), out));
    EXPECT_FALSE(client.lastError().empty());
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(broken.requestCount(), 2u);

    TempFolder folder;
    DownloadedFile downloaded;
    // The second attempt has to start the file anew. Bytes kept from the first would leave the
    // 100000 already received in front of the full body, which the comparison at the end would
    // show.
    ASSERT_TRUE(client.downloadToFile(flaky.url("/pkg.zip"), folder.path(L"update.zip"), nullptr, downloaded));
    EXPECT_EQ(flaky.requestCount(), 2u);
    downloaded = {};
    EXPECT_TRUE(folder.read(L"update.zip") == body);
}
// Headers that never end, one line every 2 s: each line comes well within the receive time-out,
// so only the attempt's own deadline ends the wait; a cancel ends it at once.
TEST(HttpHostile, EndlessHeadersMeetTheDeadlineAndTheCancel) {
    LoopbackResponse slowHeaders;
    slowHeaders.headerDripMs = 2000;
    LoopbackServer server(fixedResponses({{"/v", slowHeaders}}));

    HttpClient client = quickClient();
    client.setTimeout(10000);
    // The receive time-out of 10 seconds is longer than the 2 seconds between header lines, so the
    // 3 second deadline is what produces the time-out text.
    client.setDeadline(3000);
    std::string out;
    bool fetched = true;
    EXPECT_TRUE(returnsWithin(std::chrono::seconds(60), [&] { fetched = client.fetch(server.url("/v"), out); }));
    EXPECT_FALSE(fetched);
    EXPECT_EQ(client.lastError(), kTimedOut);

    std::atomic<bool> cancel{false};
    HttpClient cancelled = quickClient();
    cancelled.setTimeout(10000);
    // Set far beyond the 10 seconds allowed below, so a return in time can be credited to the
    // cancel and not to the deadline.
    cancelled.setDeadline(120000);
    cancelled.setCancelCheck([&] { return cancel.load(); });
    std::thread canceller([&] {
        // The first client made one request with its single attempt, so the second request belongs
        // to the client to be cancelled.
        waitUntil([&] { return server.requestCount() == 2; }, 30s);
        cancel = true;
    });
    EXPECT_TRUE(returnsWithin(std::chrono::seconds(10), [&] { fetched = cancelled.fetch(server.url("/v"), out); }));
    canceller.join();
    EXPECT_FALSE(fetched);
    EXPECT_TRUE(cancelled.cancelled());
    EXPECT_EQ(cancelled.lastError(), L"操作已取消");
}

// What a person reads when the server breaks off, says too much or too little.
TEST(HttpHostile, BrokenBodiesSayWhatHappened) {
    const std::string body = bigBody(100000);
    LoopbackResponse reset;
    reset.resetAtOnce = true;
    LoopbackResponse resetMidBody = respond(200, body);
    resetMidBody.closeAfter = 30000;
    resetMidBody.reset = true;
    LoopbackResponse shorter = respond(200, body);
    // Announces 150000 bytes and sends 100000, then ends. The client has to notice the missing
    // 50000 although nothing failed on the connection.
    shorter.contentLength = 150000;
    // Chunked, yet announcing a length it then exceeds.
    LoopbackResponse longer = respond(200, body);
    longer.chunked = true;
    longer.headers = {"Content-Length: 5000"};
    LoopbackServer server(
        fixedResponses({{"/reset", reset}, {"/reset-mid", resetMidBody}, {"/shorter", shorter}, {"/longer", longer}}));

    // A reset before an answer has its own text. Once part of the body has arrived, a reset and a
    // plain early end read the same, since either way the data is incomplete.
    const std::pair<const char*, std::wstring> cases[] = {
        {"/reset", L"服务器中断了连接，请稍后重试"},
        {"/reset-mid", L"数据接收不完整，连接已中断"},
        {"/shorter", L"数据接收不完整，连接已中断"},
        {"/longer", L"服务器发送的数据多于它声明的长度"},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        HttpClient client = quickClient();
        std::string out;
        EXPECT_FALSE(client.fetch(server.url(path), out));
        EXPECT_EQ(client.lastError(), text) << narrow(client.lastError());
        EXPECT_TRUE(out.empty());
    }
}

// A chunked body cut off (in a chunk or between two) is a failed attempt, tried again; the platform
// itself may end it as if it were whole.
TEST(HttpHostile, CutChunkedBodiesAreRetried) {
    // Builds a valid JSON text of just over 100000 bytes that ends in ]}. The filler is plain
    // letters, so no shorter piece cut from the front inside it ends that way.
    std::string document = "{\"changelog\": [";
    while (document.size() < 100000) {
        // Piece by piece: GCC 12 warns falsely (-Wrestrict) about a literal plus a temporary.
        document += '"';
        document += bigBody(60);
        document += "\",";
    }
    document += "\"end\"]}";
    const std::string package = bigBody(100000);

    // 20480 is five full pieces of 4096 bytes, while 50000 is twelve of them and 848 bytes more,
    // so one cut lies on a border and the other inside a piece.
    for (size_t cut : {size_t{50000}, size_t{4096 * 5}}) {
        SCOPED_TRACE(cut);
        auto server = [&](const std::string& body, std::atomic<int>& calls) {
            // The handler outlives this call, so body and cut are copied into it. The counter is
            // taken by reference because the test reads it later; it is declared before the
            // servers and so lives longer than they do.
            return LoopbackServer([&calls, body, cut](const std::string&) {
                LoopbackResponse response = respond(200, body);
                response.chunked = true;
                if (++calls == 1) response.closeAfter = cut;
                return response;
            });
        };
        std::atomic<int> manifestCalls{0}, packageCalls{0};
        LoopbackServer manifestServer = server(document, manifestCalls);
        LoopbackServer packageServer = server(package, packageCalls);

        // One attempt per fetch, so the cut answer shows as a failure of its own and the next call
        // gets the whole one.
        HttpClient client = quickClient(1);
        std::string out;
        // A chunked body has no total length to compare with, and the platform may report a cut
        // one as finished. The caller's check of the text decides instead whether the answer is
        // whole.
        auto whole = [](const std::string& text) { return text.size() > 2 && text.substr(text.size() - 2) == "]}"; };
        EXPECT_FALSE(client.fetch(manifestServer.url("/version.json"), out, whole));
        EXPECT_EQ(client.lastError(), L"数据接收不完整，连接已中断");
        EXPECT_TRUE(client.fetch(manifestServer.url("/version.json"), out, whole));
        EXPECT_EQ(out, document);

        // A package's size comes from its signed manifest.
        TempFolder folder;
        HttpClient retrying = quickClient(2);
        retrying.setPauses(0, 0);
        DownloadedFile downloaded;
        // Here the expected size does the work of that check: 50000 or 20480 bytes fall short of
        // 100000, so the first attempt fails and the second is made within the same call.
        ASSERT_TRUE(retrying.downloadToFile(packageServer.url("/p.zip"), folder.path(L"p.zip"), nullptr, downloaded,
                                            package.size()));
        EXPECT_EQ(packageCalls.load(), 2);
        downloaded = {};
        EXPECT_TRUE(folder.read(L"p.zip") == package);
    }
}
// A TLS server whose certificate nobody vouches for (made here, self-signed): a message about the
// certificate, never a bare code.
TEST(HttpHostile, UntrustedCertificateIsNamed) {
    TempFolder folder;
    const std::string cert = unixPath(folder.path(L"cert.pem"));
    const std::string key = unixPath(folder.path(L"key.pem"));
    // Runs on the host, so the files are named by host paths. The exit code is asserted, as
    // without a certificate the server below could not start.
    ASSERT_EQ(runHostShell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout '" + key +
                           "' -out '" + cert + "' >/dev/null 2>&1"),
              0);
    // Borrows a port that was found to have no listener and gives it to the TLS server.
    const uint16_t port = closedLoopbackPort();
    HostProcess server("openssl s_server -quiet -www -accept 127.0.0.1:" + std::to_string(port) + " -cert '" + cert +
                       "' -key '" + key + "'");
    ASSERT_TRUE(server.started());
    // Starting the process does not mean that it listens yet. Connecting until it succeeds avoids
    // a refused connection, whose text would be about the network and not about the certificate.
    ASSERT_TRUE(waitUntil(
        [&] {
            SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port);
            const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            // Closed after each try, successful or not, so the polling does not pile up sockets.
            closesocket(s);
            return up;
        },
        20s, 100ms));

    HttpClient client = quickClient();
    std::string out;
    EXPECT_FALSE(client.fetch(L"https://127.0.0.1:" + std::to_wstring(port) + L"/version.json", out));
    // Which error the platform gives for a self-signed certificate can vary, so five texts are
    // accepted. The fallback text with a bare number is not among them and fails the test.
    const std::wstring certificateTexts[] = {
        L"无法建立安全连接，服务器证书可能无效",
        L"服务器证书无效或不受信任",
        L"服务器证书名称不匹配",
        L"服务器证书已过期",
        L"SSL/TLS 安全连接失败",
    };
    EXPECT_NE(std::find(std::begin(certificateTexts), std::end(certificateTexts), client.lastError()),
              std::end(certificateTexts))
        << narrow(client.lastError());
}
}  // namespace
