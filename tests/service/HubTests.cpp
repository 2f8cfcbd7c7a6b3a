// Client sessions without sockets: the handshake gates every event, events
// are numbered per connection, a late joiner hears of a pending shutdown, a
// slow client is dropped without holding up the others, every way of
// misbehaving closes the connection, lines after the handshake must be
// sealed and in turn, one address cannot hold every connection, and
// refusals are counted, not told one by one.
#include "service/ClientHub.h"

#include "netproto/SessionLines.h"
#include "netproto/Sha256.h"

#include <gtest/gtest.h>

#include <map>

using namespace upssrv;
using namespace netproto;

namespace {

// The fixture plays the client against a socketless ClientHub. Links holds one SessionLines per
// connection whose handshake finished, so Take opens lines and Say seals them as a real client
// would.
class HubTest : public ::testing::Test {
protected:
    HubTest()
        : Hub(
              SoftHmacSha256, [this] { return Nonce(); }, 1200) {
        // Connect must present this key; any other key ends in "ERR auth".
        Hub.SetKey("k");
    }

    std::string Nonce() {
        char b[33];
        // The counter is zero-padded to 32 hex digits; a counter of 5 gives 31 zeros and then "5".
        // The pre-increment means the first nonce already ends in 1.
        snprintf(b, sizeof b, "%032x", ++Counter);
        return b;
    }

    // Lines waiting for client id, consumed; after the handshake their text,
    // opened as the client would.
    std::vector<std::string> Take(int id) {
        std::vector<std::string> lines;
        const std::string* out = Hub.Output(id);
        // A connection the hub has no output for yields no lines.
        if (!out) return lines;
        LineFramer f;
        f.Feed(out->data(), out->size());
        // Every byte is reported as written, like a finished socket write, so the next Take starts
        // after these lines.
        Hub.Sent(id, out->size());
        std::string l, text;
        while (f.Next(l)) {
            auto it = Links.find(id);
            // Only connections with a Ready link are opened. The greeting, the OK and "ERR auth"
            // pass through as plain text.
            if (it != Links.end() && it->second.Ready()) {
                EXPECT_TRUE(it->second.Open(l, text)) << it->second.Why();
                l = text;
            }
            lines.push_back(l);
        }
        return lines;
    }

    // Sends line as the client: sealed once it is authenticated.
    void Say(int id, const std::string& line, int64_t now = 0) {
        auto it = Links.find(id);
        const std::string framed =
            (it != Links.end() && it->second.Ready() ? it->second.Seal(line) : line) + "\n";
        Hub.Input(id, framed.data(), framed.size(), now);
    }

    // Opens a connection from address and completes the handshake with key.
    int Connect(const std::string& key, int64_t now = 0, std::string address = "") {
        if (address.empty()) address = "127.0.0.1:" + std::to_string(Counter);
        const int id = Hub.Open(address, now);
        const std::string cn = Nonce();
        ClientHandshake c(key, cn, SoftHmacSha256);
        std::string auth, none;
        auto hello = Take(id);
        // Exactly one greeting must be waiting before the client answers.
        EXPECT_EQ(hello.size(), 1u);
        c.OnLine(hello.at(0), auth);
        Say(id, auth, now);
        // The OK is the last plain line; the client checks it before sealing.
        const std::string* out = Hub.Output(id);
        // Only the first line is examined here: it is either the OK or "ERR auth".
        const size_t end = out->find('\n');
        if (end != std::string::npos &&
            c.OnLine(out->substr(0, end), none) == HandshakeStep::Done) {
            // end + 1 also consumes the OK's newline. Any state or event lines after it stay
            // queued for Take, sealed.
            Hub.Sent(id, end + 1);
            Links[id] =
                SessionLines(SessionLines::Side::Client, key, c.PeerNonce(), cn, SoftHmacSha256);
        }
        return id;
    }

    unsigned Counter = 0;
    ClientHub Hub;
    std::map<int, SessionLines> Links;
};

std::vector<std::string> Sources(const std::vector<RefusalReport>& r) {
    std::vector<std::string> s;
    for (const auto& x : r)
        s.push_back(x.Source + " x" + std::to_string(x.Count));
    return s;
}

} // namespace

