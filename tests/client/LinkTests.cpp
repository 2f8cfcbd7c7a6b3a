// The client's side of the protocol (ServerLink) against the server's
// handshake of netproto, the reconnect pauses, the command line, the
// notices of one moment, and the background mailer's retries.
#include "client/ClientOptions.h"
#include "client/Mailer.h"
#include "client/Notices.h"
#include "client/ServerLink.h"
#include "client/ServerWatch.h"
#include "netproto/Sha256.h"
#include "tests/client/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const std::string kKey = "shared key";
// Fixed nonces of 32 characters each. The client's ServerLink and the test's server handshake and
// sealers are all built from these, so both ends work from the same values.
const std::string kClientNonce(32, 'c');
const std::string kServerNonce(32, '5');

// The result of one Converse run. ok is the answer of the last OnData call, while events and sent
// collect across both calls.
struct Exchange {
    bool ok = true;
    std::vector<netproto::Event> events;
    std::string sent;
};

// The client fed with the server's lines (all in one chunk), after the
// server's greeting answered as the server with serverKey would. The lines
// after "{OK}" are sealed as the server seals them, except those marked
// "RAW:", which go out as written (an injected line).
Exchange Converse(const std::string& clientKey, const std::string& serverKey,
                  const std::string& afterHello, ServerLink* out = nullptr) {
    // This link is used only when the caller passes none. When out is given, the caller can
    // inspect the link after the exchange.
    ServerLink own(clientKey, kClientNonce, netproto::SoftHmacSha256);
    ServerLink& link = out ? *out : own;
    // Both the handshake and the sealer use serverKey, so a serverKey unlike clientKey plays a
    // server that holds another key.
    netproto::ServerHandshake server(serverKey, kServerNonce, netproto::SoftHmacSha256);
    netproto::SessionLines lines(netproto::SessionLines::Side::Server, serverKey, kServerNonce,
                                 kClientNonce, netproto::SoftHmacSha256);
    Exchange r;
    std::string hello = server.Hello() + "\n";
    // The client writes its answer to the hello into sent. A false answer ends the exchange here.
    r.ok = link.OnData(hello.data(), hello.size(), r.sent, r.events);
    if (!r.ok) return r;
    std::string reply;
    // The client's reply without its trailing newline is the line the server handshake reads.
    // reply receives the server's answer, which later replaces the {OK} marker.
    std::string auth = r.sent.substr(0, r.sent.size() - 1);
    server.OnLine(auth, reply);
    std::string rest;
    bool sealing = false;
    // Splits the script on newlines. A last piece without a newline is sent without one, so a
    // script may end mid-line.
    for (size_t at = 0; at < afterHello.size();) {
        size_t end = afterHello.find('\n', at);
        const bool whole = end != std::string::npos;
        std::string line = afterHello.substr(at, whole ? end - at : std::string::npos);
        at = whole ? end + 1 : afterHello.size();
        // From {OK} on, Seal is called once per line in order. EventsAndStateAcrossChunks relies
        // on this to keep its own sealer in step.
        if (line == "{OK}") {
            line = reply;
            sealing = true;
        } else if (line.compare(0, 4, "RAW:") == 0) {
            line = line.substr(4);
        } else if (sealing) {
            line = lines.Seal(line);
        }
        rest += line + (whole ? "\n" : "");
    }
    // All lines after the hello reach the client in a single OnData call.
    r.ok = link.OnData(rest.data(), rest.size(), r.sent, r.events);
    return r;
}

