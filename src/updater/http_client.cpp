#include "updater/http_client.h"

#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "common/diagnostics.h"
#include "common/owned.h"
#include "common/thread.h"
#include "updater/file_hash.h"

namespace {
void closeInternet(HINTERNET h) {
    WinHttpCloseHandle(h);
}
using OwnedInternet = Owned<HINTERNET, &closeInternet>;

constexpr wchar_t kUserAgent[] = L"Tavlo-Updater/1.0";
// One read: the platform waits until it is full or the body ends, so it is large enough to cost
// little per byte and small enough to report progress often on a slow line.
constexpr DWORD kReadBlock = 256 * 1024;
constexpr size_t kWriteBlock = 1 << 20;
// How often a wait for the attempt, or a pause, looks at the cancel check.
constexpr ULONGLONG kCancelSliceMs = 50;

const wchar_t kTooLarge[] = L"服务器返回的数据超出预期大小";
const wchar_t kIncomplete[] = L"数据接收不完整，连接已中断";
const wchar_t kLonger[] = L"服务器发送的数据多于它声明的长度";
const wchar_t kTimedOut[] = L"连接超时，请检查网络连接";

bool wantsCancel(const HttpCancelCheck& check) {
    return check && check();
}

// One attempt's platform work, done on a thread of the attempt's own: WinHTTP's calls may wait
// for a slow or silent server longer than any deadline (a read waits until its buffer is full),
// and only the client decides how long it waits for them. The client leaves the thread behind at
// its deadline or on a cancel; the thread ends by itself once its call returns, closing its handles.
// Shared by the two, freed by whichever ends last.
struct Attempt {
    UrlParts parts;
    int32_t timeoutMs = 0;

    std::mutex mutex;
    std::condition_variable changed;
    // What the thread has found out, in this order.
    bool answered = false;  // status and headers are in
    bool statusKnown = false;
    DWORD status = 0;
    std::wstring contentLength;
    std::wstring retryAfter;
    std::deque<std::vector<char>> blocks;  // body bytes not yet taken, at most kQueuedBlocks
    bool ended = false;                    // the body is complete
    bool failed = false;
    DWORD error = 0;  // the system or WinHTTP error of the call that failed
    std::atomic<DWORD> secureFailures{0};
    // Set by the client when it no longer waits.
    bool abandoned = false;
};

// Blocks read ahead of the client: the body never piles up in memory however fast it comes.
constexpr size_t kQueuedBlocks = 2;

void CALLBACK onSecureFailure(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD) {
    auto* attempt = reinterpret_cast<Attempt*>(context);
    if (attempt && status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && info)
        attempt->secureFailures.fetch_or(*static_cast<DWORD*>(info));
}

std::wstring queryText(HINTERNET request, DWORD query) {
    wchar_t text[128] = {};
    DWORD size = sizeof text - sizeof text[0];
    if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text, &size, WINHTTP_NO_HEADER_INDEX))
        return {};
    return text;
}

