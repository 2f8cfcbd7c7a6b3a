// HttpServer: the small HTTP/1.1 server behind the status page.
//
// One listening thread accepts connections; each connection is served on a
// thread of its own, one request per connection (Connection: close), and
// at most maxConnections at once: beyond that a connection is answered 503
// at once and closed. A request must arrive whole within requestTimeoutMs
// (a slow or silent client gets 408 and is dropped), and an answer that the
// client does not take within sendTimeoutMs is abandoned. Requests are
// parsed by HttpRequestParser, whose limits bound what a connection holds.
// None of this touches the caller's threads: the handler is the only code
// of the caller that runs here, and it must itself be quick (WebApp is).
//
// IPv4 only. Winsock on Windows; elsewhere Start refuses (host tests cover
// the parsing and the answers, not the sockets).
#pragma once

#include "service/web/HttpMessage.h"

#include <functional>
#include <memory>
#include <string>

struct HttpServerOptions {
    std::string address = "127.0.0.1";
    int port = 0; // 0: a free port chosen by the system
    int maxConnections = 16;
    int requestTimeoutMs = 5000;
    int sendTimeoutMs = 5000;
    int authFailureDelayMs = 300; // before a 401 answer goes out
};

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts listening; false with a reason when the address is
    // not an IPv4 address, the port is taken or Winsock fails.
    bool Start(const HttpServerOptions& options, std::string* error);
    // Stops accepting, ends every connection and waits for their threads.
    void Stop();
    int Port() const;

    struct Counters {
        long accepted = 0;
        long refused = 0;  // answered 503: too many at once
        long rejected = 0; // answered 4xx/5xx by the parser or timed out
        int active = 0;
    };
    Counters Stats() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
