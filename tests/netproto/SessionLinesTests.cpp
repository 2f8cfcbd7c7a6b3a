// Sealed lines after the handshake: both directions go through; a line
// injected, altered, replayed, reordered, dropped, reflected or from
// another session is refused and the channel stays closed; a key made by
// NewSharedKey is long and typeable, and short keys are refused.
#include "netproto/SessionLines.h"
#include "netproto/Hmac.h"
#include "netproto/SharedKey.h"
#include "netproto/Sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace netproto;

namespace {

// Both sides share fixed nonces. Some tests pass another client nonce to build a session that
// cannot match.
const std::string SN = "00112233445566778899aabbccddeeff";
const std::string CN = "ffeeddccbbaa99887766554433221100";

// Server and Client build the two ends of one session with the same key and nonces, differing only
// in side.
SessionLines Server(const std::string& key = "k", const std::string& cn = CN) {
    return SessionLines(SessionLines::Side::Server, key, SN, cn, SystemHmacSha256);
}
SessionLines Client(const std::string& key = "k", const std::string& cn = CN) {
    return SessionLines(SessionLines::Side::Client, key, SN, cn, SystemHmacSha256);
}

} // namespace

TEST(SessionLines, BothDirectionsInOrder) {
    SessionLines s = Server(), c = Client();
    ASSERT_TRUE(s.Ready() && c.Ready());
    std::string text;
    const std::string first = s.Seal("STATE link=1");
    // A sealed line is a sequence number starting at 1, the text, a space and the MAC. "1 STATE
    // link=1 " is 15 characters, followed by LineMacDigits hex digits.
    EXPECT_EQ(first.substr(0, 15), "1 STATE link=1 ");
    EXPECT_EQ(first.size(), 15 + LineMacDigits);
    ASSERT_TRUE(c.Open(first, text));
    EXPECT_EQ(text, "STATE link=1");
    ASSERT_TRUE(c.Open(s.Seal("EVENT 1 SHUTDOWN reason=autonomy left=30"), text));
    EXPECT_EQ(text, "EVENT 1 SHUTDOWN reason=autonomy left=30");
    // A line in the other direction opens too, even though the server has already sealed two lines
    // itself.
    ASSERT_TRUE(s.Open(c.Seal("PING"), text));
    EXPECT_EQ(text, "PING");
    // Empty text yields no line.
    EXPECT_TRUE(s.Seal("").empty());
}

TEST(SessionLines, EveryTamperingIsRefused) {
    struct Case {
        const char* Name;
        const char* Why;
        std::string (*Make)(SessionLines& server, const std::string& first);
    };
    // Each case builds one bad line from its server and the first line the client already opened,
    // and names the substring expected in Why.
    const Case cases[] = {
        {"injected without a MAC", "without a MAC",
         [](SessionLines&, const std::string&) {
             return std::string("EVENT 7 SHUTDOWN reason=command left=-1");
         }},
        {"injected with a made-up MAC", "wrong MAC",
         [](SessionLines&, const std::string&) {
             // Sequence 2 is the one the client expects next, so only the MAC check refuses this
             // line.
             return "2 EVENT 7 SHUTDOWN reason=command left=-1 " + std::string(64, 'a');
         }},
        {"altered text", "wrong MAC",
         [](SessionLines& s, const std::string&) {
             std::string l = s.Seal("STATE onbattery=1");
             // Flips the value after "onbattery=" (10 characters) but keeps the MAC of the
             // original text.
             l.replace(l.find("onbattery=") + 10, 1, "0");
             return l;
         }},
        {"replayed", "out of turn", [](SessionLines&, const std::string& first) { return first; }},
        {"dropped", "out of turn",
         [](SessionLines& s, const std::string&) {
             // The server seals a line that never reaches the client. The next line therefore
             // carries 3 while the client expects 2.
             s.Seal("EVENT 1 ONBATTERY");
             return s.Seal("EVENT 2 MAINSBACK");
         }},
        {"renumbered", "wrong MAC",
         [](SessionLines& s, const std::string&) {
             s.Seal("EVENT 1 ONBATTERY"); // dropped, and the next one renumbered
             // Renumbering 3 to 2 puts the line in turn, but its MAC was computed for 3 and no
             // longer matches.
             return "2" + s.Seal("STATE x=1").substr(1);
         }},
        {"reflected", "wrong MAC",
         [](SessionLines&, const std::string&) {
             // A second server with the same key and nonces seals its line as number 1. Renumbered
             // to 2, that line fails the MAC check.
             return Server().Seal("PING").replace(0, 1, "2");
         }},
        {"from another session", "wrong MAC",
         [](SessionLines&, const std::string&) {
             // A client nonce of all nines makes a session with different MACs. The throwaway seal
             // brings its count to 2, so only the MAC is wrong.
             SessionLines other = Server("k", std::string(32, '9'));
             other.Seal("x");
             return other.Seal("EVENT 1 SHUTDOWN reason=command left=-1");
         }},
        {"under another key", "wrong MAC",
         [](SessionLines&, const std::string&) {
             // Uses the same nonces under the key "other"; the extra seal again lines up the
             // sequence.
             SessionLines other = Server("other");
             other.Seal("x");
             return other.Seal("EVENT 1 SHUTDOWN reason=command left=-1");
         }},
        {"upper-case MAC", "wrong MAC",
         [](SessionLines& s, const std::string&) {
             std::string l = s.Seal("PONG");
             // The last LineMacDigits characters are the MAC, and upper-casing them is refused.
             for (size_t i = l.size() - LineMacDigits; i < l.size(); ++i)
                 l[i] = char(toupper(l[i]));
             return l;
         }},
        {"leading zero", "without a MAC",
         [](SessionLines& s, const std::string&) { return "0" + s.Seal("PONG"); }},
    };
    for (const Case& c : cases) {
        SessionLines s = Server(), client = Client();
        std::string text;
        const std::string first = s.Seal("STATE link=1");
        ASSERT_TRUE(client.Open(first, text));
        EXPECT_FALSE(client.Open(c.Make(s, first), text)) << c.Name;
        EXPECT_NE(client.Why().find(c.Why), std::string::npos) << c.Name << ": " << client.Why();
        // After one refusal the channel stays closed, so even the next correctly sealed line
        // fails.
        EXPECT_FALSE(client.Open(s.Seal("PONG"), text)) << c.Name << ": stays closed";
    }
}

