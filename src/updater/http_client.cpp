#include "updater/http_client.h"

#include <winhttp.h>

#include <atomic>
#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/owned.h"
#include "updater/file_hash.h"

namespace {
void closeInternet(HINTERNET h) {
    WinHttpCloseHandle(h);
}
using OwnedInternet = Owned<HINTERNET, &closeInternet>;

constexpr wchar_t kUserAgent[] = L"Tavlo-Updater/1.0";
constexpr DWORD kPauseMs = 1000;
// Reads never ask for more than is already there (a read asks WinHTTP to fill its buffer and
// would wait for a slow server beyond any deadline), up to this much at a time.
constexpr DWORD kReadBlock = 256 * 1024;
constexpr size_t kWriteBlock = 1 << 20;

const wchar_t kTooLarge[] = L"服务器返回的数据超出预期大小";
const wchar_t kIncomplete[] = L"数据接收不完整，连接已中断";
const wchar_t kTimedOut[] = L"连接超时，请检查网络连接";

bool wantsCancel(const HttpCancelCheck& check) {
    return check && check();
}

// The pause between attempts, cut short when the caller no longer wants them.
void pauseBetweenAttempts(const HttpCancelCheck& check) {
    constexpr DWORD kSlice = 50;
    for (DWORD waited = 0; waited < kPauseMs && !wantsCancel(check); waited += kSlice) Sleep(kSlice);
}

bool writeAll(HANDLE file, const char* data, size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// Hashes and writes the body in large blocks on a thread of its own while the next block is
// received, so the digest costs no time of its own. Memory: two blocks.
class BlockWriter {
public:
    explicit BlockWriter(HANDLE file) : file_(file) {
        filling_.reserve(kWriteBlock);
        try {
            thread_ = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
            // Without a thread of its own every block is taken care of in place.
        }
    }
    ~BlockWriter() { finish(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // False once a block could not be written or hashed.
    bool put(const char* data, size_t size) {
        if (filling_.size() + size > kWriteBlock && !handOver()) return false;
        filling_.insert(filling_.end(), data, data + size);
        return true;
    }
    // Writes what is left and waits for the thread; true when every byte was written and hashed.
    bool finish() {
        if (finished_) return !failed_;
        finished_ = true;
        handOver();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (!failed_) digest_ = hash_.finishHex();
        return !failed_ && !digest_.empty();
    }
    const std::string& digest() const { return digest_; }
    uint64_t written() const { return written_; }

private:
    // Gives the filled block to the thread once it is done with the previous one.
    bool handOver() {
        if (filling_.empty()) return !failed_;
        if (!thread_.joinable()) {
            writeBlock(filling_);
            filling_.clear();
            return !failed_;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        if (failed_) return false;
        std::swap(filling_, writing_);
        filling_.clear();
        busy_ = true;
        lock.unlock();
        changed_.notify_all();
        return true;
    }
    void loop() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return busy_ || stopping_; });
            if (!busy_) return;
            lock.unlock();
            writeBlock(writing_);
            lock.lock();
            busy_ = false;
            lock.unlock();
            changed_.notify_all();
        }
    }
    void writeBlock(const std::vector<char>& block) {
        if (failed_) return;
        if (!writeAll(file_, block.data(), block.size()) || !hash_.add(block.data(), block.size())) {
            failed_ = true;
            return;
        }
        written_ += block.size();
    }

    HANDLE file_;
    Sha256 hash_;
    std::vector<char> filling_;
    std::vector<char> writing_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
    bool stopping_ = false;
    bool finished_ = false;
    std::atomic<bool> failed_{false};
    uint64_t written_ = 0;
    std::string digest_;
    std::thread thread_;
};

// Back to an empty file for the next attempt.
bool truncateFile(HANDLE file) {
    LARGE_INTEGER zero{};
    return SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}
}  // namespace