TEST(ServerLink, ObeysOnlyAServerThatProvedTheKey) {
    // ok is the answer of the last OnData call, and events counts what came out before the link
    // stopped. For example, the garbage case yields 1, because its valid EVENT precedes the bad
    // line.
    struct Case {
        const char* what;
        std::string clientKey, serverKey, script;
        bool ok, authenticated, authFailed;
        size_t events;
    } cases[] = {
        {"right key", kKey, kKey,
         "{OK}\nSTATE link=1 onbattery=0\nEVENT 1 SHUTDOWN reason=autonomy left=30\nPONG\n", true,
         true, false, 1},
        {"server refuses our key", kKey, "other", "{OK}\nEVENT 1 SHUTDOWN reason=local left=5\n",
         false, false, true, 0},
        {"impostor with a made-up proof", kKey, "other",
         "OK " + std::string(64, 'a') + "\nEVENT 1 SHUTDOWN reason=local left=5\n", false, false,
         true, 0},
        {"replayed proof of the client", kKey, kKey,
         "OK {CLIENTPROOF}\nEVENT 1 SHUTDOWN reason=local left=5\n", false, false, true, 0},
        {"event before the handshake ends", kKey, kKey,
         "EVENT 1 SHUTDOWN reason=local left=5\n{OK}\n", false, false, false, 0},
        {"no key on the client", "", kKey, "{OK}\n", false, false, false, 0},
        {"garbage after the handshake", kKey, kKey, "{OK}\nEVENT 1 SHUTDOWN\nHELLO there\n", false,
         true, false, 1},
        {"malformed event", kKey, kKey, "{OK}\nEVENT x SHUTDOWN\n", false, true, false, 0},
        {"line too long", kKey, kKey, "{OK}\nRAW:" + std::string(2000, 'A') + "\n", false, true,
         false, 0},
        {"injected shutdown", kKey, kKey,
         "{OK}\nSTATE link=1\nRAW:EVENT 7 SHUTDOWN reason=command left=-1\n", false, true, false,
         0},
    };
    for (Case& c : cases) {
        ServerLink link(c.clientKey, kClientNonce, netproto::SoftHmacSha256);
        // The client's own proof, offered back as the server's.
        size_t p = c.script.find("{CLIENTPROOF}");
        // For the replay case, a probe link with the same key and nonce runs the hello to learn
        // the client's proof. The 13 characters of the marker are then replaced by the 64
        // characters that follow the last space of the probe's reply.
        if (p != std::string::npos) {
            ServerLink probe(c.clientKey, kClientNonce, netproto::SoftHmacSha256);
            std::string sent;
            std::vector<netproto::Event> ev;
            netproto::ServerHandshake s(c.serverKey, kServerNonce, netproto::SoftHmacSha256);
            std::string hello = s.Hello() + "\n";
            probe.OnData(hello.data(), hello.size(), sent, ev);
            c.script.replace(p, 13, sent.substr(sent.rfind(' ') + 1, 64));
        }
        Exchange r = Converse(c.clientKey, c.serverKey, c.script, &link);
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << link.Error();
        EXPECT_EQ(link.Authenticated(), c.authenticated) << c.what;
        EXPECT_EQ(link.AuthFailed(), c.authFailed) << c.what;
        EXPECT_EQ(r.events.size(), c.events) << c.what;
        // A failed link stays failed: later data, even a well-formed event, is refused and yields
        // no event.
        if (!c.ok) {
            EXPECT_FALSE(link.Error().empty()) << c.what;
            std::string more = "EVENT 2 CANCEL reason=x\n";
            std::vector<netproto::Event> after;
            std::string sent;
            EXPECT_FALSE(link.OnData(more.data(), more.size(), sent, after)) << c.what;
            EXPECT_TRUE(after.empty()) << c.what;
        }
    }
}

