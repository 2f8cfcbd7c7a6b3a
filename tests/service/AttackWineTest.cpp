// upssrv.exe under Wine, attacked from the network: a flood of wrong keys
// and a connection that keeps sending after its refusal while the mains
// fail (the shutdown still comes on time, the state stays current, the
// event log keeps its power events); a relay that injects, replays and
// drops lines between a client and the service; and a storm of a thousand
// connections while a client is served. The figures are printed.
#include "netproto/Handshake.h"
#include "netproto/Hmac.h"
#include "netproto/LineFramer.h"
#include "service/Control.h"
#include "service/ControlPipe.h"
#include "service/LogRecords.h"
#include "service/Policy.h"
#include "support/log/LogClass.h"
#include "tests/common/ServiceFixture.h"

#include <gtest/gtest.h>

#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>

using namespace svc_test;
using upssrv::EventRecord;

namespace {

const char Key[] = "attack test key, long enough";

// A blocking connection to the service's port from the loopback address
// from (127.0.0.1 when null); INVALID_SOCKET when it fails.
SOCKET Dial(int port, const char* from = nullptr, DWORD timeoutMs = 5000) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (from) {
        sockaddr_in b{};
        b.sin_family = AF_INET;
        inet_pton(AF_INET, from, &b.sin_addr);
        bind(s, reinterpret_cast<sockaddr*>(&b), sizeof b);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(u_short(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeoutMs), sizeof timeoutMs);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&timeoutMs), sizeof timeoutMs);
    return s;
}

bool ReadLine(SOCKET s, netproto::LineFramer& f, std::string& line) {
    char b[512];
    while (!f.Next(line)) {
        const int n = recv(s, b, sizeof b, 0);
        if (n <= 0 || !f.Feed(b, size_t(n))) return false;
    }
    return true;
}

// Connects, answers the greeting with a wrong key's proof; then, when
// stream, keeps sending until the service closes. true: "ERR auth" came.
bool WrongKey(int port, bool stream, const std::atomic<bool>& stop) {
    SOCKET s = Dial(port);
    if (s == INVALID_SOCKET) return false;
    netproto::LineFramer f;
    netproto::ClientHandshake hs("not the key at all, wrong", netproto::NewNonce(),
                                 netproto::SystemHmacSha256);
    std::string line, auth;
    bool refused = false;
    if (ReadLine(s, f, line) && hs.OnLine(line, auth) == netproto::HandshakeStep::Pending) {
        auth += "\n";
        send(s, auth.data(), int(auth.size()), 0);
        if (stream) {
            const std::string junk(4096, 'x');
            while (!stop && send(s, junk.data(), int(junk.size()), 0) > 0) {
            }
            refused = true;
        } else {
            refused = ReadLine(s, f, line) && line == "ERR auth";
        }
    }
    closesocket(s);
    return refused;
}

// The loop's answer time: STATUS over the control pipe, which the loop
// answers between two passes, every 50 ms.
class LoopProbe {
public:
    explicit LoopProbe(const std::string& dir) {
        Thread = std::thread([this, dir] {
            while (!Stop) {
                std::string answer, error;
                const int64_t t = NowMs();
                const bool ok = upssrv::AskPipe(upssrv::PipeNameFor(dir), "STATUS", answer, error);
                const int64_t dt = NowMs() - t;
                if (ok) Worst = std::max<int64_t>(Worst, dt);
                Sleep(50);
            }
        });
    }
    ~LoopProbe() { Finish(); }
    int64_t Finish() {
        Stop = true;
        if (Thread.joinable()) Thread.join();
        return Worst;
    }

private:
    std::atomic<bool> Stop{false};
    std::atomic<int64_t> Worst{0};
    std::thread Thread;
};

class AttackTest : public ServiceFixture {
protected:
    static void SetUpTestSuite() {
        ServiceFixture::SetUpTestSuite();
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
    }

    void SetUp() override {
        MakeUpsDir("atk");
        Rec.ShutdownUps = 0;
        Rec.ShutdownTime = 30;
    }

    void Run(const std::string& scenario) { RunService(scenario, Key); }
};

int CountCode(const std::vector<EventRecord>& log, int code) {
    return int(std::count_if(log.begin(), log.end(),
                             [code](const EventRecord& r) { return r.Code == code; }));
}

} // namespace