TEST(SessionLines, NoKeysNoLines) {
    SessionLines none = Server("");
    // An empty key leaves the session not Ready, and it seals nothing.
    EXPECT_FALSE(none.Ready());
    EXPECT_TRUE(none.Seal("PING").empty());
    SessionLines failing(SessionLines::Side::Client, "k", SN, CN,
                         [](const std::string&, const std::string&) { return std::string(); });
    // An HMAC that returns nothing also leaves the session not Ready.
    EXPECT_FALSE(failing.Ready());
    std::string text;
    // A default-constructed SessionLines opens no line.
    EXPECT_FALSE(SessionLines().Open("1 PING " + std::string(64, '0'), text));
}

TEST(SharedKey, NewKeysAreLongRandomAndTypeable) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string k = NewSharedKey();
        // 34 characters: seven groups of four from A-Z and 2-7, joined by six hyphens wherever j %
        // 5 == 4.
        ASSERT_EQ(k.size(), 34u) << k;
        for (size_t j = 0; j < k.size(); ++j) {
            if (j % 5 == 4)
                EXPECT_EQ(k[j], '-') << k;
            else
                EXPECT_TRUE((k[j] >= 'A' && k[j] <= 'Z') || (k[j] >= '2' && k[j] <= '7')) << k;
        }
        std::string why;
        EXPECT_TRUE(AcceptableKey(k, why)) << why;
        seen.insert(k);
    }
    // All fifty keys must be distinct.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(SharedKey, ShortKeysAndControlCharactersAreRefused) {
    std::string why;
    EXPECT_FALSE(AcceptableKey("", why));
    // A 13-character phrase is refused as too short. MinKeyChars is the least length that passes,
    // and a trailing tab is refused even at that length.
    EXPECT_FALSE(AcceptableKey("a long secret", why));
    EXPECT_NE(why.find("too short"), std::string::npos);
    EXPECT_FALSE(AcceptableKey(std::string(MinKeyChars - 1, 'x'), why));
    EXPECT_TRUE(AcceptableKey(std::string(MinKeyChars, 'x'), why));
    EXPECT_FALSE(AcceptableKey(std::string(MinKeyChars, 'x') + "\t", why));
}

TEST(SharedKey, KeyLineFromAFile) {
    struct Case {
        std::string Bytes, Key;
        bool Read;
    };
    // ReadKeyLine takes the first line, drops its CR LF and trims surrounding spaces and tabs. A
    // file with no line end still gives its text, a lone line end gives an empty key, and an empty
    // file returns false.
    const Case cases[] = {
        {"ABCD-EFGH\r\nsecond line\n", "ABCD-EFGH", true},
        {"  spaced key \t\n", "spaced key", true},
        {"no line end", "no line end", true},
        {"\n", "", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        // tmpfile gives a scratch file that is written and then rewound, so ReadKeyLine starts at
        // its first byte.
        FILE* f = tmpfile();
        ASSERT_NE(f, nullptr);
        fwrite(c.Bytes.data(), 1, c.Bytes.size(), f);
        rewind(f);
        std::string key = "unchanged";
        EXPECT_EQ(ReadKeyLine(f, key), c.Read) << c.Bytes;
        if (c.Read) {
            EXPECT_EQ(key, c.Key) << c.Bytes;
        }
        fclose(f);
    }
}
