// Following a NUT server: the reply words, what each status means for this
// computer (status words in, the client's events out), and the link's
// replies matched to its requests.
#include "client/NutLink.h"
#include "client/NutWatch.h"

#include <gtest/gtest.h>

namespace {

// Each case gives a raw line, whether SplitNutWords accepts it, and the words it should yield. A
// quoted word keeps its spaces and may be empty, and a backslash escapes a quote or a backslash.
// An unclosed quote, a trailing backslash or a control byte makes the whole line fail.
TEST(NutWords, QuotesEscapesAndBadLines) {
    struct Case {
        const char* Line;
        bool Ok;
        std::vector<std::string> Words;
    } cases[] = {
        {"VAR ups ups.status \"OB LB\"", true, {"VAR", "ups", "ups.status", "OB LB"}},
        {"  OK\t Goodbye ", true, {"OK", "Goodbye"}},
        {"VAR u d \"a \\\"q\\\" \\\\b\"", true, {"VAR", "u", "d", "a \"q\" \\b"}},
        {"VAR u d \"\"", true, {"VAR", "u", "d", ""}},
        {"VAR u d \"open", false, {}},
        {"VAR u d end\\", false, {}},
        {"OK\x01", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> w;
        // The words are compared only for accepted lines; after a failure the contents of w are
        // not checked.
        EXPECT_EQ(SplitNutWords(c.Line, w), c.Ok) << c.Line;
        if (c.Ok) {
            EXPECT_EQ(w, c.Words) << c.Line;
        }
    }
}

// One status after another, as the client sees them: whether it is the
// connection's first, whether a shutdown is under way when it comes.
TEST(NutWatchTable, StatusWordsToEvents) {
    // One status handed to the watch: First and UnderWay are passed straight through as the two
    // flags of NutWatch::Status.
    struct Step {
        const char* Status;
        bool First;
        bool UnderWay;
        // Expected kinds in the order emitted, each followed by ":reason" when the event carries
        // one, e.g. "ONBATTERY SHUTDOWN:lowbattery" for "OB LB" seen at once.
        const char* Events; // kinds with their reason, space separated
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
    } cases[] = {
        {"outage, low battery, forced shutdown, mains back",
         {{"OL", false, false, ""},
          {"OB DISCHRG", false, false, "ONBATTERY"},
          {"OB DISCHRG", false, false, ""},
          {"OB LB", false, false, "SHUTDOWN:lowbattery"},
          {"FSD OB LB", false, true, ""},
          {"OL CHRG", false, true, "MAINSBACK CANCEL:mainsback"},
          {"OL", false, false, ""}}},
        {"FSD while on line (the primary shuts everything down)",
         {{"OL", false, false, ""},
          {"FSD OL", false, false, "SHUTDOWN:fsd"},
          {"FSD OL", false, true, ""}}},
        {"low battery at once", {{"OB LB", false, false, "ONBATTERY SHUTDOWN:lowbattery"}}},
        {"charging with a low battery does nothing",
         {{"OL CHRG LB", false, false, ""}, {"OL LB", false, false, ""}}},
        {"a status without OL or OB changes nothing",
         {{"OB", false, false, "ONBATTERY"},
          {"OFF", false, false, ""},
          {"", false, false, ""},
          {"BYPASS", false, false, ""},
          {"OL", false, false, "MAINSBACK"}}},
        {"a shutdown of our own (server lost) is cancelled by OL",
         {{"OL", false, true, "CANCEL:mainsback"}}},
        {"a server back after a loss: OB alone cancels, critical words do not",
         {{"OB", true, true, "ONBATTERY CANCEL:serverback"},
          {"OB", false, true, ""},
          {"OB LB", true, true, ""},
          {"FSD OB", true, true, ""}}},
        {"words are whole", {{"OBX LBX", false, false, ""}, {"FSDX OL", false, false, ""}}},
    };
    for (const Case& c : cases) {
        // A fresh watch per case, while the steps of one case share it: a second "OB DISCHRG"
        // yields nothing because the first already gave ONBATTERY.
        NutWatch watch;
        for (const Step& s : c.Steps) {
            std::vector<netproto::Event> out;
            watch.Status(s.Status, s.First, s.UnderWay, out);
            std::string got;
            for (const netproto::Event& e : out) {
                if (!got.empty()) got += " ";
                got += e.Kind;
                // Only the reason is written into got; a "left" value must be "70" wherever an
                // event has one, and other values are ignored.
                for (const auto& v : e.Values) {
                    if (v.first == "reason") got += ":" + v.second;
                    if (v.first == "left") {
                        EXPECT_EQ(v.second, "70"); // the system's time
                    }
                }
            }
            EXPECT_EQ(got, s.Events) << c.Name << ", status \"" << s.Status << "\"";
        }
    }
}

// The link fed the server's replies in one chunk and byte by byte.
TEST(NutLinkReplies, LoginThenStatusesInOrder) {
    // 4096 delivers every reply in one call; 1 feeds them byte by byte, so OnData must keep a
    // partial line between calls.
    for (size_t chunk : {size_t(4096), size_t(1)}) {
        // The quote in the password checks that Open escapes it as \" inside the quoted PASSWORD
        // word.
        NutLink link({"ups", "watcher", "p\"w"});
        EXPECT_EQ(link.Open(), "USERNAME \"watcher\"\nPASSWORD \"p\\\"w\"\nLOGIN \"ups\"\n"
                               "GET VAR \"ups\" ups.status\n");
        EXPECT_EQ(link.Poll(), ""); // one status request at a time
        // The three OK answer USERNAME, PASSWORD and LOGIN in that order (the second with a
        // carriage return before its newline), and the VAR line answers the status request.
        const std::string replies = "OK\nOK\r\nOK\nVAR ups ups.status \"OB LB\"\n";
        for (size_t i = 0; i < replies.size(); i += chunk)
            ASSERT_TRUE(link.OnData(replies.data() + i, std::min(chunk, replies.size() - i)));
        EXPECT_TRUE(link.LoggedIn());
        EXPECT_EQ(link.Statuses(), 1);
        EXPECT_EQ(link.Status(), "OB LB");
        EXPECT_FALSE(link.Waiting());
        EXPECT_EQ(link.Poll(), "GET VAR \"ups\" ups.status\n");
        // 15 is the length of "ERR DATA-STALE\n"; a stale reply marks the link stale without
        // ending it.
        ASSERT_TRUE(link.OnData("ERR DATA-STALE\n", 15));
        EXPECT_TRUE(link.Stale());
        EXPECT_EQ(link.Status(), "OB LB"); // the last word stands
        // LOGOUT is handed out once; the second call returns nothing.
        EXPECT_EQ(link.Logout(), "LOGOUT\n");
        EXPECT_EQ(link.Logout(), "");
        EXPECT_TRUE(link.OnData("OK Goodbye\n", 11));
    }
}

// Every case must make OnData return false and leave an error. Refused holds only for ERR replies,
// while malformed, foreign or unasked-for replies end the link without counting as a refusal.
TEST(NutLinkReplies, FailuresEndTheLink) {
    struct Case {
        const char* User;
        std::string Replies;
        bool Refused;
    } cases[] = {
        {"watcher", "ERR ACCESS-DENIED\n", true},
        {"watcher", "OK\nERR INVALID-PASSWORD\n", true},
        {"watcher", "OK\nOK\nERR UNKNOWN-UPS\n", true},
        {"", "ERR UNKNOWN-UPS\n", true},
        {"", "VAR other ups.status \"OL\"\n", false},
        {"", "VAR ups ups.status \"OL\n", false},
        {"", "OK\nOK\n", false},             // a reply nobody asked for
        {"", "BEGIN LIST VAR ups\n", false}, // not the status
        {"", std::string(600, 'x'), false},  // no end of line in sight
    };
    for (const Case& c : cases) {
        NutLink link({"ups", c.User, "pw"});
        link.Open();
        EXPECT_FALSE(link.OnData(c.Replies.data(), c.Replies.size())) << c.Replies;
        EXPECT_EQ(link.Refused(), c.Refused) << c.Replies;
        EXPECT_FALSE(link.Error().empty());
        // Once ended, the link rejects even a well-formed reply.
        EXPECT_FALSE(link.OnData("OK\n", 3)); // over is over
    }
}

TEST(NutLinkReplies, WithoutUserNoLoginAndNoLogout) {
    // Without a user name, Open sends only the status request and Logout has nothing to send.
    NutLink link({"ups", "", ""});
    EXPECT_EQ(link.Open(), "GET VAR \"ups\" ups.status\n");
    // 22 is the length of the line; an unquoted status word is accepted as well.
    ASSERT_TRUE(link.OnData("VAR ups ups.status OL\n", 22));
    EXPECT_EQ(link.Status(), "OL");
    EXPECT_EQ(link.Logout(), "");
}

} // namespace
