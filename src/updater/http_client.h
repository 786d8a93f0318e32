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

class HttpClient {
public:
    // Name resolution, connect, send, each receive and the wait for the response's headers.
    void setTimeout(int32_t ms) { timeoutMs_ = ms; }
    // The whole of one attempt, from the request's first byte to the body's last, however the
    // server paces its bytes (headers included): the client stops waiting when it runs out.
    void setDeadline(int32_t ms) { deadlineMs_ = ms; }
    void setRetries(int32_t n) { retries_ = n; }
    void setCancelCheck(HttpCancelCheck check) { cancelCheck_ = std::move(check); }
    // Between two attempts; a server's Retry-After replaces it, up to maxServerMs.
    void setPauses(int32_t ms, int32_t maxServerMs) {
        pauseMs_ = ms;
        maxRetryAfterMs_ = maxServerMs;
    }
    // How the pause is waited; empty: a sleep that a cancel cuts short.
    void setPause(HttpPause pause) { pause_ = std::move(pause); }
    // The most a download may have when no size is expected.
    void setMaxDownloadBytes(uint64_t bytes) { maxDownloadBytes_ = bytes; }

    // Retrying GET into memory, at most kMaxFetchBytes; out is emptied first. A body without a
    // length that `whole` refuses is a failed attempt.
    bool fetch(const std::wstring& url, std::string& out, const HttpDocumentCheck& whole = {});
    // Retrying GET streamed into filePath (created or truncated), hashed on the way. The body
    // may not exceed expectedSize when that is given (> 0), nor the download cap, and a body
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

    // The Chinese reason of the last failure.
    const std::wstring& lastError() const { return lastError_; }
    // The last attempt ended because the cancel check or the progress asked it to.
    bool cancelled() const { return cancelled_; }
    // The pause the last attempt's server asked for (Retry-After), if any.
    std::optional<uint32_t> retryAfterMs() const { return retryAfterMs_; }

private:
    // The pause before the next attempt: the server's wish up to the cap, or the client's own;
    // cut short when the caller no longer wants any.
    void pauseBeforeNextAttempt() const;

    int32_t timeoutMs_ = 10000;
    int32_t deadlineMs_ = 60000;
    uint64_t maxDownloadBytes_ = kMaxPackageBytes;
    int32_t retries_ = 3;
    int32_t pauseMs_ = 1000;
    int32_t maxRetryAfterMs_ = 10000;
    HttpPause pause_;
    HttpCancelCheck cancelCheck_;
    std::wstring lastError_;
    bool cancelled_ = false;
    std::optional<uint32_t> retryAfterMs_;
};

std::wstring describeError(DWORD code);
// The reason given for a final status other than 200.
std::wstring describeStatus(DWORD status);
// Milliseconds a Retry-After value asks for: delta-seconds, or an HTTP date less now (both UTC
// file times). Nothing for a value that is neither; a date in the past asks for 0.
std::optional<uint32_t> parseRetryAfter(const std::wstring& value, const FILETIME& now);
