#include "updater/loopback_server.h"

#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
struct WinsockInit {
    WinsockInit() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

// The static local runs WSAStartup once, on the first call, even with several threads. It has to
// come before any socket call, which would fail otherwise.
void ensureWinsock() {
    static WinsockInit init;
}

const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// send may take fewer bytes than offered, so the loop moves on by what it took. After a false
// result part of the data may already be out.
bool sendAll(SOCKET s, const char* data, size_t size) {
    while (size > 0) {
        int chunk = static_cast<int>(size > (1 << 20) ? (1 << 20) : size);
        int sent = send(s, data, chunk, 0);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Returns a bound socket that does not listen yet and that the caller must close, or
// INVALID_SOCKET. With port 0 the system chooses, and portOf tells what it chose.
SOCKET bindLoopback(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    BOOL reuse = TRUE;
    if (port != 0) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// A linger time of zero makes the close send a reset.
void resetConnection(SOCKET s) {
    linger abort{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    closesocket(s);
}

uint16_t portOf(SOCKET s) {
    sockaddr_in address{};
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}
}  // namespace

// After a failure the object exists without a thread, listening() is false and port() is 0. The
// thread starts last because acceptLoop reads listener_.
LoopbackServer::LoopbackServer(Handler handler, uint16_t port) : handler_(std::move(handler)) {
    ensureWinsock();
    listener_ = bindLoopback(port);
    if (listener_ == INVALID_SOCKET) return;
    if (listen(listener_, 64) != 0) {
        closesocket(listener_);
        listener_ = INVALID_SOCKET;
        return;
    }
    port_ = portOf(listener_);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    // Must precede the close: closing makes the blocked accept fail, and acceptLoop returns only
    // if it then finds the flag set.
    stopping_ = true;
    if (listener_ != INVALID_SOCKET) {
        closesocket(listener_);
        listener_ = INVALID_SOCKET;
    }
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> connections;
    {
        // The threads are joined without the lock, because a serve still running needs mutex_ to
        // record its path and would deadlock with a join made under it.
        std::lock_guard<std::mutex> lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& t : connections) t.join();
}

std::wstring LoopbackServer::url(const std::string& path) const {
    std::string text = "http://127.0.0.1:" + std::to_string(port_) + path;
    return std::wstring(text.begin(), text.end());
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void LoopbackServer::acceptLoop() {
    for (;;) {
        SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) {
            // Without a stop the failure is taken as passing, and the short sleep keeps the
            // retries from spinning.
            if (stopping_) return;
            Sleep(10);
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.emplace_back([this, client] { serve(client); });
    }
}

void LoopbackServer::pause(int ms) const {
    // In short steps: a server that is going away does not finish its pauses.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
    for (ULONGLONG now = GetTickCount64(); now < end && !stopping_; now = GetTickCount64())
        Sleep(static_cast<DWORD>(end - now < 20 ? end - now : 20));
}

// Owns the socket and closes it on every return. The order of the checks ranks the options:
// silent, resetAtOnce, headerDripMs, then for the body chunked, dripMs, endless and firstPart.
void LoopbackServer::serve(SOCKET client) {
    // A client that never closes must not hold the server's end for good.
    DWORD timeoutMs = 10000;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    // Nor one that stops reading (an endless body): a send that cannot go on gives up.
    DWORD sendTimeoutMs = 2000;
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeoutMs), sizeof sendTimeoutMs);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
        // Compares only what has arrived, so a first piece "GE" may still become a GET, while "PO"
        // ends the loop at once.
        size_t head = request.size() < 4 ? request.size() : 4;
        if (request.compare(0, head, "GET ", head) != 0) break;  // not HTTP (a TLS handshake, say)
    }
    // Only well-formed GETs count (a TLS handshake is not one).
    if (request.rfind("GET ", 0) != 0 || request.find("\r\n\r\n") == std::string::npos) {
        closesocket(client);
        return;
    }
    size_t pathEnd = request.find(' ', 4);
    std::string path = request.substr(4, pathEnd == std::string::npos ? std::string::npos : pathEnd - 4);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the handler runs, so requests that get silence or a reset count too.
        requests_.push_back(path);
    }
    // Runs on the connection's own thread without the lock, so a handler must cope with parallel
    // calls.
    LoopbackResponse response = handler_(path);
    if (response.silent) {
        while (!stopping_) Sleep(20);
        closesocket(client);
        return;
    }
    if (response.resetAtOnce) {
        resetConnection(client);
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
    if (response.headerDripMs > 0) {
        // Headers that never end: one line now and then, each well within any receive time-out.
        bool ok = sendAll(client, head.data(), head.size());
        for (int line = 0; ok && !stopping_; ++line) {
            pause(response.headerDripMs);
            const std::string text = "X-Slow-" + std::to_string(line) + ": waiting\r\n";
            ok = sendAll(client, text.data(), text.size());
        }
        closesocket(client);
        return;
    }
    const std::string& body = response.body;
    if (response.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (response.sendContentLength) {
        // A length of 100 announced for a body of 10 bytes leaves the client 90 bytes short when
        // the connection ends.
        const int64_t announced =
            response.contentLength >= 0 ? response.contentLength : static_cast<int64_t>(body.size());
        head += "Content-Length: " + std::to_string(announced) + "\r\n";
    }
    for (const auto& line : response.headers) head += line + "\r\n";
    head += "Connection: close\r\n\r\n";
    bool ok = sendAll(client, head.data(), head.size());
    const size_t length = response.closeAfter < body.size() ? response.closeAfter : body.size();
    if (response.chunked) {
        // Whole chunks up to the cut, then the part of the next one that precedes it.
        for (size_t at = 0; ok && at < length; at += response.chunkSize) {
            // size is what the chunk announces, sent what goes out. With a body of 10000,
            // chunkSize 4096 and closeAfter 5000, the second chunk announces 4096 but stops after
            // 904 bytes. chunkSize must be above 0, or at would not advance.
            const size_t size = body.size() - at < response.chunkSize ? body.size() - at : response.chunkSize;
            const size_t sent = length - at < size ? length - at : size;
            char sizeLine[32];
            snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", size);
            ok = sendAll(client, sizeLine, strlen(sizeLine)) && sendAll(client, body.data() + at, sent);
            if (ok && sent == size) ok = sendAll(client, "\r\n", 2);
        }
        // The final zero chunk follows a whole body only; its absence tells the client of the cut.
        if (ok && length == body.size()) sendAll(client, "0\r\n\r\n", 5);
    } else if (response.dripMs > 0) {
        // One byte at a time, round and round when endless; ends when the client or the server goes.
        for (size_t at = 0; ok && !stopping_ && !body.empty() && (response.endless || at < length); ++at) {
            ok = sendAll(client, &body[at % body.size()], 1);
            pause(response.dripMs);
        }
    } else if (response.endless) {
        while (ok && !stopping_ && !body.empty()) ok = sendAll(client, body.data(), body.size());
    } else {
        // A firstPart that is 0 or not below length means no pause, and everything goes out from
        // offset 0.
        size_t first = response.firstPart < length ? response.firstPart : 0;
        if (ok && first > 0) {
            ok = sendAll(client, body.data(), first);
            pause(response.pauseMs);
        }
        if (ok) sendAll(client, body.data() + first, length - first);
    }
    if (length < body.size() || response.endless) {
        // Cut off mid-body, or a client that stopped reading an endless one: close or reset at once.
        if (response.reset) {
            resetConnection(client);
        } else {
            closesocket(client);
        }
        return;
    }
    // Ends only the sending side, so the client sees the end of the reply while the loop below
    // waits for it to close or for the receive time-out.
    shutdown(client, SD_SEND);
    // Let the client read everything before the socket goes.
    while (recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    closesocket(client);
}

uint16_t closedLoopbackPort() {
    ensureWinsock();
    SOCKET s = bindLoopback(0);
    if (s == INVALID_SOCKET) return 1;
    uint16_t port = portOf(s);
    closesocket(s);
    return port;
}

// Copies of the handler share one table through the shared_ptr. It does not change after this, so
// connection threads read it without a lock. Paths must match whole, query included, and the first
// of two equal routes wins.
LoopbackServer::Handler fixedResponses(std::vector<std::pair<std::string, LoopbackResponse>> routes) {
    auto table = std::make_shared<std::vector<std::pair<std::string, LoopbackResponse>>>(std::move(routes));
    return [table](const std::string& path) {
        for (const auto& [route, response] : *table)
            if (route == path) return response;
        LoopbackResponse missing;
        missing.status = 404;
        missing.body = "missing";
        return missing;
    };
}
