// The page's server on real sockets under Wine: bad requests over the wire,
// slow and idle clients, too many connections, many requests at once while
// the state changes, the key on a network address, and a port already taken.
#include "service/web/StatusPage.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class ChangingSource : public StatusSource {
public:
    StatusSnapshot State() override {
        std::lock_guard<std::mutex> g(m);
        StatusSnapshot s;
        s.link = true;
        s.onBattery = onBattery;
        s.state.batteryCharge = charge;
        return s;
    }
    ScheduleSnapshot Schedule() override { return {}; }
    void Set(bool battery, float c) {
        std::lock_guard<std::mutex> g(m);
        onBattery = battery;
        charge = c;
    }

private:
    std::mutex m;
    bool onBattery = false;
    float charge = 100;
};

// from: the loopback address to connect from (another client computer).
SOCKET Connect(int port, const char* from = nullptr) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (from) {
        sockaddr_in b{};
        b.sin_family = AF_INET;
        inet_pton(AF_INET, from, &b.sin_addr);
        bind(s, reinterpret_cast<sockaddr*>(&b), sizeof b);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    DWORD timeout = 10000; // only to turn a hang into a failure
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    return s;
}

// Reads until the server closes; "" on a time-out.
std::string ReadAll(SOCKET s) {
    std::string r;
    char buf[4096];
    for (;;) {
        int n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        r.append(buf, static_cast<size_t>(n));
    }
    return r;
}

int StatusOf(const std::string& reply) {
    if (reply.compare(0, 9, "HTTP/1.1 ") != 0) return -1;
    return std::atoi(reply.c_str() + 9);
}

std::string BodyOf(const std::string& reply) {
    size_t p = reply.find("\r\n\r\n");
    return p == std::string::npos ? "" : reply.substr(p + 4);
}

// Sends raw on a thread of its own (the server may stop reading long before
// the client stops writing) and reads the whole answer.
std::string Exchange(int port, const std::string& raw) {
    SOCKET s = Connect(port);
    if (s == INVALID_SOCKET) return "no connection";
    std::thread sender([&] {
        size_t sent = 0;
        while (sent < raw.size()) {
            int n = send(s, raw.data() + sent,
                         static_cast<int>(std::min<size_t>(raw.size() - sent, 8192)), 0);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
    });
    std::string reply = ReadAll(s);
    shutdown(s, SD_BOTH);
    sender.join();
    closesocket(s);
    return reply;
}

std::string Get(int port, const std::string& target, const std::string& extra = "") {
    return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
}

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA wsa;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    }
    void TearDown() override {
        page.Stop();
        WSACleanup();
    }
    void Start(StatusPageOptions o = {}) {
        o.port = 0;
        if (o.requestTimeoutMs == StatusPageOptions().requestTimeoutMs) o.requestTimeoutMs = 800;
        std::string error;
        ASSERT_TRUE(page.Start(o, &error)) << error;
        port = page.Port();
        ASSERT_GT(port, 0);
    }
    ChangingSource source;
    StatusPage page{source};
    int port = 0;
};

} // namespace

TEST_F(WebServerTest, AnswersBadRequestsClearlyOverTheWire) {
    Start();
    const std::string host = "Host: 127.0.0.1\r\n";
    struct {
        const char* name;
        std::string raw;
        int status;
    } cases[] = {
        {"state", "GET /api/state HTTP/1.1\r\n" + host + "\r\n", 200},
        {"page", "GET / HTTP/1.0\r\n\r\n", 200},
        {"unknown path", "GET /x HTTP/1.1\r\n" + host + "\r\n", 404},
        {"POST", "POST /api/state HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc", 405},
        {"TLS hello on the plain port",
         std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) +
             std::string(500, '\x11') + "\r\n\r\n",
         400},
        {"garbage", "\r\n\r\nhello there\r\n\r\n", 400},
        {"bad query", "GET /api/events?limit=-3 HTTP/1.1\r\n" + host + "\r\n", 400},
        {"large body",
         "POST /api/state HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n" +
             std::string(100000, 'b'),
         413},
        {"megabyte request line", "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"megabyte header",
         "GET / HTTP/1.1\r\n" + host + "X: " + std::string(1 << 20, 'h') + "\r\n\r\n", 431},
        {"HTTP/3", "GET / HTTP/3.0\r\n" + host + "\r\n", 505},
    };
    for (const auto& c : cases) {
        std::string reply = Exchange(port, c.raw);
        EXPECT_EQ(StatusOf(reply), c.status) << c.name << ": " << reply.substr(0, 200);
        if (c.status >= 400) {
            EXPECT_EQ(BodyOf(reply).rfind(std::to_string(c.status) + " ", 0), 0u) << c.name;
        }
    }
    // Every connection thread ends once its answer is out.
    for (int i = 0; i < 100 && page.Stats().active > 0; ++i)
        Sleep(10);
    EXPECT_EQ(page.Stats().active, 0);
}

