/*
 * Serves the status page over Winsock with one accept thread and one detached thread per
 * connection. AcceptLoop polls the listener, and under the mutex Admit decides whether a new
 * socket gets a place, perhaps by evicting an older slow connection. Each admitted connection goes
 * to Serve, which feeds bytes to HttpRequestParser within deadlines, calls the handler, sends the
 * answer and closes. The counters, the thread counts (in total and per address) and the live list
 * are shared by these threads and changed only under mutex. Stop waits on idle until every
 * connection thread is done with this object.
 */
#include "service/web/HttpServer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// Connection threads capture this object's pointer, so it must outlive them, which is what Stop
// waits for.
class HttpServer::Impl {
public:
    // One connection being served. Its thread owns the socket; the accept
    // thread may only ask it to go (evict).
    struct Connection {
        SOCKET socket = INVALID_SOCKET;
        std::string address;
        // Set by Serve only around the handler call. Evict, running on the accept thread, passes
        // over a connection while this is set.
        std::atomic<bool> handling{false}; // in the handler: not to be evicted
        // Set only by Evict, under mutex. Serve and SendAll poll it and then close the socket
        // without draining.
        std::atomic<bool> evict{false};
    };

    explicit Impl(Handler h) : handler(std::move(h)) {}

    bool Start(const HttpServerOptions& o, std::string* error);
    void Stop();
    void AcceptLoop();
    // Under mutex: a place for a connection from address, making one by
    // evicting the oldest slow connection; false: answer 503.
    bool Admit(const std::string& address);
    // Under mutex: marks for eviction the oldest live connection that is not in the handler (from
    // address, when given) and removes it from live and active. Returns false when there is no
    // such connection.
    bool Evict(const std::string* address);
    void Refuse(SOCKET s);
    void Serve(Connection& c);
    void SendAll(Connection& c, const std::string& data);
    void CloseGracefully(SOCKET s);

    Handler handler;
    HttpServerOptions options;
    SOCKET listener = INVALID_SOCKET;
    int port = 0;
    bool wsaStarted = false;
    std::atomic<bool> stopping{false};
    std::thread acceptThread;
    mutable std::mutex mutex;
    std::condition_variable idle;
    Counters counters;
    // Larger than counters.active by the evicted threads that are still ending. Admit caps it at
    // three times maxConnections.
    int threads = 0; // connection threads, evicted ones included
    // Running threads per client address. An entry is erased when its count reaches zero.
    std::map<std::string, int> threadsOf;
    // Holds only connections counted as active. Evict scans from the front, so the oldest eligible
    // one goes first.
    std::list<std::shared_ptr<Connection>> live; // oldest first, not evicted
};

namespace {

// Appends the Winsock error code, so it must run right after the failing call.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what + " (error " + std::to_string(WSAGetLastError()) + ")";
    return false;
}

// Waits up to ms for the socket to become readable; false on time-out.
bool WaitReadable(SOCKET s, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    // Winsock ignores select's first argument. An error returns a negative value and so counts as
    // a time-out.
    return select(0, &set, nullptr, nullptr, &tv) > 0;
}

} // namespace

