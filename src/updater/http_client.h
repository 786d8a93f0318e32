// Blocking HTTP(S) GET on WinHTTP for the updater's workers, with retries,
// progress, cancellation, bounded bodies and time, and a Chinese reason for the
// last failure.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/owned.h"

// Body bytes so far and the announced total (0 when unknown); false stops the transfer.
using HttpProgress = std::function<bool(uint64_t received, uint64_t total)>;
using HttpCancelCheck = std::function<bool()>;
// Takes the body's bytes as they arrive; false fails the attempt.
using HttpBodySink = std::function<bool(const char* data, size_t size)>;
// Whether a body that came without a length (chunked, or up to the close) is whole: the platform
// may end a chunked body cut off by the server as if it were complete.
using HttpWholeCheck = std::function<bool(uint64_t received)>;
// Whether a fetched document without a length is whole.
using HttpDocumentCheck = std::function<bool(const std::string& body)>;
// Waits the given milliseconds between two attempts.
using HttpPause = std::function<void(DWORD ms)>;

// A manifest is a small document: a larger body is refused rather than held.
constexpr uint64_t kMaxFetchBytes = 1ull << 20;
// The most a package may have when its manifest gives no size.
constexpr uint64_t kMaxPackageBytes = 1ull << 30;

struct UrlParts {
    std::wstring scheme;
    std::wstring host;
    uint16_t port = 0;
    std::wstring path;  // path followed by the query
    bool secure = false;
};

// A downloaded package: its file, still open (shared for reading only, so nobody can change it
// between the digest and the extraction), and the SHA-256 of the bytes written to it.
struct DownloadedFile {
    OwnedFile file;
    std::string sha256;  // lower-case hex
    uint64_t size = 0;
};

// Where the body of one attempt goes and what it may be.
struct HttpBodyTarget {
    uint64_t maxBytes = kMaxFetchBytes;
    HttpBodySink sink;
    HttpWholeCheck whole;  // empty: any length will do
};

struct HttpClient {
    void setTimeout(int32_t ms) { timeoutMs = ms; }
    void setDeadline(int32_t ms) { deadlineMs = ms; }
    void setRetries(int32_t n) { retries = n; }
    void setCancelCheck(HttpCancelCheck check) { cancelCheck = std::move(check); }
    void setPauses(int32_t ms, int32_t maxServerMs) {
        pauseMs = ms;
        maxRetryAfterMs = maxServerMs;
    }

    // Retrying GET into memory, at most kMaxFetchBytes; out is emptied first. A body without a
    // length that `whole` refuses is a failed attempt.
    bool fetch(const std::wstring& url, std::string& out, const HttpDocumentCheck& whole = {});
    // Retrying GET streamed into filePath (created or truncated), hashed on the way. The body
    // may not exceed expectedSize when that is given (> 0), nor maxDownloadBytes, and a body
    // without a length must have expectedSize bytes. On success `downloaded` holds the open file
    // and its digest.
    bool downloadToFile(const std::wstring& url, const std::wstring& filePath, const HttpProgress& progress,
                        DownloadedFile& downloaded, uint64_t expectedSize = 0);

    // One attempt: success exactly when status 200 came with a non-empty, whole body of at most
    // target.maxBytes, as long as its Content-Length announced, within the deadline.
    bool transferOnce(const std::wstring& url, const HttpBodyTarget& target, const HttpProgress& progress);
    // One attempt into memory, at most kMaxFetchBytes.
    bool transferOnce(const std::wstring& url, std::string& out, const HttpProgress& progress);
    std::optional<UrlParts> parseUrl(const std::wstring& url);

    // Name resolution, connect, send, each receive and the wait for the response's headers.
    int32_t timeoutMs = 10000;
    // The whole of one attempt, from the request's first byte to the body's last, however the
    // server paces its bytes (headers included): the client stops waiting when it runs out.
    int32_t deadlineMs = 60000;
    // The most a download may have when no size is expected.
    uint64_t maxDownloadBytes = kMaxPackageBytes;
    int32_t retries = 3;
    // Between two attempts; a server's Retry-After replaces it, up to maxRetryAfterMs.
    int32_t pauseMs = 1000;
    int32_t maxRetryAfterMs = 10000;
    // How the pause is waited; empty: a sleep that a cancel cuts short.
    HttpPause pause;
    std::wstring lastError;
    HttpCancelCheck cancelCheck;
    bool cancelled = false;
    // The pause the last attempt's server asked for (Retry-After), if any.
    std::optional<uint32_t> retryAfterMs;
};

std::wstring describeError(DWORD code);
// lastError for a final status other than 200.
std::wstring describeStatus(DWORD status);
// Milliseconds a Retry-After value asks for: delta-seconds, or an HTTP date less now (both UTC
// file times). Nothing for a value that is neither; a date in the past asks for 0.
std::optional<uint32_t> parseRetryAfter(const std::wstring& value, const FILETIME& now);
