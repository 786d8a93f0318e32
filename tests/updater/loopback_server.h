// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests and benchmark:
// one thread per connection, one response per connection, then close.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LoopbackResponse {
    int status = 200;
    std::string body;
    bool sendContentLength = true;
    std::vector<std::string> headers;  // extra header lines without CRLF
    // When not 0: send this many body bytes, pause pauseMs, then send the rest.
    size_t firstPart = 0;
    int pauseMs = 0;

    // Hostile servers.
    bool silent = false;           // read the request, then never answer
    size_t closeAfter = SIZE_MAX;  // close the connection after this many body bytes
    bool endless = false;          // send the body again and again until the client goes
    int dripMs = 0;                // send the body one byte at a time, this far apart
    int headerDripMs = 0;          // after the status line, one more header line this far apart, for ever
    bool chunked = false;          // Transfer-Encoding: chunked, chunkSize bytes a chunk; closeAfter cuts it
    size_t chunkSize = 4096;
    bool reset = false;          // end a cut-off connection with a reset instead of a close
    bool resetAtOnce = false;    // read the request, then reset the connection without a word
    int64_t contentLength = -1;  // the Content-Length to announce when not the body's size
};

class LoopbackServer {
public:
    using Handler = std::function<LoopbackResponse(const std::string& path)>;

    // port 0 picks a free one.
    explicit LoopbackServer(Handler handler, uint16_t port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool listening() const { return listener_ != INVALID_SOCKET; }
    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path
    std::wstring url(const std::string& path) const;
    // GET requests seen so far, by path.
    std::vector<std::string> requests() const;
    size_t requestCount() const { return requests().size(); }

private:
    void acceptLoop();
    void serve(SOCKET client);
    void pause(int ms) const;

    Handler handler_;
    SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::thread> connections_;
    std::atomic<bool> stopping_{false};
};

// A loopback port that nobody listens on (connections are refused).
uint16_t closedLoopbackPort();

// Serves a fixed map of path -> response; anything else is a 404.
LoopbackServer::Handler fixedResponses(std::vector<std::pair<std::string, LoopbackResponse>> routes);