TEST_F(WebServerTest, SlowClientsTimeOutWithoutHoldingOthersUp) {
    StatusPageOptions o;
    o.requestTimeoutMs = 3000;
    Start(o);
    auto start = Clock::now();
    SOCKET silent = Connect(port);
    ASSERT_NE(silent, INVALID_SOCKET);
    send(silent, "GET / HTTP/1.1\r\n", 16, 0);
    // A client that sends a byte every 100 ms never finishes within the limit.
    std::string trickleReply;
    std::thread trickler([&] {
        SOCKET s = Connect(port);
        std::string raw =
            "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1234567890\r\n\r\n";
        for (char c : raw) {
            if (send(s, &c, 1, 0) != 1) break;
            Sleep(100);
        }
        trickleReply = ReadAll(s);
        closesocket(s);
    });
    // Meanwhile others are served at once.
    for (int i = 0; i < 3; ++i) {
        auto t = Clock::now();
        EXPECT_EQ(StatusOf(Get(port, "/api/state")), 200);
        EXPECT_LT(MsSince(t), 1500); // not after the slow ones' 3 s
    }
    std::string reply = ReadAll(silent);
    closesocket(silent);
    trickler.join();
    EXPECT_EQ(StatusOf(reply), 408) << reply;
    EXPECT_EQ(StatusOf(trickleReply), 408) << trickleReply;
    EXPECT_GE(MsSince(start), 2900);
    EXPECT_LT(MsSince(start), 8000);
}

TEST_F(WebServerTest, IdleConnectionsGiveWayToNewOnes) {
    StatusPageOptions o;
    o.maxConnections = 4;
    o.requestTimeoutMs = 3000;
    Start(o);
    std::vector<SOCKET> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(Connect(port));
    for (int i = 0; i < 100 && page.Stats().active < 4; ++i)
        Sleep(10);
    ASSERT_EQ(page.Stats().active, 4);
    auto t = Clock::now();
    EXPECT_EQ(StatusOf(Get(port, "/api/state")), 200) << "the oldest idle one made room";
    EXPECT_LT(MsSince(t), 1500); // not when an idle one times out after 3 s
    EXPECT_EQ(ReadAll(idle[0]), "") << "closed without an answer";
    for (size_t i = 1; i < idle.size(); ++i)
        EXPECT_EQ(StatusOf(ReadAll(idle[i])), 408);
    for (SOCKET s : idle)
        closesocket(s);
    HttpServer::Counters c = page.Stats();
    EXPECT_EQ(c.evicted, 1);
    EXPECT_EQ(c.refused, 0);
    EXPECT_EQ(c.rejected, 3);
}

// Slow clients (from address from) that reconnect as soon as they are
// dropped, against one client asking for the state every 50 ms: the share
// of its requests answered 200 within a second.
double AvailabilityUnderSlowClients(int port, int slow, const char* from, int ms) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> attackers;
    for (int i = 0; i < slow; ++i)
        attackers.emplace_back([&, i] {
            while (!stop) {
                SOCKET s = Connect(port, from);
                if (s == INVALID_SOCKET) continue;
                // Half never finish the request line, half dribble headers.
                const std::string part = i % 2 ? "GET / HT" : "GET / HTTP/1.1\r\nX-A: ";
                send(s, part.data(), int(part.size()), 0);
                char b[256];
                DWORD t = 200;
                setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&t), sizeof t);
                while (!stop && recv(s, b, sizeof b, 0) < 0 && WSAGetLastError() == WSAETIMEDOUT)
                    if (i % 2 == 0) send(s, "a", 1, 0);
                closesocket(s);
            }
        });
    Sleep(500); // every place taken
    int asked = 0, answered = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        auto t = Clock::now();
        ++asked;
        if (StatusOf(Get(port, "/api/state")) == 200 && MsSince(t) < 1000) ++answered;
        Sleep(50);
    }
    stop = true;
    for (auto& a : attackers)
        a.join();
    return asked ? double(answered) / asked : 0;
}