TEST_F(HubTest, EventsReachOnlyAuthenticatedClientsInOrder) {
    // State set before anyone connects is sent to each client right after its handshake.
    Hub.SetState({{"link", "1"}, {"onbattery", "0"}}, false, 0);
    const int good = Connect("k");
    EXPECT_EQ(Take(good), (std::vector<std::string>{"STATE link=1 onbattery=0"}));
    const int bad = Connect("wrong");
    EXPECT_EQ(Take(bad), (std::vector<std::string>{"ERR auth"}));
    EXPECT_TRUE(Hub.Closing(bad));
    EXPECT_FALSE(Hub.Reading(bad)) << "nothing more is read from a refused client";
    // The wrong key is noted as one refusal at once, before any timer runs.
    EXPECT_EQ(Hub.TakeRefusals(0).size(), 1u);
    // Open alone only sends the greeting; this client never authenticates.
    const int silent = Hub.Open("10.0.0.9:1", 0); // never answers the greeting
    Take(silent);

    Hub.Broadcast(KindOnBattery, {{"autonomy", "300"}});
    Hub.Broadcast(KindMainsBack, {});
    // Numbering is per connection: good sees 1 and 2, while bad and silent get nothing.
    EXPECT_EQ(Take(good),
              (std::vector<std::string>{"EVENT 1 ONBATTERY autonomy=300", "EVENT 2 MAINSBACK"}));
    EXPECT_TRUE(Take(bad).empty());
    EXPECT_TRUE(Take(silent).empty());
    // A second client counts its own events from 1.
    const int other = Connect("k");
    Take(other);
    Hub.Broadcast(KindLinkLost, {});
    EXPECT_EQ(Take(other), (std::vector<std::string>{"EVENT 1 LINKLOST"}));
    // good already had events 1 and 2, so the same LINKLOST is its event 3 but other's event 1.
    EXPECT_EQ(Take(good), (std::vector<std::string>{"EVENT 3 LINKLOST"}));

    Say(good, "STATUS");
    Say(good, "PING");
    // STATUS repeats the current state, and replies come back in request order.
    EXPECT_EQ(Take(good), (std::vector<std::string>{"STATE link=1 onbattery=0", "PONG"}));
    Say(good, "QUIT");
    EXPECT_TRUE(Hub.Closing(good));
    // The silent one is dropped at the handshake deadline and logged.
    Hub.Timers(HandshakeSeconds * 1000 - 1);
    EXPECT_FALSE(Hub.Dead(silent));
    Hub.Timers(HandshakeSeconds * 1000);
    EXPECT_TRUE(Hub.Dead(silent));
    EXPECT_TRUE(Hub.Dead(bad)) << "a refused client that does not take its ERR is dropped";
    // The wrong-key refusal was taken earlier, so only the timed-out address is reported now.
    EXPECT_EQ(Sources(Hub.TakeRefusals(HandshakeSeconds * 1000)),
              (std::vector<std::string>{"10.0.0.9 x1"}));
}

TEST_F(HubTest, LateJoinerHearsOfThePendingShutdown) {
    Hub.SetState({{"link", "1"}}, false, 0);
    // The deadline is 90000 ms and the join is at 60500, leaving 29.5 s, which is shown as
    // left=30.
    Hub.SetPendingShutdown(true, ReasonLowBattery, 90000);
    const int id = Connect("k", 60500);
    const std::vector<std::string> lines = Take(id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "EVENT 1 SHUTDOWN reason=lowbattery left=30") << "right after OK";
    EXPECT_EQ(lines[1], "STATE link=1");
    Hub.SetState({}, false, 0);
    // A deadline of -1 passes through as left=-1.
    Hub.SetPendingShutdown(true, ReasonCommand, -1);
    const int id2 = Connect("k", 61000);
    EXPECT_EQ(Take(id2).back(), "EVENT 1 SHUTDOWN reason=command left=-1");
    Hub.SetPendingShutdown(false, "", -1);
    const int id3 = Connect("k", 62000);
    // With no state and no shutdown, nothing follows the OK, which Connect already consumed.
    EXPECT_TRUE(Take(id3).empty()) << "only OK: no state known yet, no shutdown";
}

