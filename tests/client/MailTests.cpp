// E-mail notices: the recipients field, the message text, and the SMTP
// dialogue against a real SMTP server (aiosmtpd) on a free loopback port:
// AUTH PLAIN and LOGIN, refused recipients and logins, a server that is
// down, the password kept from a server without TLS, and where the build
// has TLS (Schannel under Wine) STARTTLS and implicit TLS with the server's
// certificate checked: one issued for localhost by a test CA that the test
// adds to the trusted roots (tests/client/certs/ca.pem), one self-signed
// that only its pinned thumbprint makes acceptable.
#include "client/MailConnection.h"
#include "client/MailSecurity.h"
#include "client/Mailer.h"
#include "client/MailMessage.h"
#include "client/SmtpSession.h"
#include "tests/client/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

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
    // The raw field is streamed into the failure message, so a failing case names its input.
    // Separators are semicolons, commas or spaces. An angle-bracketed entry yields only what is
    // inside the brackets, and a word that is not an address is dropped. An entry holding a line
    // break or an unclosed bracket yields nothing, so no extra SMTP command can enter through the
    // field.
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
    // Standard padded Base64. One byte gives two characters and "==", two bytes give three
    // characters and "=", three bytes give four with no padding. The embedded NUL and the high
    // bytes show the input is taken as raw bytes, not as a C string.
    for (const Case& c : cases)
        EXPECT_EQ(Base64(c.in), c.out);
}

TEST(MailMessage, DataPhaseStuffsDotsAndEnds) {
    // DATA text: a line that starts with a dot gets one more dot (".b" becomes "..b", ".." becomes
    // "..."). The text always ends with CRLF, a lone dot and CRLF.
    EXPECT_EQ(DataPhaseText("a\r\n.b\r\n..\r\n"), "a\r\n..b\r\n...\r\n.\r\n");
    // A text without a final line break gets CRLF added before the closing dot line.
    EXPECT_EQ(DataPhaseText("no end"), "no end\r\n.\r\n");
    MailMessage m;
    m.From = "ups@x.test";
    m.To = {"a@x.test", "b@x.test"};
    m.Subject = "line\r\nBcc: evil@x.test";
    m.Body = "x";
    std::string text = ComposeMessage(m);
    // The recipients are joined into one To header, separated by ", ".
    EXPECT_NE(text.find("To: a@x.test, b@x.test\r\n"), std::string::npos);
    EXPECT_NE(text.find("Subject: line  Bcc: evil@x.test\r\n"), std::string::npos);
    // Each CR and LF in the subject becomes a space, so "line\r\nBcc: ..." stays inside the
    // Subject header as "line  Bcc: ..." with two spaces.
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
}

// Fixture that starts a server with the given options for each delivery. It sends the same
// three-recipient message through the client's real path: OpenMailConnection, then SendMail.
class SmtpDialogue : public ::testing::Test {
protected:
    // The server's options; the message goes to three recipients.
    // A connection refused before the dialogue gives its error in Error.
    SmtpResult Deliver(const std::vector<std::string>& serverArgs, const SmtpAccount& account,
                       MailReport* got, const std::string& host = "127.0.0.1",
                       const MailTls& tls = MailTls()) {
        std::string e = server.Start(serverArgs);
        // Start returns an empty string on success and otherwise the reason. A failed start has
        // already failed the test here, so a default result is returned.
        EXPECT_EQ(e, "");
        if (!e.empty()) return SmtpResult();
        std::string error;
        // Connection errors come back through the error out-parameter and are copied into Error,
        // because SendMail never runs for them.
        auto t = OpenMailConnection(host, server.Port(), 20000, error, tls);
        if (!t) {
            SmtpResult refused;
            refused.Error = error;
            return refused;
        }
        SmtpAccount a = account;
        // The copy takes its ImplicitTls from the connection's TLS mode, so the session and the
        // socket agree on whether TLS is already on at connect.
        a.ImplicitTls = tls.Implicit;
        SmtpResult r = SendMail(*t, a, message);
        // Only a sent message is waited for. The failure cases pass nullptr so that a refused
        // dialogue does not wait out the 20000 timeout.
        if (got && r.Sent) {
            EXPECT_TRUE(server.NextMail(*got, 20000));
        }
        return r;
    }
    void SetUp() override {
        // The display name is dropped in the envelope, as got.From below shows.
        message.From = "Corvantix <ups@x.test>";
        message.To = SplitRecipients("ana@x.test; Bob <bob@x.test>, carl@x.test");
        message.Subject = "Shutdown de PC-01 \xe0s 21:00";
        // Bare LF line ends and a line starting with a dot test line-end conversion and dot
        // stuffing. The server reports the body back with CRLF and a single dot.
        message.Body = "first line\n.second line starts with a dot\n\nlast";
        message.Date = "Sat, 12 Dec 2026 21:30:00 +0000";
    }
    SmtpTestServer server;
    MailMessage message;
};