// The early returns leave Winsock started and the listener open. HttpServer::Start calls Stop
// after a failure to release them.
bool HttpServer::Impl::Start(const HttpServerOptions& o, std::string* error) {
    options = o;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return Fail(error, "WSAStartup failed");
    wsaStarted = true;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // inet_pton accepts only dotted IPv4 text, so a host name is refused here.
    if (inet_pton(AF_INET, o.address.c_str(), &a.sin_addr) != 1) {
        if (error) *error = "not an IPv4 address: " + o.address;
        return false;
    }
    if (o.port < 0 || o.port > 65535) {
        if (error) *error = "not a port number: " + std::to_string(o.port);
        return false;
    }
    a.sin_port = htons(static_cast<u_short>(o.port));
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return Fail(error, "no socket");
    // No other program may bind the same port and take the page's requests.
    BOOL on = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return Fail(error, "cannot bind " + o.address + ":" + std::to_string(o.port));
    if (listen(listener, SOMAXCONN) != 0) return Fail(error, "cannot listen");
    // With port 0, the system picks the port at bind. getsockname reads it back so that Port
    // reports the real one.
    int len = sizeof a;
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return Fail(error, "getsockname failed");
    port = ntohs(a.sin_port);
    // Cleared here, after a possible earlier Stop, so the new accept loop runs.
    stopping = false;
    acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

bool HttpServer::Impl::Evict(const std::string* address) {
    for (auto it = live.begin(); it != live.end(); ++it) {
        if ((*it)->handling || (address && (*it)->address != *address)) continue;
        (*it)->evict = true;
        live.erase(it);
        --counters.active;
        ++counters.evicted;
        return true;
    }
    return false;
}

bool HttpServer::Impl::Admit(const std::string& address) {
    // Evicted threads end within 50 ms; never many more of them than
    // places, in all and for one address.
    if (threads >= 3 * options.maxConnections) return false;
    int mine = 0;
    for (const auto& c : live)
        mine += c->address == address ? 1 : 0;
    // An address that holds its share may push out only one of its own connections, never another
    // client's. If all of them are in the handler, or it already runs three times its share of
    // threads, it gets 503.
    if (mine >= options.maxPerAddress)
        return threadsOf[address] < 3 * options.maxPerAddress && Evict(&address);
    // Below maxConnections a place is free. Otherwise the oldest non-handling connection from any
    // address is evicted.
    return counters.active < options.maxConnections || Evict(nullptr);
}

// The socket is made non-blocking and sent to once, so a client that does not read cannot hold up
// the accept thread. Whatever does not fit in the send buffer is not sent.
void HttpServer::Impl::Refuse(SOCKET s) {
    HttpResponse r = HttpResponse::Error(503, "too many connections; try again");
    r.headers.emplace_back("Retry-After", "1");
    std::string data = r.Serialize();
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    send(s, data.data(), static_cast<int>(data.size()), 0);
    shutdown(s, SD_SEND);
    closesocket(s);
}

void HttpServer::Impl::AcceptLoop() {
    while (!stopping) {
        // Waiting at most 100 ms at a time lets the loop notice stopping.
        if (!WaitReadable(listener, 100)) continue;
        sockaddr_in peer{};
        int len = sizeof peer;
        SOCKET s = accept(listener, reinterpret_cast<sockaddr*>(&peer), &len);
        if (s == INVALID_SOCKET) continue;
        // Held by shared_ptr, so the thread's copy keeps the Connection alive after Evict has
        // dropped it from live.
        auto c = std::make_shared<Connection>();
        c->socket = s;
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        c->address = text;
        // The lock covers Admit and the count changes that follow, because connection threads
        // change the same counts as they end.
        std::unique_lock<std::mutex> lock(mutex);
        ++counters.accepted;
        if (!Admit(c->address)) {
            ++counters.refused;
            lock.unlock();
            Refuse(s);
            continue;
        }
        ++counters.active;
        ++threads;
        ++threadsOf[c->address];
        live.push_back(c);
        lock.unlock();
        try {
            std::thread([this, c] {
                Serve(*c);
                std::lock_guard<std::mutex> g(mutex);
                // Evict already took an evicted connection out of live and active, so only threads
                // and threadsOf remain to undo.
                if (!c->evict) {
                    --counters.active;
                    live.remove(c);
                }
                --threads;
                if (--threadsOf[c->address] == 0) threadsOf.erase(c->address);
                // Wakes Stop, which waits for threads to reach 0.
                idle.notify_all();
            }).detach();
        } catch (...) {
            // No thread to be had: this connection is dropped, the server goes on.
            closesocket(s);
            // std::thread throws std::system_error when no thread can start. The counts taken
            // above are given back exactly as the thread would have given them.
            std::lock_guard<std::mutex> g(mutex);
            if (!c->evict) {
                --counters.active;
                live.remove(c);
            }
            --threads;
            if (--threadsOf[c->address] == 0) threadsOf.erase(c->address);
            // A connection that got no thread is counted as refused, although it was sent no 503
            // answer.
            ++counters.refused;
            idle.notify_all();
        }
    }
}

void HttpServer::Impl::SendAll(Connection& c, const std::string& data) {
    const SOCKET s = c.socket;
    u_long nonBlocking = 1;
    // Non-blocking sends with 50 ms waits let the loop check stopping, evict and the sendTimeoutMs
    // deadline between attempts. Any other send error ends the answer where it stands.
    ioctlsocket(s, FIONBIO, &nonBlocking);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.sendTimeoutMs);
    size_t sent = 0;
    while (sent < data.size() && !stopping && !c.evict &&
           std::chrono::steady_clock::now() < deadline) {
        // At most 64 KiB per send call.
        int chunk = static_cast<int>(std::min<size_t>(data.size() - sent, 64 * 1024));
        int n = send(s, data.data() + sent, chunk, 0);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(s, &set);
            timeval tv{0, 50 * 1000};
            select(0, nullptr, &set, nullptr, &tv);
        } else {
            return;
        }
    }
}

// Ends our side, then reads what the client still sends for a short while,
// so that closing does not reset the connection before it read the answer.
void HttpServer::Impl::CloseGracefully(SOCKET s) {
    // After SD_SEND the client sees the end of the answer. Reading on avoids a reset that could
    // throw away data the client has not yet read. Draining stops at 64 KiB, at 500 ms, when the
    // client closes, or on stopping.
    shutdown(s, SD_SEND);
    char drain[4096];
    size_t drained = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (drained < 64 * 1024 && std::chrono::steady_clock::now() < end && !stopping) {
        if (!WaitReadable(s, 50)) continue;
        int n = recv(s, drain, sizeof drain, 0);
        if (n <= 0) break;
        drained += static_cast<size_t>(n);
    }
    closesocket(s);
}

