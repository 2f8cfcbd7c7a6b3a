// E-mail notices: the recipients field, the message text, and the SMTP
// dialogue against a real SMTP server (aiosmtpd) on a free loopback port:
// AUTH PLAIN and LOGIN, refused recipients and logins, a server that is
// down, and STARTTLS through the system's TLS where the build has it.
#include "client/MailConnection.h"
#include "client/MailMessage.h"
#include "client/SmtpSession.h"
#include "tests/client/SmtpTestServer.h"

#include <gtest/gtest.h>

namespace {

using smtp_test::MailReport;
using smtp_test::SmtpTestServer;

TEST(MailMessage, SplitsRecipients) {
    struct Case {
        const char* field;
        std::vector<std::string> addresses;
    } cases[] = {
        {"a@x.test", {"a@x.test"}},
        {"a@x.test; b@x.test,c@x.test", {"a@x.test", "b@x.test", "c@x.test"}},
        {"  a@x.test   b@x.test  ", {"a@x.test", "b@x.test"}},
        {"Ana Souza <ana@x.test>, <bob@x.test>;", {"ana@x.test", "bob@x.test"}},
        {"", {}},
        {" ; , ", {}},
        {"not-an-address, ok@x.test", {"ok@x.test"}},
        {"Eve <eve@x.test\r\nRCPT TO:<z@x.test>>", {}}, // a line break inside is refused
        {"Open <a@x.test", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitRecipients(c.field), c.addresses) << c.field;
}

TEST(MailMessage, Base64) {
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foobar", "Zm9vYmFy"},
                 {std::string("\0u\0p", 4), "AHUAcA=="},
                 {"\xff\xfe", "//4="}};
    for (const Case& c : cases)
        EXPECT_EQ(Base64(c.in), c.out);
}

TEST(MailMessage, DataPhaseStuffsDotsAndEnds) {
    EXPECT_EQ(DataPhaseText("a\r\n.b\r\n..\r\n"), "a\r\n..b\r\n...\r\n.\r\n");
    EXPECT_EQ(DataPhaseText("no end"), "no end\r\n.\r\n");
    MailMessage m;
    m.From = "ups@x.test";
    m.To = {"a@x.test", "b@x.test"};
    m.Subject = "line\r\nBcc: evil@x.test";
    m.Body = "x";
    std::string text = ComposeMessage(m);
    EXPECT_NE(text.find("To: a@x.test, b@x.test\r\n"), std::string::npos);
    EXPECT_NE(text.find("Subject: line  Bcc: evil@x.test\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
}

class SmtpDialogue : public ::testing::Test {
protected:
    // The server's options; the message goes to three recipients.
    SmtpResult Deliver(const std::vector<std::string>& serverArgs, const SmtpAccount& account,
                       MailReport* got) {
        std::string e = server.Start(serverArgs);
        EXPECT_EQ(e, "");
        if (!e.empty()) return SmtpResult();
        std::string error;
        auto t = OpenMailConnection("127.0.0.1", server.Port(), 20000, error);
        EXPECT_TRUE(t) << error;
        if (!t) return SmtpResult();
        SmtpResult r = SendMail(*t, account, message);
        if (got && r.Sent) {
            EXPECT_TRUE(server.NextMail(*got, 20000));
        }
        return r;
    }
    void SetUp() override {
        message.From = "Corvantix <ups@x.test>";
        message.To = SplitRecipients("ana@x.test; Bob <bob@x.test>, carl@x.test");
        message.Subject = "Shutdown de PC-01 \xe0s 21:00";
        message.Body = "first line\n.second line starts with a dot\n\nlast";
        message.Date = "Sat, 12 Dec 2026 21:30:00 +0000";
    }
    SmtpTestServer server;
    MailMessage message;
};

const char* const kPassword = "s3cr3t-P4ss";

TEST_F(SmtpDialogue, AuthPlainToEveryRecipient) {
    SmtpAccount account{"pc-01", "ups", kPassword, true};
    MailReport got;
    SmtpResult r = Deliver({"--user", "ups", "--password", kPassword}, account, &got);
    ASSERT_TRUE(r.Sent) << r.Error;
    EXPECT_EQ(r.AuthMechanism, "PLAIN");
    EXPECT_FALSE(r.Tls);
    EXPECT_EQ(got.Auth, "ups");
    EXPECT_EQ(got.From, "ups@x.test");
    EXPECT_EQ(got.To, (std::vector<std::string>{"ana@x.test", "bob@x.test", "carl@x.test"}));
    EXPECT_EQ(got.Subject, "Shutdown de PC-01 \xc3\xa0s 21:00"); // decoded from code page 1252
    EXPECT_EQ(got.Body, "first line\r\n.second line starts with a dot\r\n\r\nlast");
}

TEST_F(SmtpDialogue, AuthLoginWhenPlainIsNotOffered) {
    SmtpAccount account{"pc-01", "ups", kPassword, true};
    MailReport got;
    SmtpResult r =
        Deliver({"--user", "ups", "--password", kPassword, "--login-only"}, account, &got);
    ASSERT_TRUE(r.Sent) << r.Error;
    EXPECT_EQ(r.AuthMechanism, "LOGIN");
    EXPECT_EQ(got.Auth, "ups");
}

TEST_F(SmtpDialogue, WithoutUserNoAuthAndRefusedRecipientsAreSkipped) {
    SmtpAccount account{"pc-01", "", "", true};
    MailReport got;
    SmtpResult r = Deliver({"--refuse", "bob@x.test"}, account, &got);
    ASSERT_TRUE(r.Sent) << r.Error;
    EXPECT_EQ(r.AuthMechanism, "");
    EXPECT_EQ(r.Refused, std::vector<std::string>{"bob@x.test"});
    EXPECT_EQ(got.Auth, "-");
    EXPECT_EQ(got.To, (std::vector<std::string>{"ana@x.test", "carl@x.test"}));
}

TEST_F(SmtpDialogue, FailuresNameTheStepAndNeverThePassword) {
    struct Case {
        std::vector<std::string> args;
        SmtpAccount account;
        const char* step;
    } cases[] = {
        {{"--user", "ups", "--password", "other"}, {"pc", "ups", kPassword, true}, "AUTH PLAIN"},
        {{"--user", "ups", "--password", "other", "--login-only"},
         {"pc", "ups", kPassword, true},
         "AUTH LOGIN password"},
        {{"--user", "ups", "--password", kPassword}, {"pc", "", "", true}, "MAIL FROM"},
        {{"--refuse", "ana@x.test", "--refuse", "bob@x.test", "--refuse", "carl@x.test"},
         {"pc", "", "", true},
         "RCPT TO: every recipient refused"},
    };
    for (const Case& c : cases) {
        SmtpResult r = Deliver(c.args, c.account, nullptr);
        EXPECT_FALSE(r.Sent);
        EXPECT_EQ(r.Error.compare(0, strlen(c.step), c.step), 0) << r.Error;
        EXPECT_EQ(r.Error.find(kPassword), std::string::npos);
        EXPECT_EQ(r.Error.find(Base64(kPassword)), std::string::npos);
        server.Stop();
    }
}

TEST_F(SmtpDialogue, ServerDownIsAnErrorWithoutDelay) {
    smtp_test::DeadPort dead;
    ASSERT_NE(dead.Port(), 0);
    int port = dead.Port();
    std::string error;
    auto start = std::chrono::steady_clock::now();
    auto t = OpenMailConnection("127.0.0.1", port, 5000, error);
    EXPECT_FALSE(t);
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(SmtpDialogue, StartTlsWheneverOffered) {
    SmtpAccount account{"pc-01", "ups", kPassword, true};
    MailReport got;
    SmtpResult r = Deliver({"--tls", "--user", "ups", "--password", kPassword}, account, &got);
#ifdef _WIN32
    ASSERT_TRUE(r.Sent) << r.Error;
    EXPECT_TRUE(r.Tls);
    EXPECT_TRUE(got.Tls);
    EXPECT_EQ(got.Auth, "ups");
    EXPECT_EQ(got.To.size(), 3u);
#else
    // The host build has no TLS: it must stop before sending the password.
    EXPECT_FALSE(r.Sent);
    EXPECT_EQ(r.Error, "STARTTLS: no TLS in this build");
#endif
}

} // namespace