// Kept in one constant so every failure case can search the error for it and for its Base64 form.
const char* const kPassword = "s3cr3t-P4ss";

TEST_F(SmtpDialogue, AuthPlainToEveryRecipient) {
    // The last flag allows the password without TLS. The final case of
    // FailuresNameTheStepAndNeverThePassword drops it and gets "AUTH: the server offers no TLS".
    SmtpAccount account{"pc-01", "ups", kPassword, true, true};
    MailReport got;
    SmtpResult r = Deliver({"--user", "ups", "--password", kPassword}, account, &got);
    ASSERT_TRUE(r.Sent) << r.Error;
    // PLAIN is used when the server offers it. The next test hides it to reach LOGIN.
    EXPECT_EQ(r.AuthMechanism, "PLAIN");
    // This server offers no TLS, so the session stays plain, which the account's last flag
    // permits.
    EXPECT_FALSE(r.Tls);
    EXPECT_EQ(got.Auth, "ups");
    EXPECT_EQ(got.From, "ups@x.test");
    // All three recipients are accepted, in the order of the To field.
    EXPECT_EQ(got.To, (std::vector<std::string>{"ana@x.test", "bob@x.test", "carl@x.test"}));
    EXPECT_EQ(got.Subject, "Shutdown de PC-01 \xc3\xa0s 21:00"); // decoded from code page 1252
    EXPECT_EQ(got.Body, "first line\r\n.second line starts with a dot\r\n\r\nlast");
}

TEST_F(SmtpDialogue, AuthLoginWhenPlainIsNotOffered) {
    SmtpAccount account{"pc-01", "ups", kPassword, true, true};
    MailReport got;
    SmtpResult r =
        Deliver({"--user", "ups", "--password", kPassword, "--login-only"}, account, &got);
    ASSERT_TRUE(r.Sent) << r.Error;
    EXPECT_EQ(r.AuthMechanism, "LOGIN");
    EXPECT_EQ(got.Auth, "ups");
}

TEST_F(SmtpDialogue, WithoutUserNoAuthAndRefusedRecipientsAreSkipped) {
    // An empty user skips AUTH entirely. The server then reports "-" as the login.
    SmtpAccount account{"pc-01", "", "", true};
    MailReport got;
    // One refused recipient does not stop delivery: the others get the message and the refused
    // address is listed in r.Refused.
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
        {{"--user", "ups", "--password", "other"},
         {"pc", "ups", kPassword, true, true},
         "AUTH PLAIN"},
        {{"--user", "ups", "--password", "other", "--login-only"},
         {"pc", "ups", kPassword, true, true},
         "AUTH LOGIN password"},
        {{"--user", "ups", "--password", kPassword}, {"pc", "", "", true}, "MAIL FROM"},
        {{"--refuse", "ana@x.test", "--refuse", "bob@x.test", "--refuse", "carl@x.test"},
         {"pc", "", "", true},
         "RCPT TO: every recipient refused"},
        // Without the allowance the password never goes over plain text.
        {{"--user", "ups", "--password", kPassword},
         {"pc", "ups", kPassword, true},
         "AUTH: the server offers no TLS"},
    };
    for (const Case& c : cases) {
        // For the MAIL FROM case, the server demands a login and the account has no user, so the
        // first failing step is MAIL FROM.
        SmtpResult r = Deliver(c.args, c.account, nullptr);
        EXPECT_FALSE(r.Sent);
        // compare(0, n, step) == 0 checks that the error begins with the failing step, with any
        // detail allowed after it.
        EXPECT_EQ(r.Error.compare(0, strlen(c.step), c.step), 0) << r.Error;
        EXPECT_EQ(r.Error.find(kPassword), std::string::npos);
        // LOGIN sends the password in Base64, so that form must not leak into the error either.
        EXPECT_EQ(r.Error.find(Base64(kPassword)), std::string::npos);
        // Stopped so the next case's Deliver can start a new server with its own options.
        server.Stop();
    }
}

