// HttpClient against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/test_support.h"
#include "updater/file_hash.h"
#include "updater/http_client.h"
#include "updater/loopback_server.h"

namespace {
using namespace std::chrono_literals;

// Without a Content-Length the client cannot know the size in advance, and progress then reports a
// total of 0.
LoopbackResponse respond(int status, std::string body, bool contentLength = true) {
    LoopbackResponse r;
    r.status = status;
    r.body = std::move(body);
    r.sendContentLength = contentLength;
    return r;
}

// One attempt by default, so a test that expects a failure does not sit through the pauses between
// retries. Tests about retrying pass a number of their own.
HttpClient quickClient(int32_t retries = 1) {
    HttpClient client;
    client.setTimeout(5000);
    client.setRetries(retries);
    return client;
}

// The alphabet repeats every 26 bytes, so a lost or doubled block shifts the letters after it
// unless its length is a multiple of 26. A block of 4096 bytes, for example, shifts them by 14.
std::string bigBody(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
    return body;
}

// An explicit port wins over the scheme's default of 443 or 80, and the scheme is recognised in
// any mix of cases. The query stays part of the path, and a URL without a path gives an empty one
// rather than a slash.
TEST(HttpParseUrl, SchemePortAndPath) {
    struct Case {
        const wchar_t* url;
        const wchar_t* host;
        uint16_t port;
        const wchar_t* path;
        bool secure;
    };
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
    // A well-formed address with another scheme is refused just like plain text, and both leave
    // the same message.
    for (const wchar_t* bad : {L"", L"not a url", L"ftp://tavlo.app/v"}) {
        HttpClient client;
        EXPECT_FALSE(client.parseUrl(bad).has_value()) << narrow(bad);
        EXPECT_EQ(client.lastError, L"无法解析 URL");
    }
}

// Known codes have a text of their own, and others fall back to the number. The last line checks
// that it is printed unsigned: as a signed value it would read -1.
TEST(HttpDescribeError, Table) {
    EXPECT_EQ(describeError(8), L"内存不足");
    EXPECT_EQ(describeError(12002), L"连接超时，请检查网络连接");
    EXPECT_EQ(describeError(12007), L"无法解析服务器地址，请检查网络连接");
    EXPECT_EQ(describeError(12029), L"无法连接到服务器，请检查网络或防火墙设置");
    EXPECT_EQ(describeError(12175), L"SSL/TLS 安全连接失败");
    EXPECT_EQ(describeError(12345), L"网络错误 (代码: 12345)");
    EXPECT_EQ(describeError(0xFFFFFFFFu), L"网络错误 (代码: 4294967295)");
}

// The same body is fetched with and without a declared length; both must arrive complete, and only
// the reported total differs.
TEST(HttpFetch, BodyWithAndWithoutContentLength) {
    const std::string body = bigBody(300000);
    LoopbackServer server(fixedResponses({{"/with", respond(200, body)}, {"/without", respond(200, body, false)}}));
    ASSERT_TRUE(server.listening());
    for (bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with Content-Length" : "without Content-Length");
        HttpClient client = quickClient();
        std::string out;
        // The total starts at a value that neither case expects, so the 0 for an unknown length
        // has to come from the callback.
        uint64_t lastReceived = 0, lastTotal = 99;
        int calls = 0;
        ASSERT_TRUE(client.transferOnce(server.url(withLength ? "/with" : "/without"), out,
                                        [&](uint64_t received, uint64_t total) {
                                            // Progress is cumulative and strictly growing, so no
                                            // report may repeat the one before it or come without
                                            // new bytes.
                                            EXPECT_GT(received, lastReceived);
                                            lastReceived = received;
                                            lastTotal = total;
                                            ++calls;
                                            return true;
                                        }));
        EXPECT_EQ(out, body);
        EXPECT_GE(calls, 1);
        EXPECT_EQ(lastReceived, body.size());
        // A total of 0 stands for an unknown length; a progress display must not divide by it.
        EXPECT_EQ(lastTotal, withLength ? body.size() : 0u);
        EXPECT_TRUE(client.lastError.empty());
        EXPECT_FALSE(client.cancelled);
    }
}

// Wine's ntdll exports this function and the one in Windows does not. The library is loaded in
// every process, so asking for its handle is enough.
bool runningOnWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A finished transfer with any of these statuses is a failure with a readable reason. 403, 404 and
// the listed 5xx codes have their own wording, the rest share a general text with the number.
TEST(HttpFetch, StatusTexts) {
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
        // A new server per case starts its request count at zero.
        LoopbackServer server(fixedResponses({{"/v", response}}));
        HttpClient client = quickClient();
        // Filled beforehand to show that a failed fetch empties the output. Neither older content
        // nor the body of the error page may reach the caller.
        std::string out = "stale";
        EXPECT_FALSE(client.fetch(server.url("/v"), out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(client.lastError, text);
        EXPECT_EQ(server.requestCount(), 1u);
    }
}

// The redirect is followed within a single attempt, since this client has no second one.
TEST(HttpFetch, FollowsRedirectWithLocation) {
    // The target server is started first because the Location header needs its port. The two
    // servers listen on different ports, so the redirect also leads to another address.
    LoopbackServer server(fixedResponses({{"/new", respond(200, "moved here")}}));
    LoopbackResponse redirect = respond(301, "moved");
    redirect.headers.push_back("Location: " + narrow(server.url("/new")));
    LoopbackServer old(fixedResponses({{"/old", redirect}}));
    HttpClient client = quickClient();
    std::string out;
    EXPECT_TRUE(client.fetch(old.url("/old"), out));
    EXPECT_EQ(out, "moved here");
}

// A successful status with an empty body still counts as a failed attempt and is retried. It sets
// no message, so lastError keeps what was there before, and a caller cannot assume that the text
// belongs to the latest call.
TEST(HttpFetch, EmptyBodyFailsEveryAttemptAndKeepsLastError) {
    LoopbackServer server(fixedResponses({{"/empty", respond(200, "")}}));
    HttpClient client = quickClient(2);
    client.lastError = L"earlier reason";
    std::string out;
    EXPECT_FALSE(client.fetch(server.url("/empty"), out));
    EXPECT_EQ(client.lastError, L"earlier reason");
    EXPECT_EQ(server.requestCount(), 2u);
}

// With the default settings, a 503 is asked for three times with two pauses in between, which
// together must take at least 1.9 seconds.
TEST(HttpFetch, RetriesThreeTimesWithPauses) {
    LoopbackServer server(fixedResponses({{"/busy", respond(503, "busy")}}));
    HttpClient client;  // defaults: 3 attempts
    std::string out;
    // A steady clock, so that a change of the system time cannot distort the measurement.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.fetch(server.url("/busy"), out));
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);

    // The same against a port nobody listens on.
    HttpClient refused;
    refused.setTimeout(5000);
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(refused.fetch(L"http://127.0.0.1:" + std::to_wstring(closedLoopbackPort()) + L"/v", out));
    // A refused connection goes through the same pauses as an error status does.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
    EXPECT_EQ(refused.lastError, L"无法连接到服务器，请检查网络或防火墙设置");
}

TEST(HttpFetch, NetworkFailureTexts) {
    HttpClient client = quickClient();
    std::string out;
    // A label longer than 63 characters: the resolver gives up without asking any name server.
    std::wstring unresolvable = L"http://" + std::wstring(70, L'a') + L".invalid/version.json";
    EXPECT_FALSE(client.fetch(unresolvable, out));
    EXPECT_EQ(client.lastError, L"无法解析服务器地址，请检查网络连接");
    // The same client is used again, so the new reason has to replace the one from the call
    // before.
    EXPECT_FALSE(client.fetch(L"::not a url::", out));
    EXPECT_EQ(client.lastError, L"无法解析 URL");
}

// A scheme matched in lower case only would lose the port or the choice between plain and secure
// connections; both calls therefore use capitals with an explicit port.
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

// Cancelling can come from the check or from the progress callback, and at different moments. The
// message tells them apart: one text for a cancel before the transfer, another for one in the
// middle of the body.
TEST(HttpCancel, BeforeAndDuringBody) {
    LoopbackResponse slow = respond(200, bigBody(200000));
    // 1000 bytes go out, then nothing for 300 ms. The client has reported its first bytes long
    // before the body is complete, which leaves time to notice the cancel.
    slow.firstPart = 1000;
    slow.pauseMs = 300;
    LoopbackServer server(fixedResponses({{"/slow", slow}}));

    HttpClient before = quickClient(2);
    before.setCancelCheck([] { return true; });
    std::string out;
    EXPECT_FALSE(before.fetch(server.url("/slow"), out));
    EXPECT_TRUE(before.cancelled);
    EXPECT_EQ(before.lastError, L"操作已取消");
    // The check is asked before connecting, so the server sees no request, and the second attempt
    // is not made either.
    EXPECT_EQ(server.requestCount(), 0u);

    // The check turns true once the first bytes have been reported.
    HttpClient during = quickClient();
    bool gotBytes = false;
    // Tied to the progress callback instead of a timer, so the cancel falls inside the body
    // however fast the machine is.
    during.setCancelCheck([&] { return gotBytes; });
    EXPECT_FALSE(during.transferOnce(server.url("/slow"), out, [&](uint64_t, uint64_t) {
        gotBytes = true;
        return true;
    }));
    EXPECT_TRUE(during.cancelled);
    EXPECT_EQ(during.lastError, L"下载已取消");

    HttpClient refusedByProgress = quickClient();
    // A progress callback that returns false stops the transfer and counts as a cancel, with the
    // same flag and text as the check.
    EXPECT_FALSE(refusedByProgress.transferOnce(server.url("/slow"), out, [](uint64_t, uint64_t) { return false; }));
    EXPECT_TRUE(refusedByProgress.cancelled);
    EXPECT_EQ(refusedByProgress.lastError, L"下载已取消");

    // The next attempt starts uncancelled.
    EXPECT_TRUE(refusedByProgress.transferOnce(server.url("/slow"), out, nullptr));
    EXPECT_FALSE(refusedByProgress.cancelled);
}

// The size and the hash are gathered during the download, and the returned object keeps the file
// open. The file that was hashed thus stays the one on disk until its owner lets go of it.
TEST(HttpDownload, StreamsTheBodyIntoAFileNobodyElseMayChange) {
    const std::string body = bigBody(3 << 20);
    LoopbackServer server(fixedResponses({{"/pkg.zip", respond(200, body)}}));
    TempFolder folder;
    // A file of that name already exists and has to be replaced, not added to.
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
    // Compared inside EXPECT_TRUE so that a failure does not print 3 MiB of letters.
    EXPECT_TRUE(folder.read(L"update.zip") == body);
    EXPECT_EQ(last, body.size());
    EXPECT_EQ(downloaded.size, body.size());
    // Hashed here in a single piece; the client's digest has to match whatever the size of the
    // blocks it received.
    Sha256 digest;
    digest.add(body.data(), body.size());
    EXPECT_EQ(downloaded.sha256, digest.finishHex());

    // Held open: it can be read, but neither written, replaced nor deleted until it is let go.
    OwnedFile writer(CreateFileW(folder.path(L"update.zip").c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
    // This open allows every kind of sharing itself, so the refusal can only come from the handle
    // the download still holds.
    EXPECT_FALSE(writer);
    EXPECT_FALSE(DeleteFileW(folder.path(L"update.zip").c_str()));
    EXPECT_FALSE(MoveFileExW(folder.write(L"other.zip", "other").c_str(), folder.path(L"update.zip").c_str(),
                             MOVEFILE_REPLACE_EXISTING));
    // Assigning an empty object closes the handle, after which the delete goes through.
    downloaded = {};
    EXPECT_TRUE(DeleteFileW(folder.path(L"update.zip").c_str()));
}

// The file is opened before the first request. If that fails, none of the three attempts contacts
// the server, since a repeated download could not help.
TEST(HttpDownload, UncreatableFileFailsWithoutATransfer) {
    LoopbackServer server(fixedResponses({{"/pkg.zip", respond(200, "zip bytes")}}));
    TempFolder folder;
    HttpClient client;  // 3 attempts
    DownloadedFile downloaded;
    // The parent folder does not exist, and creating a file does not create folders.
    EXPECT_FALSE(
        client.downloadToFile(server.url("/pkg.zip"), folder.path(L"missing\\update.zip"), nullptr, downloaded));
    EXPECT_EQ(client.lastError, L"无法创建文件");
    EXPECT_EQ(server.requestCount(), 0u);
}

// The server has no paths at all and answers 404. That status is retried like the others, and
// after the last failure the result holds no open file.
TEST(HttpDownload, FailedTransferIsRetriedAndReported) {
    LoopbackServer server(fixedResponses({}));
    TempFolder folder;
    HttpClient client = quickClient(2);
    DownloadedFile downloaded;
    EXPECT_FALSE(client.downloadToFile(server.url("/gone.zip"), folder.path(L"update.zip"), nullptr, downloaded));
    EXPECT_EQ(client.lastError, L"文件不存在 (404)");
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_FALSE(downloaded.file);
}

// --- Hostile servers --------------------------------------------------------------------------

const std::wstring kTooLarge = L"服务器返回的数据超出预期大小";
const std::wstring kTimedOut = L"连接超时，请检查网络连接";

// The peak never falls during the life of a process, so the difference between two readings also
// catches memory that was released in between.
uint64_t peakPrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakPagefileUsage;
}

// Runs the call on a thread; false when it has not returned within the generous limit (a hang).
bool returnsWithin(std::chrono::seconds limit, const std::function<void()>& call) {
    // Set by the worker and polled by the test thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        call();
        done = true;
    });
    bool returned = waitUntil([&] { return done.load(); }, limit);
    worker.join();  // a hang still ends: the server stops when the test does
    return returned;
}