// The attempt's thread: the request from its first byte to its last, unless the client leaves.
void runAttempt(const std::shared_ptr<Attempt>& attempt) {
    Attempt& a = *attempt;
    auto fail = [&a](DWORD code) {
        std::lock_guard<std::mutex> lock(a.mutex);
        a.failed = true;
        a.error = code;
        a.changed.notify_all();
    };
    auto left = [&a] {
        std::lock_guard<std::mutex> lock(a.mutex);
        return a.abandoned;
    };

    OwnedInternet session(
        WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return fail(GetLastError());
    WinHttpSetTimeouts(session.get(), a.timeoutMs, a.timeoutMs, a.timeoutMs, a.timeoutMs);
    OwnedInternet connection(WinHttpConnect(session.get(), a.parts.host.c_str(), a.parts.port, 0));
    if (!connection) return fail(GetLastError());
    DWORD flags = WINHTTP_FLAG_REFRESH | (a.parts.secure ? WINHTTP_FLAG_SECURE : 0);
    OwnedInternet request(WinHttpOpenRequest(connection.get(), L"GET", a.parts.path.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request) return fail(GetLastError());
    // The wait for the response's headers has a time-out of its own (90 s unless set).
    DWORD responseTimeout = static_cast<DWORD>(a.timeoutMs);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout, sizeof responseTimeout);
    // What exactly was wrong with a certificate comes only this way.
    WinHttpSetStatusCallback(request.get(), &onSecureFailure, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
    if (left()) return;

    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            reinterpret_cast<DWORD_PTR>(&a)))
        return fail(GetLastError());
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return fail(GetLastError());
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    const bool statusKnown =
        WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX) != FALSE;
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        a.answered = true;
        a.statusKnown = statusKnown;
        a.status = status;
        a.contentLength = queryText(request.get(), WINHTTP_QUERY_CONTENT_LENGTH);
        a.retryAfter = queryText(request.get(), WINHTTP_QUERY_RETRY_AFTER);
        a.changed.notify_all();
    }
    if (!statusKnown || status != 200) return;

    for (;;) {
        {
            std::unique_lock<std::mutex> lock(a.mutex);
            a.changed.wait(lock, [&a] { return a.abandoned || a.blocks.size() < kQueuedBlocks; });
            if (a.abandoned) return;
        }
        std::vector<char> block(kReadBlock);
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), block.data(), kReadBlock, &read)) return fail(GetLastError());
        std::lock_guard<std::mutex> lock(a.mutex);
        if (read == 0) {
            a.ended = true;
        } else {
            block.resize(read);
            a.blocks.push_back(std::move(block));
        }
        a.changed.notify_all();
        if (read == 0) return;
    }
}

// What went wrong with the server's certificate, as the platform's secure-failure flags say.
std::wstring describeCertificate(DWORD flags) {
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID)
        return describeError(ERROR_WINHTTP_SECURE_CERT_DATE_INVALID);
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID)
        return describeError(ERROR_WINHTTP_SECURE_CERT_CN_INVALID);
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED) return describeError(ERROR_WINHTTP_SECURE_CERT_REVOKED);
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED)
        return describeError(ERROR_WINHTTP_SECURE_CERT_REV_FAILED);
    if (flags & (WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT |
                 WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE))
        return describeError(ERROR_WINHTTP_SECURE_INVALID_CA);
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR)
        return describeError(ERROR_WINHTTP_SECURE_CHANNEL_ERROR);
    return describeError(ERROR_WINHTTP_SECURE_FAILURE);
}

bool writeAll(HANDLE file, const char* data, size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            noteLastError(L"write the downloaded package");
            return false;
        }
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
        // Without a thread of its own every block is taken care of in place.
        thread_.start([this] { loop(); });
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
    Thread thread_;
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
        case WSAECONNRESET:
        case WSAECONNABORTED:
            return L"服务器中断了连接，请稍后重试";
        case ERROR_WINHTTP_RESEND_REQUEST:
            return L"需要重新发送请求";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
            return L"服务器证书已过期";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
            return L"服务器证书名称不匹配";
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            return L"服务器证书无效或不受信任";
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
            return L"服务器证书已被吊销";
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
            return L"无法确认服务器证书是否已被吊销";
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            return L"无法建立安全连接，服务器证书可能无效";
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
            return L"需要客户端证书";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return L"服务器响应无效";
        case ERROR_WINHTTP_REDIRECT_FAILED:
            return L"服务器的重定向被拒绝（从 HTTPS 转向 HTTP，或重定向次数过多）";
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
        lastError_ = L"无法解析 URL";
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