std::wstring describeError(DWORD code) {
    switch (code) {
        case ERROR_NOT_ENOUGH_MEMORY:
            return L"内存不足";
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT:  // the socket's own time-out, as some WinHTTP builds pass it on
            return L"连接超时，请检查网络连接";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return L"无法解析服务器地址，请检查网络连接";
        case ERROR_WINHTTP_OPERATION_CANCELLED:
            return L"操作已取消";
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return L"无法连接到服务器，请检查网络或防火墙设置";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return L"网络连接错误，请稍后重试";
        case ERROR_WINHTTP_RESEND_REQUEST:
            return L"需要重新发送请求";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
            return L"服务器证书已过期";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
            return L"服务器证书名称不匹配";
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
            return L"需要客户端证书";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return L"服务器响应无效";
        case ERROR_WINHTTP_SECURE_FAILURE:
            return L"SSL/TLS 安全连接失败";
        default:
            return L"网络错误 (代码: " + std::to_wstring(code) + L")";
    }
}

std::wstring describeStatus(DWORD status) {
    switch (status) {
        case 403:
            return L"访问被拒绝 (403)";
        case 404:
            return L"文件不存在 (404)";
        case 500:
        case 502:
        case 503:
            return L"服务器错误 (" + std::to_wstring(status) + L")，请稍后重试";
        default:
            return L"服务器返回错误: " + std::to_wstring(status);
    }
}

std::optional<UrlParts> HttpClient::parseUrl(const std::wstring& url) {
    URL_COMPONENTS components{};
    components.dwStructSize = sizeof components;
    components.dwSchemeLength = static_cast<DWORD>(-1);
    components.dwHostNameLength = static_cast<DWORD>(-1);
    components.dwUrlPathLength = static_cast<DWORD>(-1);
    components.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &components)) {
        lastError = L"无法解析 URL";
        return std::nullopt;
    }
    UrlParts parts;
    if (components.lpszScheme) parts.scheme.assign(components.lpszScheme, components.dwSchemeLength);
    if (components.lpszHostName) parts.host.assign(components.lpszHostName, components.dwHostNameLength);
    if (components.lpszUrlPath) parts.path.assign(components.lpszUrlPath, components.dwUrlPathLength);
    if (components.lpszExtraInfo && components.dwExtraInfoLength > 0)
        parts.path.append(components.lpszExtraInfo, components.dwExtraInfoLength);
    // TLS and port follow what the URL says, whatever the letter case of its scheme;
    // the cracker fills in 443 or 80 when no port is written.
    parts.secure = components.nScheme == INTERNET_SCHEME_HTTPS;
    parts.port = components.nPort;
    if (parts.port == 0) parts.port = parts.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    return parts;
}