TEST(ServerLink, EventsAndStateAcrossChunks) {
    ServerLink link(kKey, kClientNonce, netproto::SoftHmacSha256);
    netproto::SessionLines lines(netproto::SessionLines::Side::Server, kKey, kServerNonce,
                                 kClientNonce, netproto::SoftHmacSha256);
    // This sealer seals the same first line that Converse seals, so its next seal is the one the
    // link expects next.
    lines.Seal("STATE link=1 model=A%20B"); // the first line, sealed by Converse
    const std::string event = lines.Seal("EVENT 1 SHUTDOWN reason=lowbattery left=42") + "\r\n";
    Exchange r = Converse(kKey, kKey, "{OK}\nSTATE link=1 model=A%20B\n", &link);
    ASSERT_TRUE(r.ok) << link.Error();
    // An event cut after 20 characters yields nothing until the rest arrives, and the CRLF ending
    // of the rest is accepted.
    ASSERT_TRUE(link.OnData(event.data(), 20, r.sent, r.events));
    EXPECT_TRUE(r.events.empty());
    ASSERT_TRUE(link.OnData(event.data() + 20, event.size() - 20, r.sent, r.events));
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].Kind, "SHUTDOWN");
    EXPECT_EQ(*netproto::FindValue(r.events[0].Values, "left"), "42");
    // The %20 in the STATE value comes back decoded as a space.
    EXPECT_EQ(*netproto::FindValue(link.State(), "model"), "A B");
    // 0 here, because the event came after the first STATE.
    EXPECT_EQ(link.EventsBeforeFirstState(), 0);
    EXPECT_EQ(link.States(), 1);
    // What the client sends back is sealed under its own direction's key.
    netproto::SessionLines server(netproto::SessionLines::Side::Server, kKey, kServerNonce,
                                  kClientNonce, netproto::SoftHmacSha256);
    // Request answers the sealed line including its newline, which is dropped before the
    // server-side sealer opens it.
    std::string quit = link.Request("QUIT"), text;
    ASSERT_FALSE(quit.empty());
    EXPECT_TRUE(server.Open(quit.substr(0, quit.size() - 1), text));
    EXPECT_EQ(text, "QUIT");
}

// A pending SHUTDOWN comes right after OK, before the first STATE.
TEST(ServerLink, CountsTheEventsBeforeTheFirstState) {
    // before is -1 when no STATE came at all; otherwise it is the number of events that preceded
    // the first STATE. A later STATE does not change it.
    struct Case {
        std::string script;
        int before;
    } cases[] = {
        {"{OK}\n", -1},
        {"{OK}\nSTATE onbattery=1\nEVENT 1 SHUTDOWN reason=x left=9\n", 0},
        {"{OK}\nEVENT 1 SHUTDOWN reason=x left=9\nSTATE onbattery=1\nSTATE onbattery=0\n", 1},
    };
    for (const Case& c : cases) {
        ServerLink link(kKey, kClientNonce, netproto::SoftHmacSha256);
        ASSERT_TRUE(Converse(kKey, kKey, c.script, &link).ok) << c.script;
        EXPECT_EQ(link.EventsBeforeFirstState(), c.before) << c.script;
    }
}

