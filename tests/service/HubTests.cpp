// Client sessions without sockets: the handshake gates every event, events
// are numbered per connection, a late joiner hears of a pending shutdown, a
// slow client is dropped without holding up the others, and every way of
// misbehaving closes the connection.
#include "service/ClientHub.h"

#include "netproto/Sha256.h"

#include <gtest/gtest.h>

using namespace upssrv;
using namespace netproto;

namespace {

class HubTest : public ::testing::Test {
protected:
    HubTest()
        : Hub(
              SoftHmacSha256, [this] { return Nonce(); }, 600) {
        Hub.SetKey("k");
    }

    std::string Nonce() {
        char b[33];
        snprintf(b, sizeof b, "%032x", ++Counter);
        return b;
    }

    // Lines waiting for client id, consumed.
    std::vector<std::string> Take(int id) {
        std::vector<std::string> lines;
        const std::string* out = Hub.Output(id);
        if (!out) return lines;
        LineFramer f;
        f.Feed(out->data(), out->size());
        Hub.Sent(id, out->size());
        std::string l;
        while (f.Next(l))
            lines.push_back(l);
        return lines;
    }

    void Say(int id, const std::string& line, int64_t now = 0) {
        const std::string framed = line + "\n";
        Hub.Input(id, framed.data(), framed.size(), now);
    }

    // Opens a connection and completes the handshake with key.
    int Connect(const std::string& key, int64_t now = 0) {
        const int id = Hub.Open("127.0.0.1:" + std::to_string(Counter), now);
        ClientHandshake c(key, Nonce(), SoftHmacSha256);
        std::string auth, none;
        auto hello = Take(id);
        EXPECT_EQ(hello.size(), 1u);
        c.OnLine(hello.at(0), auth);
        Say(id, auth, now);
        return id;
    }

    unsigned Counter = 0;
    ClientHub Hub;
};

} // namespace

TEST_F(HubTest, EventsReachOnlyAuthenticatedClientsInOrder) {
    Hub.SetState({{"link", "1"}, {"onbattery", "0"}}, false, 0);
    const int good = Connect("k");
    EXPECT_EQ(Take(good).size(), 2u) << "OK and the STATE";
    const int bad = Connect("wrong");
    EXPECT_EQ(Take(bad), (std::vector<std::string>{"ERR auth"}));
    EXPECT_TRUE(Hub.Closing(bad));
    EXPECT_EQ(Hub.TakeRefusals().size(), 1u);
    const int silent = Hub.Open("10.0.0.9:1", 0); // never answers the greeting
    Take(silent);

    Hub.Broadcast(KindOnBattery, {{"autonomy", "300"}});
    Hub.Broadcast(KindMainsBack, {});
    EXPECT_EQ(Take(good),
              (std::vector<std::string>{"EVENT 1 ONBATTERY autonomy=300", "EVENT 2 MAINSBACK"}));
    EXPECT_TRUE(Take(bad).empty());
    EXPECT_TRUE(Take(silent).empty());
    // A second client counts its own events from 1.
    const int other = Connect("k");
    Take(other);
    Hub.Broadcast(KindLinkLost, {});
    EXPECT_EQ(Take(other), (std::vector<std::string>{"EVENT 1 LINKLOST"}));
    EXPECT_EQ(Take(good), (std::vector<std::string>{"EVENT 3 LINKLOST"}));

    Say(good, "STATUS");
    Say(good, "PING");
    EXPECT_EQ(Take(good), (std::vector<std::string>{"STATE link=1 onbattery=0", "PONG"}));
    Say(good, "QUIT");
    EXPECT_TRUE(Hub.Closing(good));
    // The silent one is dropped at the handshake deadline and logged.
    Hub.Timers(HandshakeSeconds * 1000 - 1);
    EXPECT_FALSE(Hub.Dead(silent));
    Hub.Timers(HandshakeSeconds * 1000);
    EXPECT_TRUE(Hub.Dead(silent));
    EXPECT_EQ(Hub.TakeRefusals(), (std::vector<std::string>{"10.0.0.9:1"}));
}

TEST_F(HubTest, LateJoinerHearsOfThePendingShutdown) {
    Hub.SetState({{"link", "1"}}, false, 0);
    Hub.SetPendingShutdown(true, ReasonLowBattery, 90000);
    const int id = Connect("k", 60500);
    const std::vector<std::string> lines = Take(id);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 3), "OK ");
    EXPECT_EQ(lines[1], "EVENT 1 SHUTDOWN reason=lowbattery left=30") << "right after OK";
    EXPECT_EQ(lines[2], "STATE link=1");
    Hub.SetState({}, false, 0);
    Hub.SetPendingShutdown(true, ReasonCommand, -1);
    const int id2 = Connect("k", 61000);
    EXPECT_EQ(Take(id2).back(), "EVENT 1 SHUTDOWN reason=command left=-1");
    Hub.SetPendingShutdown(false, "", -1);
    const int id3 = Connect("k", 62000);
    EXPECT_EQ(Take(id3).size(), 1u) << "only OK: no state known yet, no shutdown";
}

TEST_F(HubTest, SlowClientIsDroppedAndTheOthersGoOn) {
    const int slow = Connect("k"), fast = Connect("k");
    Take(slow);
    Take(fast);
    for (int i = 0; i < 40; ++i) {
        Hub.Broadcast(KindLowBattery, {{"charge", std::to_string(i)}});
        EXPECT_EQ(Take(fast).size(), 1u) << i;
    }
    EXPECT_TRUE(Hub.Dead(slow)) << "600 bytes of queue cannot hold 40 events";
    EXPECT_TRUE(Hub.Output(slow)->empty());
    EXPECT_FALSE(Hub.Dead(fast));
    EXPECT_EQ(Hub.TakeDrops().size(), 1u);
}

TEST_F(HubTest, MisbehaviourClosesTheConnection) {
    struct Case {
        const char* Name;
        bool Authenticate;
        std::string Bytes;
    };
    const Case cases[] = {
        {"unknown request", true, "REBOOT\n"},
        {"event from a client", true, "EVENT 1 SHUTDOWN\n"},
        {"endless line", true, std::string(2000, 'A')},
        {"NUL byte", true, std::string("PI\0NG\n", 6)},
        {"endless line before the handshake", false, std::string(2000, 'A')},
    };
    for (const Case& c : cases) {
        int id;
        if (c.Authenticate) {
            id = Connect("k");
        } else {
            id = Hub.Open("x", 0);
        }
        Take(id);
        Hub.Input(id, c.Bytes.data(), c.Bytes.size(), 0);
        EXPECT_TRUE(Hub.Dead(id)) << c.Name;
        Hub.Close(id);
    }
    EXPECT_EQ(Hub.Count(), 0u);
}

TEST_F(HubTest, HeartbeatAndAnnouncedStates) {
    Hub.SetState({{"link", "1"}}, false, 0);
    const int id = Connect("k", 0);
    Take(id);
    Hub.Timers(HeartbeatSeconds * 1000 - 1);
    EXPECT_TRUE(Take(id).empty());
    Hub.Timers(HeartbeatSeconds * 1000);
    EXPECT_EQ(Take(id), (std::vector<std::string>{"STATE link=1"}));
    Hub.SetState({{"link", "0"}}, true, 31000);
    EXPECT_EQ(Take(id), (std::vector<std::string>{"STATE link=0"}));
    Hub.Timers(31000 + HeartbeatSeconds * 1000 - 1);
    EXPECT_TRUE(Take(id).empty()) << "an announced state restarts the heartbeat";
}