bool HttpClient::transferOnce(const std::wstring& url, uint64_t maxBytes, const HttpBodySink& sink,
                              const HttpProgress& progress) {
    cancelled = false;
    const ULONGLONG start = GetTickCount64();
    auto expired = [&] { return GetTickCount64() - start >= static_cast<ULONGLONG>(deadlineMs); };
    auto stopCancelled = [this](const wchar_t* text) {
        cancelled = true;
        lastError = text;
        return false;
    };
    auto failWith = [this](const wchar_t* text) {
        lastError = text;
        return false;
    };
    auto failWithSystemError = [this] {
        lastError = describeError(GetLastError());
        return false;
    };

    if (wantsCancel(cancelCheck)) return stopCancelled(L"操作已取消");
    std::optional<UrlParts> parts = parseUrl(url);
    if (!parts) return false;

    OwnedInternet session(
        WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return failWithSystemError();
    WinHttpSetTimeouts(session.get(), timeoutMs, timeoutMs, timeoutMs, timeoutMs);
    if (wantsCancel(cancelCheck)) return stopCancelled(L"操作已取消");

    OwnedInternet connection(WinHttpConnect(session.get(), parts->host.c_str(), parts->port, 0));
    if (!connection) return failWithSystemError();
    DWORD flags = WINHTTP_FLAG_REFRESH | (parts->secure ? WINHTTP_FLAG_SECURE : 0);
    OwnedInternet request(WinHttpOpenRequest(connection.get(), L"GET", parts->path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                             WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request) return failWithSystemError();
    // The wait for the response's headers has a time-out of its own (90 s unless set).
    DWORD responseTimeout = static_cast<DWORD>(timeoutMs);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout, sizeof responseTimeout);
    if (wantsCancel(cancelCheck)) return stopCancelled(L"操作已取消");

    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return failWithSystemError();
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return failWithSystemError();

    DWORD status = 0;
    DWORD statusSize = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX)) {
        return failWith(L"无法获取服务器响应状态");
    }
    if (status != 200) {
        lastError = describeStatus(status);
        return false;
    }

    uint64_t total = 0;
    wchar_t lengthText[32] = {};
    DWORD lengthSize = sizeof lengthText;
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, lengthText,
                            &lengthSize, WINHTTP_NO_HEADER_INDEX)) {
        long long length = std::wcstoll(lengthText, nullptr, 10);
        // A negative length is no usable length.
        total = length > 0 ? static_cast<uint64_t>(length) : 0;
    }
    if (total > maxBytes) return failWith(kTooLarge);

    std::vector<char> block(kReadBlock);
    uint64_t received = 0;
    for (;;) {
        if (expired()) return failWith(kTimedOut);
        // Waits for the next bytes, at most one receive time-out; fails when the connection breaks.
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &available)) return failWithSystemError();
        if (available == 0) break;
        if (wantsCancel(cancelCheck)) return stopCancelled(L"下载已取消");
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), block.data(), available < kReadBlock ? available : kReadBlock, &read))
            return failWithSystemError();
        if (read == 0) break;
        if (read > maxBytes - received) return failWith(kTooLarge);
        if (!sink(block.data(), read)) return false;
        received += read;
        if (progress && !progress(received, total)) return stopCancelled(L"下载已取消");
    }
    // A body cut short is a failed transfer, not a damaged package found later.
    if (total > 0 && received != total) return failWith(kIncomplete);
    return received > 0;
}

bool HttpClient::transferOnce(const std::wstring& url, std::string& out, const HttpProgress& progress) {
    out.clear();
    return transferOnce(
        url, kMaxFetchBytes,
        [&out](const char* data, size_t size) {
            out.append(data, size);
            return true;
        },
        progress);
}

bool HttpClient::fetch(const std::wstring& url, std::string& out) {
    out.clear();
    std::string body;
    for (int32_t attempt = 0; attempt < retries; ++attempt) {
        if (transferOnce(url, body, nullptr)) {
            out = std::move(body);
            return true;
        }
        if (attempt < retries - 1) pauseBetweenAttempts(cancelCheck);
    }
    return false;
}

bool HttpClient::downloadToFile(const std::wstring& url, const std::wstring& filePath, const HttpProgress& progress,
                                DownloadedFile& downloaded, uint64_t expectedSize) {
    downloaded = {};
    // Opened once for every attempt and kept open: nobody else may write it meanwhile.
    OwnedFile file(CreateFileW(filePath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        lastError = L"无法创建文件";
        return false;
    }
    const uint64_t limit = expectedSize > 0 && expectedSize < maxDownloadBytes ? expectedSize : maxDownloadBytes;
    for (int32_t attempt = 0; attempt < retries; ++attempt) {
        bool writeFailed = !truncateFile(file.get());
        if (!writeFailed) {
            BlockWriter writer(file.get());
            auto toFile = [&](const char* data, size_t size) { return writer.put(data, size); };
            const bool transferred = transferOnce(url, limit, toFile, progress);
            writeFailed = !writer.finish();
            if (transferred && !writeFailed) {
                downloaded.sha256 = writer.digest();
                downloaded.size = writer.written();
                downloaded.file = std::move(file);
                return true;
            }
        }
        // A file that cannot be written will not be writable on the next attempt either.
        if (writeFailed) {
            lastError = L"无法写入文件";
            return false;
        }
        if (attempt < retries - 1) pauseBetweenAttempts(cancelCheck);
    }
    return false;
}