// The server's last word and the connection, step by step: when the client
// is to act alone (seconds, -1 never), and whether a first STATE says that
// nothing is pending ("state:<onbattery>" then shows "+" or "-").
TEST(ServerWatch, WhenToActAloneAndWhatIsPending) {
    // aloneAt is given in whole seconds from the start of the steps. firstStates holds one mark
    // for the first STATE of each connection.
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> steps; // second, step
        int aloneAt;
        const char* firstStates;
    } cases[] = {
        {"lost on battery, a long autonomy: after 30 s",
         {{0, "auth"}, {0, "state:0"}, {10, "onbattery:300"}, {20, "lost"}},
         50,
         "+"},
        {"the autonomy runs out sooner: at its end",
         {{0, "auth"}, {0, "onbattery:30"}, {10, "lost"}},
         30,
         ""},
        {"the autonomy ran out already: after 15 s, time for a service restart",
         {{0, "auth"}, {0, "onbattery:5"}, {10, "lost"}},
         25,
         ""},
        {"on battery known only from STATE: after 30 s",
         {{0, "auth"}, {0, "state:1"}, {5, "lost"}},
         35,
         "+"},
        {"failed attempts after the loss keep the first deadline",
         {{0, "auth"}, {0, "onbattery:300"}, {5, "lost"}, {8, "lost"}, {12, "lost"}},
         35,
         ""},
        {"a STATE that does not know keeps the last word",
         {{0, "auth"}, {0, "state:1"}, {1, "state:?"}, {2, "lost"}},
         32,
         "+"},
        {"mains back before the loss: never",
         {{0, "auth"}, {0, "onbattery:300"}, {3, "mainsback"}, {5, "lost"}},
         -1,
         ""},
        {"STATE onbattery=0 before the loss: never",
         {{0, "auth"}, {0, "onbattery:300"}, {3, "state:0"}, {5, "lost"}},
         -1,
         "+"},
        {"back in time: withdrawn",
         {{0, "auth"}, {0, "onbattery:300"}, {5, "lost"}, {9, "auth"}},
         -1,
         ""},
        {"lost with the mains on: never", {{0, "auth"}, {0, "state:0"}, {5, "lost"}}, -1, "+"},
        {"never connected: never", {{0, "lost"}}, -1, ""},
        {"forgotten after a hibernation",
         {{0, "auth"}, {0, "onbattery:300"}, {5, "lost"}, {6, "forget"}},
         -1,
         ""},
        {"a pending SHUTDOWN before the first STATE",
         {{0, "auth"}, {0, "shutdown"}, {0, "state:1"}, {1, "state:1"}},
         -1,
         "-"},
        {"a SHUTDOWN after the first STATE changes nothing of it",
         {{0, "auth"}, {0, "state:1"}, {1, "shutdown"}, {2, "state:1"}},
         -1,
         "+"},
        {"each connection has its first STATE",
         {{0, "auth"},
          {0, "shutdown"},
          {0, "state:1"},
          {5, "lost"},
          {7, "auth"},
          {7, "state:1"},
          {9, "lost"},
          {10, "auth"},
          {10, "shutdown"},
          {10, "state:1"}},
         -1,
         "-+-"},
    };
    // Traced from the cases: on battery at 10 s with 300 s of autonomy and lost at 20 s gives 20 +
    // 30 = 50 s. With 30 s of autonomy from 0 and lost at 10 s, the end of the autonomy at 30 s
    // comes first. With 5 s of autonomy, already run out when the link is lost at 10 s, the answer
    // is 10 + 15 = 25 s.
    for (const Case& c : cases) {
        ServerWatch w;
        std::string firsts;
        bool fresh = false; // the next STATE is the connection's first
        for (const auto& st : c.steps) {
            // Steps are written in seconds, but ServerWatch takes milliseconds.
            const int64_t ms = st.first * 1000LL;
            std::string step = st.second;
            if (step == "auth") {
                w.Authenticated(ms);
                fresh = true;
            } else if (step == "lost") {
                w.Lost(ms);
            } else if (step == "forget") {
                w.Forget();
            } else if (step == "shutdown") {
                w.Event("SHUTDOWN", -1, ms);
            } else if (step == "mainsback") {
                w.Event("MAINSBACK", -1, ms);
            } else if (step.compare(0, 10, "onbattery:") == 0) {
                w.Event("ONBATTERY", atoi(step.c_str() + 10), ms);
            } else {
                // Any step not matched above is a state step, and the text after the six
                // characters of "state:" goes to State.
                bool nothingPending = w.State(step.substr(6), ms);
                // Only the first STATE after an auth may report that nothing is pending; any later
                // STATE must answer false.
                if (fresh)
                    firsts += nothingPending ? "+" : "-";
                else
                    EXPECT_FALSE(nothingPending) << c.what << ": not the first STATE";
                fresh = false;
            }
        }
        EXPECT_EQ(firsts, c.firstStates) << c.what;
        int64_t at = w.AloneAt();
        // INT64_MAX means never and is shown as -1. Other times are truncated to whole seconds.
        EXPECT_EQ(at == INT64_MAX ? -1 : static_cast<int>(at / 1000), c.aloneAt) << c.what;
    }
}