// Three kinds of body are tried against the limits: one without an end, one that declares too
// much, and one that fits exactly.
TEST(HttpHostile, EndlessAndOversizedBodiesStopWithFlatMemory) {
    LoopbackResponse endless = respond(200, bigBody(64 * 1024), false);
    endless.endless = true;
    // One byte more than the limit, while the next body has exactly the limit. Together they show
    // that the limit itself is still accepted.
    LoopbackResponse declaredTooBig = respond(200, bigBody(kMaxFetchBytes + 1));
    LoopbackResponse exactlyOneMiB = respond(200, bigBody(kMaxFetchBytes));
    LoopbackServer server(fixedResponses({{"/endless", endless},
                                          {"/too-big", declaredTooBig},
                                          {"/one-mib", exactlyOneMiB},
                                          {"/pkg.zip", respond(200, bigBody(4096))}}));
    // Taken after the large bodies have been built: the server runs in the same process, and its
    // memory would otherwise count as the client's.
    const uint64_t peakBefore = peakPrivateBytes();

    HttpClient manifest = quickClient(2);
    std::string out;
    EXPECT_FALSE(manifest.fetch(server.url("/endless"), out));
    EXPECT_EQ(manifest.lastError, kTooLarge);
    // What arrived before the limit was reached is thrown away, not handed over as a short result.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(manifest.fetch(server.url("/too-big"), out));
    EXPECT_EQ(manifest.lastError, kTooLarge);
    EXPECT_TRUE(manifest.fetch(server.url("/one-mib"), out));
    EXPECT_EQ(out.size(), kMaxFetchBytes);

    // A package stops as soon as it passes the size its manifest gives, or the cap without one.
    TempFolder folder;
    HttpClient package = quickClient();
    DownloadedFile downloaded;
    // The last argument is the expected size. The limit applies while writing, so the file never
    // holds more than 153 bytes of the endless body.
    EXPECT_FALSE(package.downloadToFile(server.url("/endless"), folder.path(L"a.zip"), nullptr, downloaded, 153));
    EXPECT_EQ(package.lastError, kTooLarge);
    EXPECT_LE(readFileBytes(folder.path(L"a.zip")).size(), 153u);
    // The body has 4096 bytes: a limit of 4095 fails and 4096 succeeds, so the size is inclusive
    // here as well.
    EXPECT_FALSE(package.downloadToFile(server.url("/pkg.zip"), folder.path(L"b.zip"), nullptr, downloaded, 4095));
    EXPECT_EQ(package.lastError, kTooLarge);
    EXPECT_TRUE(package.downloadToFile(server.url("/pkg.zip"), folder.path(L"c.zip"), nullptr, downloaded, 4096));
    downloaded = {};
    package.maxDownloadBytes = 8 << 20;
    // No size is passed this time, so the client's own cap of 8 MiB ends the transfer.
    EXPECT_FALSE(package.downloadToFile(server.url("/endless"), folder.path(L"d.zip"), nullptr, downloaded));
    EXPECT_EQ(package.lastError, kTooLarge);
    EXPECT_LE(readFileBytes(folder.path(L"d.zip")).size(), 8u << 20);

    // Endless bodies never pile up in memory (they used to grow by gigabytes).
    EXPECT_LT(peakPrivateBytes() - peakBefore, 32ull << 20);
}