TEST_F(WebServerTest, SlowClientsCannotKeepOthersOut) {
    StatusPageOptions o;
    o.requestTimeoutMs = 5000;
    Start(o);
    // As many as there are places, from the same address as the page's
    // reader: the oldest give way. More than that from elsewhere: they
    // never hold more than their address's share.
    const struct {
        int Slow;
        const char* From;
    } cases[] = {{16, "127.0.0.1"}, {64, "127.0.0.2"}};
    for (const auto& c : cases) {
        const double share = AvailabilityUnderSlowClients(port, c.Slow, c.From, 4000);
        printf("status page answered %.0f %% of requests with %d slow clients from %s (%ld "
               "evicted, %ld refused)\n",
               share * 100, c.Slow, c.From, page.Stats().evicted, page.Stats().refused);
        EXPECT_GE(share, 0.9) << c.Slow << " slow clients";
    }
}

TEST_F(WebServerTest, ManyClientsAtOnceSeeTheStateAsItChanges) {
    StatusPageOptions o;
    o.maxConnections = 64;
    Start(o);
    std::atomic<int> ok{0}, battery{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                std::string reply = Get(port, "/api/state");
                if (StatusOf(reply) == 200) ++ok;
                if (reply.find("\"onBattery\":true") != std::string::npos) ++battery;
            }
        });
    Sleep(50);
    source.Set(true, 55);
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(ok, 160);
    EXPECT_GT(battery, 0);
    std::string reply = Get(port, "/api/state");
    EXPECT_NE(reply.find("\"onBattery\":true"), std::string::npos);
    EXPECT_NE(reply.find("\"batteryCharge\":{\"value\":55,"), std::string::npos) << reply;
}

TEST_F(WebServerTest, NetworkAddressAsksForTheSharedKey) {
    StatusPageOptions o;
    o.address = "0.0.0.0";
    o.sharedKey = "k3y";
    Start(o);
    std::string reply = Get(port, "/api/state");
    EXPECT_EQ(StatusOf(reply), 401);
    EXPECT_NE(reply.find("WWW-Authenticate: Basic"), std::string::npos);
    EXPECT_EQ(StatusOf(Get(port, "/api/state", "Authorization: Basic YWRtaW46azN5\r\n")), 200);
    auto t = Clock::now();
    EXPECT_EQ(StatusOf(Get(port, "/api/state", "Authorization: Basic YWRtaW46azN6\r\n")), 401);
    EXPECT_GE(MsSince(t), 280); // a wrong key is answered only after a pause
    EXPECT_EQ(page.Url(), "http://127.0.0.1:" + std::to_string(port) + "/");
}

TEST_F(WebServerTest, TakenPortAndBadAddressAreReported) {
    Start();
    ChangingSource other;
    StatusPage second(other);
    StatusPageOptions o;
    o.port = port;
    std::string error;
    EXPECT_FALSE(second.Start(o, &error));
    EXPECT_NE(error.find("cannot bind"), std::string::npos) << error;
    o.port = 0;
    o.address = "127.0.0.300";
    EXPECT_FALSE(second.Start(o, &error));
    EXPECT_NE(error.find("127.0.0.300"), std::string::npos) << error;
    // The first one still answers.
    EXPECT_EQ(StatusOf(Get(port, "/api/state")), 200);
}

TEST_F(WebServerTest, StopEndsPromptlyWithClientsConnected) {
    StatusPageOptions o;
    o.requestTimeoutMs = 10000;
    Start(o);
    SOCKET idle = Connect(port);
    for (int i = 0; i < 100 && page.Stats().active < 1; ++i)
        Sleep(10);
    auto t = Clock::now();
    page.Stop();
    EXPECT_LT(MsSince(t), 3000); // not after the idle client's 10 s
    closesocket(idle);
    EXPECT_EQ(Connect(port), INVALID_SOCKET);
}
