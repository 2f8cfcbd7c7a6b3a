// HttpServer: the small HTTP/1.1 server behind the status page.
//
// One listening thread accepts connections; each connection is served on a
// thread of its own, one request per connection (Connection: close), and
// at most maxConnections at once, maxPerAddress of them from one address.
// A request line must arrive within requestLineTimeoutMs and the whole
// request within requestTimeoutMs (a slow or silent client gets 408 and is
// dropped), and an answer that the client does not take within
// sendTimeoutMs is abandoned. Slow clients cannot keep the others out for
// long: when the places are taken (or the address holds its share), a new
// connection takes the place of the oldest one that is still sending its
// request or still taking its answer, which is closed within 50 ms. Only
// when every place is busy in the handler is the new one answered 503 at
// once and closed. Requests are parsed by HttpRequestParser, whose limits
// bound what a connection holds.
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
    int maxPerAddress = 8;
    int requestLineTimeoutMs = 2000;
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
        long evicted = 0;  // closed, slow, to make room for a new one
        int active = 0;
    };
    Counters Stats() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