// Two limits are needed. A server that sends nothing is caught by the time-out for a single wait,
// but one that keeps sending a little every 50 ms never lets that run out, and only the deadline
// for the whole transfer ends it.
TEST(HttpHostile, SilentServerAndDripTimeOut) {
    LoopbackResponse silent;
    silent.silent = true;
    LoopbackResponse drip = respond(200, bigBody(4096), false);
    drip.dripMs = 50;
    drip.endless = true;
    LoopbackServer server(fixedResponses({{"/silent", silent}, {"/drip", drip}}));

    HttpClient client = quickClient(2);
    // 500 ms without data ends an attempt, and 1500 ms ends it even if data keeps coming.
    client.setTimeout(500);
    client.setDeadline(1500);
    std::string out;
    // Starts as true, so the checks for false show that the call really came back with a result.
    bool fetched = true;
    // Without the time-outs the silent server holds each attempt for 90 s and the drip for ever.
    EXPECT_TRUE(returnsWithin(std::chrono::seconds(30), [&] { fetched = client.fetch(server.url("/silent"), out); }));
    EXPECT_FALSE(fetched);
    EXPECT_EQ(client.lastError, kTimedOut);
    EXPECT_TRUE(returnsWithin(std::chrono::seconds(30), [&] { fetched = client.fetch(server.url("/drip"), out); }));
    EXPECT_FALSE(fetched);
    EXPECT_EQ(client.lastError, kTimedOut);
    // Two requests for each of the two paths: a time-out is retried, and the deadline starts again
    // with each attempt. One shared deadline would have been used up by the first drip.
    EXPECT_EQ(server.requestCount(), 4u);

    // A cancel check that turns true ends the attempts early, pause included.
    std::atomic<bool> cancel{false};
    client.setCancelCheck([&] { return cancel.load(); });
    client.setRetries(3);
    // 200 ms is well inside the first attempt, which would otherwise run into its 500 ms time-out.
    std::thread canceller([&] {
        Sleep(200);
        cancel = true;
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(returnsWithin(std::chrono::seconds(30), [&] { fetched = client.fetch(server.url("/silent"), out); }));
    canceller.join();
    EXPECT_FALSE(fetched);
    EXPECT_EQ(client.lastError, L"操作已取消");
    // One request more than before, although three attempts were allowed: after the cancel no
    // further one is started.
    EXPECT_EQ(server.requestCount(), 5u);
    (void)start;
}

// A connection that closes before the declared length is reached must not pass as success, even
// though the status was 200.
TEST(HttpHostile, ShortBodyIsAFailedAttemptAndRetried) {
    const std::string body = bigBody(200000);
    LoopbackResponse cut = respond(200, body);
    // The header announces 200000 bytes and the connection closes after 100000.
    cut.closeAfter = body.size() / 2;
    // The handler runs while the test thread waits inside the download, so it counts on another
    // thread and the counter is atomic.
    std::atomic<int> calls{0};
    LoopbackServer flaky([&](const std::string&) {
        // Cut short once, whole the second time.
        return ++calls == 1 ? cut : respond(200, body);
    });
    LoopbackServer broken(fixedResponses({{"/v", cut}}));

    HttpClient client = quickClient(2);
    std::string out;
    EXPECT_FALSE(client.fetch(broken.url("/v"), out));
    // The wording depends on how the broken connection is reported, so it is only required that
    // there is a reason.
    EXPECT_FALSE(client.lastError.empty());
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(broken.requestCount(), 2u);

    TempFolder folder;
    DownloadedFile downloaded;
    // The first attempt leaves 100000 bytes behind and the second has to start the file over.
    // Appending would give 300000 bytes, and the comparison below would fail.
    ASSERT_TRUE(client.downloadToFile(flaky.url("/pkg.zip"), folder.path(L"update.zip"), nullptr, downloaded));
    EXPECT_EQ(flaky.requestCount(), 2u);
    downloaded = {};
    EXPECT_TRUE(folder.read(L"update.zip") == body);
}
}  // namespace