TEST_F(AttackTest, WrongKeyFloodAndStreamDuringAMainsFailure) {
    // A full event log: every record added rewrites the whole file.
    {
        std::ofstream f(Dir + "logevt.qvl", std::ios::binary);
        const EventRecord old = upssrv::MakeEventRecord(12, 0, "an old record");
        for (int i = 0; i < upssrv::EventLogMaxRecords; ++i) {
            const int32_t t = 1700000000 + i;
            f.write(reinterpret_cast<const char*>(&t), 4);
            f.write(reinterpret_cast<const char*>(&old), sizeof old);
        }
    }
    Rec.Autonomy = 6000; // beyond the debounce, so the autonomy alone sets the time
    Rec.ShutdownTime = 30;
    Run("[UPS]\nFAMILY = 1\n[EVENTS]\n10 = MAINS OFF\n");
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    ASSERT_NE(client.Wait("STATE ", 5000), "");

    std::atomic<bool> stop{false};
    std::atomic<long> refused{0};
    std::vector<std::thread> attackers;
    for (int i = 0; i < 8; ++i)
        attackers.emplace_back([&] {
            while (!stop)
                if (WrongKey(Service.Port, false, stop)) ++refused;
        });
    attackers.emplace_back([&] {
        while (!stop)
            WrongKey(Service.Port, true, stop);
    });
    const int64_t floodStart = NowMs();
    LoopProbe probe(Dir);

    int64_t onBattery = 0, shutdown = 0, stateAt = 0;
    const std::string onb = client.WaitEvent("ONBATTERY", 40000, &onBattery);
    const std::string shut = client.WaitEvent("SHUTDOWN reason=autonomy", 20000, &shutdown);
    const std::string state = client.Wait("STATE link=1 onbattery=1", 1000, &stateAt);
    const int64_t worst = probe.Finish();
    stop = true;
    for (auto& a : attackers)
        a.join();
    const double seconds = double(NowMs() - floodStart) / 1000.0;
    ASSERT_NE(onb, "") << "the mains failure is noticed";
    ASSERT_NE(shut, "") << "the shutdown comes";
    const int64_t late = shutdown - onBattery - Rec.Autonomy;
    printf("wrong-key flood: %ld refused in %.1f s (%.0f a second) with a stream beside it;\n"
           "  SHUTDOWN %lld ms after the autonomy, the loop's longest answer %lld ms\n",
           long(refused), seconds, refused / seconds, (long long)late, (long long)worst);
    EXPECT_GT(refused, 50) << "the flood ran";
    EXPECT_LT(std::abs(late), 1000) << "the shutdown at its time, within a second";
    ASSERT_NE(state, "") << "STATE follows the mains at once";
    EXPECT_LT(stateAt - onBattery, 1000);
    EXPECT_LT(worst, 1000) << "the loop never waits on the network";

    Service.Stop();
    const std::vector<EventRecord> log = EventLog();
    EXPECT_GE(CountCode(log, upssrv::LogMainsLost), 1);
    EXPECT_GE(CountCode(log, upssrv::LogShutdownStarted), 1);
    int refusalRecords = CountCode(log, upssrv::LogClientRefused), counted = 0;
    for (const EventRecord& r : log)
        if (r.Code == upssrv::LogClientRefused) counted += r.Value;
    EXPECT_LE(refusalRecords, 8) << "a few summaries, not a record per refusal";
    EXPECT_GE(counted, refused) << "with their counts";
}

namespace {

// A relay between a client and the service that passes bytes both ways and
// lets the test meddle with the service's lines to the client.
class Relay {
public:
    // meddle: for the service's line number n (0 the greeting), the bytes
    // to pass on instead of the line (with line ends).
    using Meddler = std::function<std::string(int n, const std::string& line)>;

