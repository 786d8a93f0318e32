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

struct HttpClient {
    void setTimeout(int32_t ms) { timeoutMs = ms; }
    void setDeadline(int32_t ms) { deadlineMs = ms; }
    void setRetries(int32_t n) { retries = n; }
    void setCancelCheck(HttpCancelCheck check) { cancelCheck = std::move(check); }

    // Retrying GET into memory, at most kMaxFetchBytes; out is emptied first.
    bool fetch(const std::wstring& url, std::string& out);
    // Retrying GET streamed into filePath (created or truncated), hashed on the way. The body
    // may not exceed expectedSize when that is given (> 0), nor maxDownloadBytes. On success
    // `downloaded` holds the open file and its digest.
    bool downloadToFile(const std::wstring& url, const std::wstring& filePath, const HttpProgress& progress,
                        DownloadedFile& downloaded, uint64_t expectedSize = 0);

    // One attempt: success exactly when status 200 came with a non-empty body of at most maxBytes,
    // as long as its Content-Length announced, within the deadline.
    bool transferOnce(const std::wstring& url, uint64_t maxBytes, const HttpBodySink& sink,
                      const HttpProgress& progress);
    // One attempt into memory, at most kMaxFetchBytes.
    bool transferOnce(const std::wstring& url, std::string& out, const HttpProgress& progress);
    std::optional<UrlParts> parseUrl(const std::wstring& url);

    // Name resolution, connect, send, each receive and the wait for the response's headers.
    int32_t timeoutMs = 10000;
    // The whole of one attempt, however the server paces its bytes.
    int32_t deadlineMs = 60000;
    // The most a download may have when no size is expected.
    uint64_t maxDownloadBytes = kMaxPackageBytes;
    int32_t retries = 3;
    std::wstring lastError;
    HttpCancelCheck cancelCheck;
    bool cancelled = false;
};

std::wstring describeError(DWORD code);
// lastError for a final status other than 200.
std::wstring describeStatus(DWORD status);
