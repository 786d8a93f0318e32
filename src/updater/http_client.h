// Blocking HTTP(S) GET on WinHTTP for the updater's workers, with retries,
// progress, cancellation and a Chinese reason for the last failure.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Body bytes so far and the announced total (0 when unknown); false stops the transfer.
using HttpProgress = std::function<bool(uint64_t received, uint64_t total)>;
using HttpCancelCheck = std::function<bool()>;

struct UrlParts {
    std::wstring scheme;
    std::wstring host;
    uint16_t port = 0;
    std::wstring path;  // path followed by the query
    bool secure = false;
};

struct HttpClient {
    void setTimeout(int32_t ms) { timeoutMs = ms; }
    void setRetries(int32_t n) { retries = n; }
    void setCancelCheck(HttpCancelCheck check) { cancelCheck = std::move(check); }

    // Retrying GET into memory; out is emptied first.
    bool fetch(const std::wstring& url, std::string& out);
    // Retrying GET written to filePath in one piece once the whole body has arrived.
    bool downloadToFile(const std::wstring& url, const std::wstring& filePath, const HttpProgress& progress);

    // One attempt: success exactly when a non-empty body arrived with status 200.
    bool transferOnce(const std::wstring& url, std::string& out, const HttpProgress& progress);
    std::optional<UrlParts> parseUrl(const std::wstring& url);

    int32_t timeoutMs = 10000;
    int32_t retries = 3;
    std::wstring lastError;
    HttpCancelCheck cancelCheck;
    bool cancelled = false;
};

std::wstring describeError(DWORD code);
// lastError for a final status other than 200.
std::wstring describeStatus(DWORD status);