TEST_F(HubTest, SlowClientIsDroppedAndTheOthersGoOn) {
    const int slow = Connect("k"), fast = Connect("k");
    Take(slow);
    Take(fast);
    // fast is drained after every broadcast, so its queue never builds up; slow is never drained.
    for (int i = 0; i < 40; ++i) {
        Hub.Broadcast(KindLowBattery, {{"charge", std::to_string(i)}});
        EXPECT_EQ(Take(fast).size(), 1u) << i;
    }
    EXPECT_TRUE(Hub.Dead(slow)) << "1200 bytes of queue cannot hold 40 sealed events";
    // The dropped client's queued bytes are discarded, not kept.
    EXPECT_TRUE(Hub.Output(slow)->empty());
    EXPECT_FALSE(Hub.Dead(fast));
    // The drop is reported once.
    EXPECT_EQ(Hub.TakeDrops().size(), 1u);
}

TEST_F(HubTest, MisbehaviourClosesTheConnection) {
    struct Case {
        const char* Name;
        bool Authenticate;
        std::string Bytes;
    };
    // Cases wrapped in braces go through Say with the braces stripped, so they arrive sealed and
    // in turn. The other cases go raw to Input.
    const Case cases[] = {
        {"unknown request", true, "{REBOOT}"},
        {"event from a client", true, "{EVENT 1 SHUTDOWN}"},
        {"endless line", true, std::string(2000, 'A')},
        {"NUL byte", true, std::string("PI\0NG\n", 6)},
        {"endless line before the handshake", false, std::string(2000, 'A')},
        {"request without a MAC", true, "PING\n"},
    };
    for (const Case& c : cases) {
        int id;
        if (c.Authenticate) {
            id = Connect("k");
        } else {
            id = Hub.Open("x", 0);
        }
        Take(id);
        if (c.Bytes[0] == '{')
            Say(id, c.Bytes.substr(1, c.Bytes.size() - 2));
        else
            Hub.Input(id, c.Bytes.data(), c.Bytes.size(), 0);
        EXPECT_TRUE(Hub.Dead(id)) << c.Name;
        // Closing each dead connection frees its place, so the count can return to zero.
        Hub.Close(id);
    }
    EXPECT_EQ(Hub.Count(), 0u);
}

TEST_F(HubTest, HeartbeatAndAnnouncedStates) {
    Hub.SetState({{"link", "1"}}, false, 0);
    const int id = Connect("k", 0);
    Take(id);
    // The heartbeat is due exactly HeartbeatSeconds after the handshake at 0, and not a
    // millisecond before.
    Hub.Timers(HeartbeatSeconds * 1000 - 1);
    EXPECT_TRUE(Take(id).empty());
    Hub.Timers(HeartbeatSeconds * 1000);
    EXPECT_EQ(Take(id), (std::vector<std::string>{"STATE link=1"}));
    // With the flag set, the new state is sent at once at 31000.
    Hub.SetState({{"link", "0"}}, true, 31000);
    EXPECT_EQ(Take(id), (std::vector<std::string>{"STATE link=0"}));
    Hub.Timers(31000 + HeartbeatSeconds * 1000 - 1);
    EXPECT_TRUE(Take(id).empty()) << "an announced state restarts the heartbeat";
}

TEST_F(HubTest, TamperedLinesFromAClientCloseItsConnection) {
    // Each case: what reaches the service after one good PING.
    struct Case {
        const char* Name;
        int Mangle; // 0 replay the PING, 1 skip a line, 2 alter a byte, 3 server's own line
    };
    for (const Case& c :
         {Case{"replayed", 0}, Case{"dropped", 1}, Case{"altered", 2}, Case{"reflected", 3}}) {
        const int id = Connect("k");
        Take(id);
        SessionLines& link = Links[id];
        // The PING is delivered once, so the hub now expects the line after it.
        const std::string ping = link.Seal("PING");
        Hub.Input(id, (ping + "\n").data(), ping.size() + 1, 0);
        std::string line;
        if (c.Mangle == 0) {
            line = ping;
        } else if (c.Mangle == 1) {
            // Sealing STATUS without sending it advances the client's sequence, so the next PING
            // arrives one step ahead of the hub.
            link.Seal("STATUS"); // never arrives
            line = link.Seal("PING");
        } else if (c.Mangle == 2) {
            line = link.Seal("PING");
            // This flips the low bit of the byte 70 characters before the end of the sealed line.
            line[line.size() - 70] ^= 1;
        } else {
            const std::string* out = Hub.Output(id);
            // The PONG was sealed for the server-to-client direction, so sending it back must not
            // pass as a client line.
            line = out->substr(0, out->find('\n')); // the PONG, sent back
        }
        Hub.Input(id, (line + "\n").data(), line.size() + 1, 0);
        EXPECT_TRUE(Hub.Dead(id)) << c.Name;
        Hub.Close(id);
    }
    EXPECT_EQ(Hub.TakeRefusals(0).at(0).Count, 4u) << "each one counted as a refusal";
}