TEST(ServerLink, ReconnectPauseGrowsToFiveSeconds) {
    // The pause doubles from 500 ms with each attempt and is capped at 5000 ms. For example, index
    // 4 would give 8000 ms and is cut to 5000.
    const int expected[] = {500, 1000, 2000, 4000, 5000, 5000, 5000};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ReconnectPauseMs(i), expected[i]) << i;
    // Indices out of range are clamped: a negative index counts as 0, and a large one stays at the
    // cap.
    EXPECT_EQ(ReconnectPauseMs(-3), 500);
    EXPECT_EQ(ReconnectPauseMs(1000), 5000);
}

TEST(ClientOptions, CommandLines) {
    struct Case {
        std::vector<const char*> args;
        bool ok, console, dryRun;
        const char* dir;
        // seconds is -1 when it is not given. The console cases show that --console implies a dry
        // run unless --live is passed, and that --live and --dry-run together are refused.
        double seconds;
    } cases[] = {
        {{}, true, false, false, "", -1},
        {{"--dry-run"}, true, false, true, "", -1},
        {{"--console"}, true, true, true, "", -1}, // a dry run by default
        {{"--console", "--live"}, true, true, false, "", -1},
        {{"--console", "--dir", "C:\\ups", "--seconds", "2.5"}, true, true, true, "C:\\ups", 2.5},
        {{"--console", "--live", "--dry-run"}, false, false, false, "", -1},
        {{"--seconds", "x"}, false, false, false, "", -1},
        {{"--seconds", "-1"}, false, false, false, "", -1},
        {{"--dir"}, false, false, false, "", -1},
        {{"--bogus"}, false, false, false, "", -1},
        {{"--install", "--uninstall"}, false, false, false, "", -1},
    };
    for (const Case& c : cases) {
        // argv[0] is the program name, as on a real command line.
        std::vector<const char*> argv = {"upsshut"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ClientOptions o;
        std::string error;
        bool ok = ParseClientOptions(static_cast<int>(argv.size()), argv.data(), o, error);
        std::string what = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(ok, c.ok) << what << " " << error;
        // On failure only the error text is checked; the option fields are not compared.
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(o.Console, c.console) << what;
        EXPECT_EQ(o.DryRun, c.dryRun) << what;
        EXPECT_EQ(o.Dir, c.dir) << what;
        EXPECT_EQ(o.Seconds, c.seconds) << what;
    }
}

// --server HOST[:PORT]: what a deployment script hands over is checked
// before anything is stored.
TEST(ClientOptions, ServerAddress) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
        bool ipv4;
    } cases[] = {
        {"upsserver", true, "upsserver", -1, false},
        {"upsserver:5210", true, "upsserver", 5210, false},
        {"192.168.0.10", true, "192.168.0.10", -1, true},
        {"10.1.2.3:65535", true, "10.1.2.3", 65535, true},
        {"10.1.2", true, "10.1.2", -1, false},       // a name, not an address
        {"256.1.2.3", true, "256.1.2.3", -1, false}, // likewise
        {"a-name-of-twenty-one", true, "a-name-of-twenty-one", -1, false},
        {"a-name-of-twenty-one!", false, "", 0, false}, // 21 characters
        {"", false, "", 0, false},
        {":5210", false, "", 0, false},
        {"host:", false, "", 0, false},
        {"host:0", false, "", 0, false},
        {"host:65536", false, "", 0, false},
        {"host:52x", false, "", 0, false},
        {"host:-1", false, "", 0, false},
        {"two words", false, "", 0, false},
    };
    for (const Case& c : cases) {
        std::string host, error;
        int port = 0;
        const bool ok = ParseServerAddress(c.text, host, port, error);
        EXPECT_EQ(ok, c.ok) << c.text << " " << error;
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        EXPECT_EQ(IsIPv4Text(host), c.ipv4) << c.text;
    }
    // A --server given on the full command line lands in ServerHost and ServerPort, and SetServer
    // flags it.
    const char* argv[] = {"upsshut", "--server", "ups1:6000", "--dir", "C:\\ups"};
    ClientOptions o;
    std::string error;
    ASSERT_TRUE(ParseClientOptions(5, argv, o, error)) << error;
    EXPECT_TRUE(o.SetServer);
    EXPECT_EQ(o.ServerHost, "ups1");
    EXPECT_EQ(o.ServerPort, 6000);
    // --server together with --set-key is refused, as is --set-nut-password together with
    // --set-key.
    const char* both[] = {"upsshut", "--server", "ups1", "--set-key"};
    EXPECT_FALSE(ParseClientOptions(4, both, o, error));
    const char* nut[] = {"upsshut", "--set-nut-password", "--dir", "d"};
    ClientOptions n, t;
    ASSERT_TRUE(ParseClientOptions(4, nut, n, error)) << error;
    EXPECT_TRUE(n.SetNutPassword);
    const char* twice[] = {"upsshut", "--set-nut-password", "--set-key"};
    EXPECT_FALSE(ParseClientOptions(3, twice, t, error));
}