void HttpServer::Impl::Serve(Connection& c) {
    const SOCKET s = c.socket;
    // Limits any blocking send on this socket to sendTimeoutMs.
    DWORD sendTimeout = static_cast<DWORD>(options.sendTimeoutMs);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeout),
               sizeof sendTimeout);
    HttpRequestParser parser;
    HttpRequestParser::Result result = HttpRequestParser::Result::NeedMore;
    const auto start = std::chrono::steady_clock::now();
    // The request line gets the shorter of the two timeouts. Example with the defaults 2000 and
    // 5000: the line must arrive within 2 s of the start, and the whole request within 5 s.
    const auto lineDeadline =
        start +
        std::chrono::milliseconds(std::min(options.requestLineTimeoutMs, options.requestTimeoutMs));
    const auto deadline = start + std::chrono::milliseconds(options.requestTimeoutMs);
    char buf[2048];
    bool closedEarly = false;
    while (result == HttpRequestParser::Result::NeedMore && !stopping && !c.evict) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        (parser.RequestLineDone() ? deadline : lineDeadline) -
                        std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        // Waits at most 50 ms at a time so that stopping and evict are seen quickly. Leaving at
        // the deadline keeps result at NeedMore, which is answered 408.
        if (!WaitReadable(s, static_cast<int>(std::min<long long>(left, 50)))) continue;
        int n = recv(s, buf, sizeof buf, 0);
        // recv returns 0 when the client closes and a negative value on error. Either way, no
        // answer is sent.
        if (n <= 0) {
            closedEarly = true;
            break;
        }
        result = parser.Feed(buf, static_cast<size_t>(n));
    }
    // Stopping, an early close and eviction all end the connection without an answer.
    if (stopping || closedEarly || c.evict) {
        closesocket(s);
        return;
    }
    HttpResponse response;
    if (result == HttpRequestParser::Result::Complete) {
        // Evict passes over this connection while the handler runs.
        c.handling = true;
        try {
            response = handler(parser.Request());
        } catch (...) {
            // An exception from the handler becomes a 500 answer, which is still sent.
            response = HttpResponse::Error(500);
        }
        c.handling = false;
    } else {
        response = result == HttpRequestParser::Result::Error
                       ? HttpResponse::Error(parser.ErrorStatus(), parser.ErrorDetail())
                       : HttpResponse::Error(408, "the request did not arrive in time");
        std::lock_guard<std::mutex> g(mutex);
        ++counters.rejected;
    }
    // A wrong password waits a little before it is told so: guessing the
    // key costs time, and at most maxConnections guesses run at once.
    if (response.status == 401)
        for (int waited = 0; waited < options.authFailureDelayMs && !stopping; waited += 50)
            Sleep(50);
    // Serialize respects headOnly. SendAll gives up on eviction, stop, a send error or the
    // sendTimeoutMs deadline.
    SendAll(c, response.Serialize());
    // An evicted connection is closed at once, without draining.
    if (c.evict) {
        closesocket(s);
        return;
    }
    CloseGracefully(s);
}

void HttpServer::Impl::Stop() {
    stopping = true;
    // The accept thread is joined first, so no connection is admitted once the wait below begins.
    if (acceptThread.joinable()) acceptThread.join();
    if (listener != INVALID_SOCKET) {
        closesocket(listener);
        listener = INVALID_SOCKET;
    }
    {
        // Connections notice `stopping` within 100 ms, or give up a send
        // after sendTimeoutMs; their threads use this object until then.
        std::unique_lock<std::mutex> lock(mutex);
        // Each connection thread decrements threads under mutex and notifies idle as it ends. A
        // second Stop, or a Stop before Start, finds no thread to join, no listener and threads
        // already 0.
        idle.wait(lock, [this] { return threads == 0; });
    }
    // Winsock is cleaned up only after every thread that uses sockets has ended.
    if (wsaStarted) {
        WSACleanup();
        wsaStarted = false;
    }
}

HttpServer::HttpServer(Handler handler) : impl(new Impl(std::move(handler))) {}

// Stops first, because the detached connection threads reach Impl through its pointer.
HttpServer::~HttpServer() {
    Stop();
}

bool HttpServer::Start(const HttpServerOptions& options, std::string* error) {
    // A running server is stopped before it starts again. After a failed start, Stop releases the
    // socket and Winsock that the early return left open.
    Stop();
    if (impl->Start(options, error)) return true;
    Stop();
    return false;
}

void HttpServer::Stop() {
    impl->Stop();
}

int HttpServer::Port() const {
    return impl->port;
}

HttpServer::Counters HttpServer::Stats() const {
    // Copies the counters under the mutex, so all fields come from the same moment.
    std::lock_guard<std::mutex> g(impl->mutex);
    return impl->counters;
}