TEST_F(HubTest, OneAddressCannotTakeEveryPlace) {
    std::vector<int> mine;
    // MaxPerSource connections from one address, differing only in port, are all admitted without
    // any handshake.
    for (size_t i = 0; i < ClientHub::MaxPerSource; ++i) {
        mine.push_back(Hub.Open("10.1.1.1:" + std::to_string(1000 + i), 0));
        ASSERT_GE(mine.back(), 0);
    }
    // One more from the same address gets a negative id.
    EXPECT_LT(Hub.Open("10.1.1.1:2000", 0), 0);
    const int other = Connect("k", 0, "10.1.1.2:1");
    EXPECT_GE(other, 0);
    // Only the connection from the other address authenticated; the unanswered greetings do not
    // count.
    EXPECT_EQ(Hub.Authenticated(), 1u);
    Hub.Close(mine[0]);
    EXPECT_GE(Hub.Open("10.1.1.1:2001", 0), 0) << "a closed connection frees its place";
    const auto r = Hub.TakeRefusals(0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Source, "10.1.1.1");
    EXPECT_EQ(r[0].Why, "too many connections");
}

// 1000 wrong keys from one address on different ports collapse into a single report with Count
// 1000.
TEST(RefusalTally, OneSummaryPerAddressAMinuteAndFewInAll) {
    RefusalTally t;
    for (int i = 0; i < 1000; ++i)
        t.Note("192.0.2.1:" + std::to_string(i), "wrong key", 0);
    auto r = t.Take(0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Count, 1000u);
    // This note at 1000 ms falls within a minute of the report at 0, so it is held until 60000.
    t.Note("192.0.2.1:5", "wrong key", 1000);
    EXPECT_TRUE(t.Take(59999).empty()) << "one summary per address a minute";
    r = t.Take(60000);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Count, 1u);

    // Many addresses at once: a burst, then one more every RefillMs, the
    // ones waiting longest first, nothing lost.
    RefusalTally many;
    // 20 addresses with 3 refusals each make 60 refusals.
    for (int a = 0; a < 20; ++a)
        for (int i = 0; i < 3; ++i)
            many.Note("198.51.100." + std::to_string(a) + ":1", "wrong key", 0);
    // At time 0 only BurstReports summaries are released; the rest wait.
    size_t reports = many.Take(0).size();
    EXPECT_EQ(reports, size_t(RefusalTally::BurstReports));
    uint64_t counted = 3 * reports;
    // Each RefillMs step releases at most one more. Twenty steps are enough because there are only
    // 20 addresses.
    for (int64_t t = RefusalTally::RefillMs; t <= 20 * RefusalTally::RefillMs;
         t += RefusalTally::RefillMs) {
        auto more = many.Take(t);
        EXPECT_LE(more.size(), 1u) << t;
        for (const auto& m : more)
            counted += m.Count;
    }
    // Reported counts plus Unreported add up to all 60, and by now every one has been reported.
    EXPECT_EQ(counted + many.Unreported(), 60u);
    EXPECT_EQ(many.Unreported(), 0u);

    // Beyond MaxSources the rest is counted together.
    RefusalTally crowd;
    for (size_t a = 0; a < RefusalTally::MaxSources + 10; ++a)
        crowd.Note("10." + std::to_string(a / 256) + "." + std::to_string(a % 256) + ".1",
                   "wrong key", 0);
    EXPECT_EQ(crowd.Unreported(), RefusalTally::MaxSources + 10);
}

TEST(RefusalTally, RefusalsFillAtMostTheirShareOfTheLog) {
    // The window is the last 16 log lines, with room for 2 refusals: after two refusals a third is
    // refused.
    LogShare share(16, 2);
    share.Written(true);
    EXPECT_TRUE(share.RefusalAllowed());
    share.Written(true);
    EXPECT_FALSE(share.RefusalAllowed());
    for (int i = 0; i < 14; ++i)
        share.Written(false);
    EXPECT_FALSE(share.RefusalAllowed()) << "both still among the last 16";
    // This is the 17th line, so the first refusal drops out of the last 16 and one more is
    // allowed.
    share.Written(false);
    EXPECT_TRUE(share.RefusalAllowed()) << "the oldest refusal left the log";
}