TEST_F(SmtpDialogue, ServerDownIsAnErrorWithoutDelay) {
    smtp_test::DeadPort dead;
    // A port of 0 means none was obtained, so the test stops there.
    ASSERT_NE(dead.Port(), 0);
    int port = dead.Port();
    std::string error;
    auto start = std::chrono::steady_clock::now();
    // The connection is refused, not left to time out, so the call must return well within its
    // 5000 timeout. The bound below checks it does.
    auto t = OpenMailConnection("127.0.0.1", port, 5000, error);
    EXPECT_FALSE(t);
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

#ifdef _WIN32
using smtp_test::Thumbprint;
using smtp_test::TrustTestCa;

// The server's certificate decides: trusted for the name, pinned, or refused
// before the password or the message goes anywhere.
TEST_F(SmtpDialogue, TlsOnlyToATrustedOrPinnedCertificate) {
    // Adds the test CA to the trusted roots, so the "localhost" certificate verifies for that name
    // only.
    ASSERT_TRUE(TrustTestCa());
    const std::string untrusted = Thumbprint("untrusted");
    ASSERT_EQ(untrusted.size(), 40u);
    // Normalized once; this is the form MailTls takes as a pin.
    const std::string pinned = NormalThumbprint(untrusted);
    // Spaced and lower-case as a certificate viewer shows it.
    std::string spaced;
    // Builds two-character pairs separated by spaces, with a trailing space. The check below shows
    // that normalization ignores the spacing.
    for (size_t i = 0; i < untrusted.size(); i += 2)
        spaced += untrusted.substr(i, 2) + " ";
    ASSERT_EQ(NormalThumbprint(spaced), pinned);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* host;
        MailTls tls;
        const char* refused; ///< start of the error, or nullptr when sent
    } cases[] = {
        {"trusted, STARTTLS", {"--cert", "localhost"}, "localhost", {}, nullptr},
        {"trusted, implicit TLS",
         {"--cert", "localhost", "--implicit"},
         "localhost",
         {true, ""},
         nullptr},
        {"trusted but for another name",
         {"--cert", "localhost"},
         "127.0.0.1",
         {},
         "STARTTLS: the server's certificate is not trusted for 127.0.0.1"},
        {"self-signed",
         {"--cert", "untrusted"},
         "localhost",
         {},
         "STARTTLS: the server's certificate is not trusted for localhost"},
        {"self-signed, implicit TLS",
         {"--cert", "untrusted", "--implicit"},
         "localhost",
         {true, ""},
         "TLS: the server's certificate is not trusted"},
        {"self-signed, pinned", {"--cert", "untrusted"}, "localhost", {false, pinned}, nullptr},
        {"self-signed, pinned, implicit TLS",
         {"--cert", "untrusted", "--implicit"},
         "localhost",
         {true, pinned},
         nullptr},
        {"trusted, another pinned",
         {"--cert", "localhost"},
         "localhost",
         {false, pinned},
         "STARTTLS: the server's certificate (thumbprint"},
    };
    // The server demands a login in every case, and the account forbids a plain password. So a
    // refused certificate must end the session before AUTH. The cases cover a name mismatch, a
    // self-signed certificate, an accepted pin, and a pin that rejects an otherwise trusted
    // certificate.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpAccount account{"pc-01", "ups", kPassword, true};
        std::vector<std::string> args = c.args;
        // The login options are appended after each case's own options.
        args.insert(args.end(), {"--user", "ups", "--password", kPassword});
        MailReport got;
        SmtpResult r = Deliver(args, account, &got, c.host, c.tls);
        if (c.refused) {
            EXPECT_FALSE(r.Sent);
            // The prefix shows both the mode ("STARTTLS:" or "TLS:") and the reason.
            EXPECT_EQ(r.Error.compare(0, strlen(c.refused), c.refused), 0) << r.Error;
            EXPECT_EQ(r.Error.find(kPassword), std::string::npos);
            // No mail may reach the server. A 500 wait is enough because a refused session sends
            // nothing.
            EXPECT_FALSE(server.NextMail(got, 500));
        } else {
            ASSERT_TRUE(r.Sent) << r.Error;
            // Client and server both report that the session ran under TLS.
            EXPECT_TRUE(r.Tls);
            EXPECT_TRUE(got.Tls);
            EXPECT_EQ(got.Auth, "ups");
            EXPECT_EQ(got.To.size(), 3u);
        }
        server.Stop();
    }
}
// The mailer's log says why a refused server got nothing.
TEST_F(SmtpDialogue, RefusedCertificateIsLogged) {
    // A self-signed certificate over STARTTLS, with a login required and no pin on the client
    // side.
    ASSERT_EQ(server.Start({"--cert", "untrusted", "--user", "ups", "--password", kPassword}), "");
    std::mutex lock;
    std::vector<std::string> lines;
    {
        Mailer mailer(
            [&](const std::string& l) {
                // The callback may be called from the mailer's own thread, so appends are guarded
                // by the mutex.
                std::lock_guard<std::mutex> g(lock);
                lines.push_back(l);
            },
            100, 1);
        MailServer to;
        to.Host = "localhost";
        to.Port = server.Port();
        to.Account = SmtpAccount{"pc-01", "ups", kPassword, true};
        mailer.Post(to, message, "shutdown");
        // Polls at most 300 times, 100 ms apart (about 30 s), while the mailer still reports
        // queued work.
        for (int i = 0; i < 300 && mailer.Waiting(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The mailer was destroyed at the closing brace, so no more lines can arrive. Exactly one line
    // is expected: the failure.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("failed: STARTTLS: the server's certificate is not trusted for "
                            "localhost"),
              std::string::npos)
        << lines[0];
    // The log also carries the refused certificate's thumbprint, which is the value the pinned
    // cases above use.
    EXPECT_NE(lines[0].find(Thumbprint("untrusted")), std::string::npos) << lines[0];
    MailReport got;
    // Nothing was delivered.
    EXPECT_FALSE(server.NextMail(got, 500));
}
#else
TEST_F(SmtpDialogue, NoTlsInTheHostBuild) {
    // The host build has no TLS: it must stop before sending the password.
    SmtpAccount account{"pc-01", "ups", kPassword, true};
    // --tls makes the server offer STARTTLS. Without TLS support the client stops at that step,
    // before AUTH, with this exact message.
    SmtpResult r = Deliver({"--tls", "--user", "ups", "--password", kPassword}, account, nullptr);
    EXPECT_FALSE(r.Sent);
    EXPECT_EQ(r.Error, "STARTTLS: no TLS in this build");
    server.Stop();
    // With implicit TLS the same refusal is reported under "TLS:" instead of "STARTTLS:".
    r = Deliver({"--tls", "--implicit"}, account, nullptr, "127.0.0.1", {true, ""});
    EXPECT_EQ(r.Error, "TLS: no TLS in this build");
}
#endif

// The options as upsshut.cfg holds them.
TEST(MailSecurity, OptionsAndTheirSafeDefaults) {
    // Each case gives the three option values and the result expected from them.
    struct Case {
        const char* tls;
        const char* cert;
        const char* plain;
        bool implicit;
        const char* thumbprint;
        bool plainPassword;
        bool problem;
    } cases[] = {
        {"", "", "", false, "", false, false},
        {"STARTTLS", "", "0", false, "", false, false},
        {"implicit", "", "1", true, "", true, false},
        {"", "52:9f:36:1f:57:3e:77:72:9f:94:cf:62:05:c5:2e:7f:c3:99:18:ca", "", false,
         "529F361F573E77729F94CF6205C52E7FC39918CA", false, false},
        {"ssl", "", "", false, "", false, true},
        {"", "529F361F", "", false, "", false, true},
        {"", "zz9F361F573E77729F94CF6205C52E7FC39918CA", "", false, "", false, true},
        {"", "", "yes", false, "", false, true},
    };
    for (const Case& c : cases) {
        std::string problems;
        const MailSecurity m = MailSecurityFromOptions(
            [&](const char* key) -> std::string {
                const std::string k = key;
                // SMTPTLS and SMTPCERT get their own values. Every other key gets the third value,
                // so the test does not depend on that key's name.
                return k == "SMTPTLS" ? c.tls : k == "SMTPCERT" ? c.cert : c.plain;
            },
            problems);
        // Empty and "STARTTLS" leave implicit off and "implicit" turns it on. An unknown word such
        // as "ssl" is reported and leaves the default.
        EXPECT_EQ(m.Tls.Implicit, c.implicit) << c.tls;
        // A colon-separated lower-case thumbprint is normalized to upper case without colons. A
        // short or non-hex one is reported and leaves nothing pinned.
        EXPECT_EQ(m.Tls.Thumbprint, c.thumbprint) << c.cert;
        // "1" allows the plain password, while "0" and empty do not. Any other value, such as
        // "yes", is reported and falls back to not allowed.
        EXPECT_EQ(m.PlainPassword, c.plainPassword) << c.plain;
        // Problems is non-empty exactly for the rejected values.
        EXPECT_EQ(!problems.empty(), c.problem) << problems;
    }
}

} // namespace
