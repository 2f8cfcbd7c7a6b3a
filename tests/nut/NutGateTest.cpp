// The gate between the NUT sessions and the UPS loop: the rate limit of
// failed passwords per address, the bounded request queue, the logins
// counted for the host sync, the notes the loop logs; and the NUTUSERS
// setting's entries.
#include "service/nut/NutGate.h"
#include "service/nut/NutUsers.h"

#include <gtest/gtest.h>

using namespace nut;

namespace {

struct Fixture {
    int64_t now = 1000;
    NutGate gate{[this] { return now; }};
};

} // namespace

TEST(NutGate, FailedPasswordsWaitLongerPerAddressAndAreNotedRarely) {
    Fixture f;
    NutGate& g = f.gate;
    // Two free failures, then 1 s, 2 s, 4 s... up to a minute.
    g.PasswordFailed("10.0.0.1");
    g.PasswordFailed("10.0.0.1");
    EXPECT_TRUE(g.PasswordAttemptAllowed("10.0.0.1"));
    g.PasswordFailed("10.0.0.1");
    EXPECT_FALSE(g.PasswordAttemptAllowed("10.0.0.1"));
    EXPECT_TRUE(g.PasswordAttemptAllowed("10.0.0.2")) << "another address is not held";
    f.now += 1000;
    EXPECT_TRUE(g.PasswordAttemptAllowed("10.0.0.1"));
    g.PasswordFailed("10.0.0.1");
    f.now += 1500;
    EXPECT_FALSE(g.PasswordAttemptAllowed("10.0.0.1"));
    f.now += 500;
    EXPECT_TRUE(g.PasswordAttemptAllowed("10.0.0.1"));
    for (int i = 0; i < 20; ++i)
        g.PasswordFailed("10.0.0.1");
    f.now += 59000;
    EXPECT_FALSE(g.PasswordAttemptAllowed("10.0.0.1"));
    f.now += 1000;
    EXPECT_TRUE(g.PasswordAttemptAllowed("10.0.0.1")) << "never more than a minute";
    g.PasswordFailed("10.0.0.1");
    // One note for the address in that minute, then one more after it.
    const auto notes = g.TakeNotes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("10.0.0.1"), std::string::npos);
    EXPECT_TRUE(g.TakeNotes().empty());
}

TEST(NutGate, RequestsNeedALinkedUpsAndAreBounded) {
    Fixture f;
    NutGate& g = f.gate;
    EXPECT_FALSE(g.PostCommand(NutCommand::BatteryTest, 0, "boss")) << "no UPS";
    NutSnapshot s;
    s.haveUps = s.link = true;
    g.Publish(s);
    for (size_t i = 0; i < NutGate::kMaxRequests; ++i)
        EXPECT_TRUE(g.PostCommand(NutCommand::BatteryTest, 0, "boss"));
    EXPECT_FALSE(g.PostCommand(NutCommand::BatteryTest, 0, "boss")) << "the queue is full";
    // An FSD is never lost to a full queue, and one is enough.
    g.ForcedShutdown("boss");
    g.ForcedShutdown("boss");
    const auto r = g.TakeRequests();
    ASSERT_EQ(r.size(), NutGate::kMaxRequests);
    EXPECT_TRUE(r.back().fsd);
    EXPECT_TRUE(g.TakeRequests().empty());
    // Logins from one address count apiece.
    g.LoginStarted("10.0.0.1");
    g.LoginStarted("10.0.0.1");
    g.LoginEnded("10.0.0.1");
    EXPECT_EQ(g.LoginCount(), 1);
    g.LoginEnded("10.0.0.1");
    g.LoginEnded("10.0.0.1");
    EXPECT_EQ(g.LoginCount(), 0);
}

TEST(NutUsers, Entries) {
    struct Case {
        const char* entry;
        bool ok;
        const char* name;
        const char* password;
        Role role;
    } cases[] = {
        {"boss:admin:pw", true, "boss", "pw", Role::Admin},
        {"watch:Monitor:a:b c", true, "watch", "a:b c", Role::Monitor},
        {"x:root:pw", false, "", "", Role::Monitor},
        {":admin:pw", false, "", "", Role::Monitor},
        {"boss:admin:", false, "", "", Role::Monitor},
        {"boss:admin", false, "", "", Role::Monitor},
    };
    for (const Case& c : cases) {
        NutUser u;
        EXPECT_EQ(ParseUser(c.entry, u), c.ok) << c.entry;
        if (!c.ok) continue;
        EXPECT_EQ(u.name, c.name);
        EXPECT_EQ(u.password, c.password);
        EXPECT_EQ(u.role, c.role);
    }
    EXPECT_EQ(SplitUsers("a:admin:1, b:monitor:2,,"),
              (std::vector<std::string>{"a:admin:1", "b:monitor:2"}));
}