std::optional<uint32_t> parseRetryAfter(const std::wstring& value, const FILETIME& now) {
    const size_t first = value.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return std::nullopt;
    const size_t last = value.find_last_not_of(L" \t");
    const std::wstring text = value.substr(first, last - first + 1);
    if (text.find_first_not_of(L"0123456789") == std::wstring::npos) {
        uint64_t seconds = 0;
        for (wchar_t c : text) {
            seconds = seconds * 10 + static_cast<uint64_t>(c - L'0');
            if (seconds > UINT32_MAX / 1000) return UINT32_MAX;
        }
        return static_cast<uint32_t>(seconds * 1000);
    }
    // Every form of an HTTP date names a weekday or month and a time of day; the platform's parser
    // makes a date of anything.
    const bool dateLike = text.find(L':') != std::wstring::npos &&
                          std::any_of(text.begin(), text.end(), [](wchar_t c) { return std::iswalpha(c) != 0; });
    SYSTEMTIME when{};
    FILETIME whenFile{};
    if (!dateLike || !WinHttpTimeToSystemTime(text.c_str(), &when) || !SystemTimeToFileTime(&when, &whenFile))
        return std::nullopt;
    auto ticks = [](const FILETIME& time) {
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    const uint64_t at = ticks(whenFile);
    const uint64_t from = ticks(now);
    if (at <= from) return 0u;
    const uint64_t ms = (at - from) / 10000;  // file times count 100 ns
    return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

bool HttpClient::transferOnce(const std::wstring& url, const HttpBodyTarget& target, const HttpProgress& progress) {
    cancelled_ = false;
    retryAfterMs_.reset();
    auto stopCancelled = [this](const wchar_t* text) {
        cancelled_ = true;
        lastError_ = text;
        return false;
    };
    auto failWith = [this](const wchar_t* text) {
        lastError_ = text;
        return false;
    };

    if (wantsCancel(cancelCheck_)) return stopCancelled(L"操作已取消");
    std::optional<UrlParts> parts = parseUrl(url);
    if (!parts) return false;
    if (wantsCancel(cancelCheck_)) return stopCancelled(L"操作已取消");

    auto attempt = std::make_shared<Attempt>();
    attempt->parts = *parts;
    attempt->timeoutMs = timeoutMs_;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(deadlineMs_ > 0 ? deadlineMs_ : 0);
    if (!startDetachedThread([attempt] { runAttempt(attempt); })) return failWith(L"内存不足");
    // However this attempt ends, its thread stops at its next chance.
    struct Leave {
        Attempt& attempt;
        ~Leave() {
            std::lock_guard<std::mutex> lock(attempt.mutex);
            attempt.abandoned = true;
            attempt.changed.notify_all();
        }
    } leave{*attempt};

    // Waits until the attempt's thread has news; false past the deadline or on a cancel.
    auto await = [&](const auto& news, const wchar_t* cancelText) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(attempt->mutex);
                const ULONGLONG now = GetTickCount64();
                if (news()) return true;
                if (now >= deadline) {
                    noteFailure(L"HTTP GET from " + parts->host + L" within the deadline", ERROR_WINHTTP_TIMEOUT);
                    return failWith(kTimedOut);
                }
                const ULONGLONG slice = deadline - now < kCancelSliceMs ? deadline - now : kCancelSliceMs;
                if (attempt->changed.wait_for(lock, std::chrono::milliseconds(slice), news)) return true;
            }
            if (wantsCancel(cancelCheck_)) return stopCancelled(cancelText);
        }
    };
    auto failed = [&] {
        noteFailure(L"HTTP GET from " + parts->host, attempt->error);
        const DWORD flags = attempt->secureFailures.load();
        lastError_ = attempt->error == ERROR_WINHTTP_SECURE_FAILURE && flags != 0 ? describeCertificate(flags)
                                                                                  : describeError(attempt->error);
        return false;
    };

    if (!await([&] { return attempt->answered || attempt->failed; }, L"操作已取消")) return false;
    std::wstring contentLength;
    {
        std::lock_guard<std::mutex> lock(attempt->mutex);
        if (!attempt->answered) return failed();
        if (!attempt->statusKnown) return failWith(L"无法获取服务器响应状态");
        if (attempt->status != 200) {
            lastError_ = describeStatus(attempt->status);
            FILETIME now{};
            GetSystemTimeAsFileTime(&now);
            if (!attempt->retryAfter.empty()) retryAfterMs_ = parseRetryAfter(attempt->retryAfter, now);
            return false;
        }
        contentLength = attempt->contentLength;
    }

    uint64_t total = 0;
    if (!contentLength.empty()) {
        long long length = std::wcstoll(contentLength.c_str(), nullptr, 10);
        // A negative length is no usable length.
        total = length > 0 ? static_cast<uint64_t>(length) : 0;
    }
    if (total > target.maxBytes) return failWith(kTooLarge);

    uint64_t received = 0;
    for (;;) {
        if (!await([&] { return !attempt->blocks.empty() || attempt->ended || attempt->failed; }, L"下载已取消"))
            return false;
        std::vector<char> block;
        {
            std::lock_guard<std::mutex> lock(attempt->mutex);
            if (attempt->blocks.empty()) {
                if (attempt->ended) break;
                return failed();
            }
            block = std::move(attempt->blocks.front());
            attempt->blocks.pop_front();
            attempt->changed.notify_all();
        }
        if (wantsCancel(cancelCheck_)) return stopCancelled(L"下载已取消");
        const uint64_t read = block.size();
        // A chunked body read past the Content-Length it also announced.
        if (total > 0 && read > total - received) return failWith(kLonger);
        if (read > target.maxBytes - received) return failWith(kTooLarge);
        if (target.sink && !target.sink(block.data(), block.size())) return false;
        received += read;
        if (progress && !progress(received, total)) return stopCancelled(L"下载已取消");
    }
    // A body cut short is a failed transfer, not a damaged package found later.
    if (total > 0 && received != total) return failWith(kIncomplete);
    if (total == 0 && received > 0 && target.whole && !target.whole(received)) return failWith(kIncomplete);
    return received > 0;
}

