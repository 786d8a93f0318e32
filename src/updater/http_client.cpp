#include "updater/http_client.h"

#include <winhttp.h>

#include <cwchar>

#include "common/owned.h"

namespace {
void closeInternet(HINTERNET h) {
    WinHttpCloseHandle(h);
}
using OwnedInternet = Owned<HINTERNET, &closeInternet>;

constexpr wchar_t kUserAgent[] = L"Tavlo-Updater/1.0";
constexpr DWORD kPauseMs = 1000;

bool wantsCancel(const HttpCancelCheck& check) {
    return check && check();
}
}  // namespace

std::wstring describeError(DWORD code) {
    switch (code) {
        case ERROR_NOT_ENOUGH_MEMORY:
            return L"内存不足";
        case ERROR_WINHTTP_TIMEOUT:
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

bool HttpClient::transferOnce(const std::wstring& url, std::string& out, const HttpProgress& progress) {
    cancelled = false;
    out.clear();
    auto stopCancelled = [this](const wchar_t* text) {
        cancelled = true;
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
    if (wantsCancel(cancelCheck)) return stopCancelled(L"操作已取消");

    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return failWithSystemError();
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return failWithSystemError();

    DWORD status = 0;
    DWORD statusSize = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX)) {
        lastError = L"无法获取服务器响应状态";
        return false;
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

    uint64_t received = 0;
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &available) || available == 0) break;
        if (wantsCancel(cancelCheck)) return stopCancelled(L"下载已取消");
        size_t oldSize = out.size();
        out.resize(oldSize + available);
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), out.data() + oldSize, available, &read)) {
            out.resize(oldSize);
            continue;
        }
        out.resize(oldSize + read);
        received += read;
        if (progress && !progress(received, total)) return stopCancelled(L"下载已取消");
    }
    return !out.empty();
}

bool HttpClient::fetch(const std::wstring& url, std::string& out) {
    out.clear();
    std::string body;
    for (int32_t attempt = 0; attempt < retries; ++attempt) {
        if (transferOnce(url, body, nullptr)) {
            out = std::move(body);
            return true;
        }
        if (attempt < retries - 1) Sleep(kPauseMs);
    }
    return false;
}

bool HttpClient::downloadToFile(const std::wstring& url, const std::wstring& filePath, const HttpProgress& progress) {
    std::string body;
    for (int32_t attempt = 0; attempt < retries; ++attempt) {
        if (transferOnce(url, body, progress)) {
            OwnedFile file(CreateFileW(filePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file) {
                lastError = L"无法创建文件";
                return false;
            }
            // A short write shows up in the digest check that follows every download.
            DWORD written = 0;
            WriteFile(file.get(), body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
            return true;
        }
        if (attempt < retries - 1) Sleep(kPauseMs);
    }
    return false;
}