// Zeroes the whole field and then copies at most N-1 characters, so the last byte stays 0 even for
// a long text.
template <size_t N> void Put(char (&field)[N], const char* text) {
    memset(field, 0, N);
    strncpy(field, text, N - 1);
}

TEST(Notices, OneMomentInTheNoticeLanguage) {
    std::map<int, std::string> lang = {{TEXT_REASON_LOWBATTERY, "bateria baixa"},
                                       {TEXT_UNKNOWN, "desconhecido"}};
    // The loader asks for each text id. An empty answer keeps the built-in text, as "autonomy"
    // shows, and an unknown reason code is shown as itself.
    ClientTexts t = LoadClientTexts([&](int id) { return lang.count(id) ? lang[id] : ""; });
    EXPECT_EQ(ReasonText(t, "lowbattery"), "bateria baixa");
    EXPECT_EQ(ReasonText(t, "autonomy"), "battery autonomy exhausted"); // built-in
    EXPECT_EQ(ReasonText(t, "newreason"), "newreason");

    TShutSrvConfig s;
    memset(&s, 0, sizeof s);
    Put(s.PopupMessage, "%c: %m, %r");
    Put(s.PopupCancelMessage, "%c ok");
    Put(s.EmailFrom, "Ups <ups@x.test>");
    Put(s.EmailTo, "a@x.test, b@x.test");
    Put(s.EmailSubject, "%c %m");
    Put(s.EmailMessage, "%i %r");
    Put(s.SmtpServer, "mail.x.test");
    s.SmtpPort = 0; // not set: the standard port
    Put(s.SmtpUser, "u");
    Put(s.SmtpPassword, "p");
    // Traced through the templates: %c is the name, %i the address and %m the reason text. The -1
    // makes %r print the language's unknown text.
    NoticeValues v = MakeNoticeValues(t, "PC\r\nX", "10.1.1.1", -1, "lowbattery");
    EXPECT_EQ(PopupText(s, false, v), "PC\r\nX: bateria baixa, desconhecido");
    EXPECT_EQ(PopupText(s, true, v), "PC\r\nX ok");
    // The popup keeps the CR LF in the name, while the mail subject turns each of those two
    // characters into a space.
    MailMessage m = MailNotice(s, false, v, "date");
    EXPECT_EQ(m.Subject, "PC  X bateria baixa"); // a subject stays one line
    EXPECT_EQ(m.Body, "10.1.1.1 desconhecido");
    // The recipient list is split at commas, and the space after each comma is dropped.
    EXPECT_EQ(m.To, (std::vector<std::string>{"a@x.test", "b@x.test"}));
    MailServer ms = MailServerOf(s, "PC");
    EXPECT_EQ(ms.Host, "mail.x.test");
    // An SmtpPort of 0 comes out as port 25.
    EXPECT_EQ(ms.Port, 25);
    EXPECT_EQ(ms.Account.User, "u");
}