    Relay(int servicePort, Meddler meddle) : Meddle(std::move(meddle)) {
        Listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof a;
        bind(Listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(Listener, 4);
        getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        Thread = std::thread([this, servicePort] {
            Client = accept(Listener, nullptr, nullptr);
            Service = Dial(servicePort, nullptr, 60000);
            if (Client == INVALID_SOCKET || Service == INVALID_SOCKET) return;
            std::thread up([this] {
                char b[4096];
                int n;
                while ((n = recv(Client, b, sizeof b, 0)) > 0)
                    send(Service, b, n, 0);
                shutdown(Service, SD_SEND);
            });
            netproto::LineFramer f;
            char b[4096];
            int n, count = 0;
            while ((n = recv(Service, b, sizeof b, 0)) > 0 && f.Feed(b, size_t(n))) {
                std::string line;
                while (f.Next(line)) {
                    const std::string out = Meddle(count++, line);
                    send(Client, out.data(), int(out.size()), 0);
                }
            }
            shutdown(Client, SD_SEND);
            up.join();
        });
    }

    // Bytes to the service as if the client sent them.
    void ToService(const std::string& bytes) { send(Service, bytes.data(), int(bytes.size()), 0); }

    ~Relay() {
        closesocket(Listener);
        if (Client != INVALID_SOCKET) shutdown(Client, SD_BOTH);
        if (Service != INVALID_SOCKET) shutdown(Service, SD_BOTH);
        if (Thread.joinable()) Thread.join();
        closesocket(Client);
        closesocket(Service);
    }

    int Port = 0;

private:
    Meddler Meddle;
    SOCKET Listener = INVALID_SOCKET;
    std::atomic<SOCKET> Client{INVALID_SOCKET}, Service{INVALID_SOCKET};
    std::thread Thread;
};

// upswatch.exe with the key on its standard input against port for
// seconds; what it printed.
std::string RunUpswatch(int port, const std::string& key, int seconds) {
    std::string out;
    RunProgram("upswatch.exe",
               "--port " + std::to_string(port) + " --seconds " + std::to_string(seconds),
               key + "\n", &out);
    return out;
}

} // namespace

TEST_F(AttackTest, RelayThatMeddlesIsCaughtOnBothSidesAndAStormHoldsNobodyUp) {
    Run("[UPS]\nFAMILY = 1\n");
    const std::string injected = "EVENT 7 SHUTDOWN reason=command left=-1\n";
    // Lines from the service: 0 greeting, 1 OK, 2 STATE, then answers.
    struct Case {
        const char* Name;
        Relay::Meddler Meddle;
        const char* Why;
    };
    std::string kept;
    const Case cases[] = {
        {"injected shutdown",
         [&](int n, const std::string& l) { return l + "\n" + (n == 2 ? injected : ""); },
         "without a MAC"},
        {"replayed line",
         [&](int n, const std::string& l) { return l + "\n" + (n == 2 ? l + "\n" : ""); },
         "out of turn"},
        {"dropped line",
         [&](int n, const std::string& l) { return n == 3 ? std::string() : l + "\n"; },
         "out of turn"},
    };
    for (const Case& c : cases) {
        Relay relay(Service.Port, c.Meddle);
        TestClient client;
        ASSERT_EQ(client.Connect(relay.Port, Key), "OK") << c.Name;
        client.Send("PING");
        client.Send("PING");
        for (int i = 0; i < 100 && client.Refused().empty(); ++i)
            Sleep(50);
        EXPECT_NE(client.Refused().find(c.Why), std::string::npos)
            << c.Name << ": " << client.Refused();
        EXPECT_TRUE(client.Kinds().empty()) << c.Name << ": no event got through";
    }
    {
        // The real small client, told to shut down by the relay.
        Relay relay(Service.Port, cases[0].Meddle);
        const std::string out = RunUpswatch(relay.Port, Key, 4);
        EXPECT_NE(out.find("line refused"), std::string::npos) << out;
        EXPECT_EQ(out.find("would shut this computer down"), std::string::npos) << out;
    }
    {
        // A line injected toward the service closes the connection there.
        Relay relay(Service.Port, [](int, const std::string& l) { return l + "\n"; });
        TestClient client;
        ASSERT_EQ(client.Connect(relay.Port, Key), "OK");
        relay.ToService("STATUS\n");
        for (int i = 0; i < 100 && !client.ClosedByServer(); ++i)
            Sleep(50);
        EXPECT_TRUE(client.ClosedByServer());
    }

    // A storm of 1000 connections from 63 addresses while a client pings.
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    std::atomic<bool> stop{false}, storming{false};
    std::atomic<int64_t> worstPing{0}, calmPing{0};
    std::atomic<int> pings{0};
    std::thread pinger([&] {
        while (!stop) {
            const size_t seen = client.All().size();
            const bool during = storming;
            const int64_t t = NowMs();
            client.Send("PING");
            if (client.Wait("PONG", 10000, nullptr, seen) == "") break;
            std::atomic<int64_t>& worst = during ? worstPing : calmPing;
            worst = std::max<int64_t>(worst, NowMs() - t);
            pings += during ? 1 : 0;
            Sleep(20);
        }
    });
    {
        LoopProbe calm(Dir);
        Sleep(2000);
        printf("before the storm: PING answered within %lld ms, the loop's longest answer %lld "
               "ms\n",
               (long long)calmPing.load(), (long long)calm.Finish());
    }
    LoopProbe probe(Dir);
    storming = true;
    std::vector<std::vector<SOCKET>> held(4);
    std::vector<std::thread> stormers;
    const int64_t stormStart = NowMs();
    for (int t = 0; t < 4; ++t)
        stormers.emplace_back([&, t] {
            for (int i = t; i < 1000; i += 4) {
                const std::string from = "127.0.1." + std::to_string(2 + i / 16);
                SOCKET s = Dial(Service.Port, from.c_str());
                if (s != INVALID_SOCKET) held[t].push_back(s);
            }
        });
    for (auto& s : stormers)
        s.join();
    const int64_t stormMs = NowMs() - stormStart;
    Sleep(1000);
    stop = true;
    pinger.join();
    const int64_t worstLoop = probe.Finish();
    size_t connected = 0;
    for (auto& v : held) {
        connected += v.size();
        for (SOCKET s : v)
            closesocket(s);
    }
    printf("storm: %zu connections in %lld ms; PING answered within %lld ms at worst (%d "
           "pings), the loop's longest answer %lld ms\n",
           connected, (long long)stormMs, (long long)worstPing.load(), pings.load(),
           (long long)worstLoop);
    EXPECT_GE(connected, 900u);
    EXPECT_GT(pings, 5);
    EXPECT_LT(worstPing, 2000) << "generous: only a hang fails";
    EXPECT_LT(worstLoop, 2000);

    // The refusals of the relays were logged by the service.
    Service.Stop();
    int macs = 0;
    for (const EventRecord& r : EventLog())
        if (r.Code == upssrv::LogClientRefused &&
            std::string(r.Text).find("without a MAC") != std::string::npos)
            ++macs;
    EXPECT_EQ(macs, 1) << Service.Output();
}