bool HttpClient::transferOnce(const std::wstring& url, std::string& out, const HttpProgress& progress) {
    out.clear();
    HttpBodyTarget target;
    target.sink = [&out](const char* data, size_t size) {
        out.append(data, size);
        return true;
    };
    return transferOnce(url, target, progress);
}

void HttpClient::pauseBeforeNextAttempt() const {
    const int32_t own = pauseMs_ > 0 ? pauseMs_ : 0;
    const uint32_t cap = maxRetryAfterMs_ > 0 ? static_cast<uint32_t>(maxRetryAfterMs_) : 0;
    const DWORD ms = retryAfterMs_ ? (*retryAfterMs_ < cap ? *retryAfterMs_ : cap) : static_cast<DWORD>(own);
    if (pause_) {
        pause_(ms);
        return;
    }
    const ULONGLONG end = GetTickCount64() + ms;
    for (ULONGLONG now = GetTickCount64(); now < end && !wantsCancel(cancelCheck_); now = GetTickCount64()) {
        const ULONGLONG left = end - now;
        Sleep(static_cast<DWORD>(left < kCancelSliceMs ? left : kCancelSliceMs));
    }
}

bool HttpClient::fetch(const std::wstring& url, std::string& out, const HttpDocumentCheck& whole) {
    out.clear();
    std::string body;
    HttpBodyTarget target;
    target.sink = [&body](const char* data, size_t size) {
        body.append(data, size);
        return true;
    };
    if (whole) target.whole = [&](uint64_t) { return whole(body); };
    for (int32_t attempt = 0; attempt < retries_; ++attempt) {
        body.clear();
        if (transferOnce(url, target, nullptr)) {
            out = std::move(body);
            return true;
        }
        if (attempt < retries_ - 1) pauseBeforeNextAttempt();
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
        noteLastError(L"make " + filePath);
        lastError_ = L"无法创建文件";
        return false;
    }
    HttpBodyTarget target;
    target.maxBytes = expectedSize > 0 && expectedSize < maxDownloadBytes_ ? expectedSize : maxDownloadBytes_;
    if (expectedSize > 0) target.whole = [expectedSize](uint64_t received) { return received == expectedSize; };
    for (int32_t attempt = 0; attempt < retries_; ++attempt) {
        bool writeFailed = !truncateFile(file.get());
        if (!writeFailed) {
            BlockWriter writer(file.get());
            target.sink = [&writer](const char* data, size_t size) { return writer.put(data, size); };
            const bool transferred = transferOnce(url, target, progress);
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
            lastError_ = L"无法写入文件";
            return false;
        }
        if (attempt < retries_ - 1) pauseBeforeNextAttempt();
    }
    return false;
}