// The mailer against a port where nobody listens: each failure is logged
// with the next pause, the message is given up after its attempts, and
// Drop stops a message that waits for its next attempt.
class MailerLog {
public:
    // Log lines arrive from the mailer's own thread, so they are added and copied out under the
    // mutex.
    void Add(const std::string& l) {
        std::lock_guard<std::mutex> g(m_);
        lines_.push_back(l);
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> g(m_);
        return lines_;
    }

private:
    std::mutex m_;
    std::vector<std::string> lines_;
};

// Polls every 20 ms up to ms, then makes one last check. For example, 10000 gives 500 polls.
bool WaitFor(const std::function<bool()>& done, int ms) {
    for (int i = 0; i < ms / 20; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

TEST(Mailer, RetriesAServerThatIsDownThenGivesUp) {
    smtp_test::DeadPort dead;
    MailerLog log;
    MailServer server;
    server.Host = "127.0.0.1";
    server.Port = dead.Port();
    // Set only so the test can check that no log line carries it.
    server.Account.Password = "pw-never-logged";
    MailMessage m;
    m.To = {"a@x.test"};
    {
        Mailer mailer([&](const std::string& l) { log.Add(l); }, 1000, 3);
        auto start = std::chrono::steady_clock::now();
        mailer.Post(server, m, "shutdown");
        // Post returns at once, and the attempts run in the background.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
        ASSERT_TRUE(WaitFor([&] { return mailer.Waiting() == 0; }, 10000));
        // A first pause of 1000 ms with 3 attempts gives pauses of 1 s and then 2 s, so giving up
        // takes at least 3 s. The check allows 2.9 s.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
    }
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("failed: cannot connect"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("next attempt in 1 s"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("next attempt in 2 s"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("given up after 3 attempts"), std::string::npos) << lines[2];
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("pw-never-logged"), std::string::npos);
}

TEST(Mailer, DropStopsTheRetriesOfOneKind) {
    smtp_test::DeadPort dead;
    MailerLog log;
    MailServer server;
    server.Host = "127.0.0.1";
    server.Port = dead.Port();
    MailMessage m;
    m.To = {"a@x.test"};
    // A first pause of 60 s keeps the message waiting after its first failure for the rest of the
    // test.
    Mailer mailer([&](const std::string& l) { log.Add(l); }, 60000, 5);
    mailer.Post(server, m, "shutdown");
    ASSERT_TRUE(WaitFor([&] { return !log.Lines().empty(); }, 10000));
    EXPECT_EQ(mailer.Waiting(), 1u);          // waits a minute for its next attempt
    EXPECT_FALSE(mailer.Untried("shutdown")); // it had its first try
    // Dropping another kind leaves the waiting message alone; only a Drop of its own kind removes
    // it.
    mailer.Drop("cancel");
    EXPECT_EQ(mailer.Waiting(), 1u);
    mailer.Drop("shutdown");
    EXPECT_EQ(mailer.Waiting(), 0u);
}

TEST(Mailer, EndingBreaksADialogueWithAServerThatHangs) {
    smtp_test::DeadPort silent;
    silent.ListenSilently(); // connections succeed, no greeting ever comes
    MailerLog log;
    MailServer server;
    server.Host = "127.0.0.1";
    server.Port = silent.Port();
    MailMessage m;
    m.To = {"a@x.test"};
    auto mailer = std::make_unique<Mailer>([&](const std::string& l) { log.Add(l); }, 1000, 5);
    mailer->Post(server, m, "shutdown");
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // waiting for the greeting
    // Untried answers true while the first attempt is still under way, and false for a kind that
    // was never posted.
    EXPECT_TRUE(mailer->Untried("shutdown"));                    // in its first try
    EXPECT_FALSE(mailer->Untried("cancel"));
    auto start = std::chrono::steady_clock::now();
    // Destroying the mailer has to break off the dialogue: it must finish within 3 s even though
    // no greeting ever comes.
    mailer.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

} // namespace
