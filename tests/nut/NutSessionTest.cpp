// NUT sessions as transcripts: each case is a list of requests with the
// exact replies a client reads, against a host that records what the session
// asked of it. The groups: reading without an account, the login and its
// errors, what needs an admin, stale data, the words of a line, and the
// byte stream cut anywhere.
#include "service/nut/NutSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

using namespace nut;

namespace {

// Implements NutHost by recording every call in public fields, so a transcript can set what the
// session sees (snapshot, throttled, acceptCommands) and then check what the session asked of the
// host.
class RecordingHost : public NutHost {
public:
    NutSnapshot snapshot;
    // One entry per PostCommand: the command's enum value as an int, the seconds and the user,
    // e.g. "3 120 admin" for INSTCMD ups load.off.delay 120.
    std::vector<std::string> commands; // "kind seconds user"
    std::vector<std::string> shutdowns;
    // A multiset so that the same peer can hold several logins at once; LoginCount is its size,
    // and LoggedInPeers lists it sorted with duplicates kept.
    std::multiset<std::string> logins;
    int failures = 0;
    bool throttled = false;
    bool acceptCommands = true;

    NutSnapshot Snapshot() override { return snapshot; }
    bool PostCommand(NutCommand c, int seconds, const std::string& user) override {
        commands.push_back(std::to_string(static_cast<int>(c)) + " " + std::to_string(seconds) +
                           " " + user);
        return acceptCommands;
    }
    void ForcedShutdown(const std::string& user) override { shutdowns.push_back(user); }
    void LoginStarted(const std::string& peer) override { logins.insert(peer); }
    // Erases a single occurrence found by find, so two logins from one peer need two ends.
    void LoginEnded(const std::string& peer) override { logins.erase(logins.find(peer)); }
    int LoginCount() override { return static_cast<int>(logins.size()); }
    std::vector<std::string> LoggedInPeers() override {
        return std::vector<std::string>(logins.begin(), logins.end());
    }
    // Ignores the address: one switch throttles every peer, which is enough for the single-peer
    // sessions here.
    bool PasswordAttemptAllowed(const std::string&) override { return !throttled; }
    void PasswordFailed(const std::string&) override { ++failures; }
};

// Two accounts, one per role; the admin's password holds a space and a backslash, so it only
// matches when sent quoted and escaped, as in PASSWORD "a pass\\1".
NutConfig Config() {
    NutConfig c;
    c.upsName = "ups";
    // The embedded quotes make the LIST UPS and GET UPSDESC replies show Quote's escaping.
    c.upsDescription = "Server room \"A\"";
    c.serverVersion = "Corvantix upssrv 1.0.0";
    c.manufacturer = "Quorvel";
    c.users = {{"watch", "w-pass", Role::Monitor}, {"admin", "a pass\\1", Role::Admin}};
    return c;
}

// A linked UPS on mains whose values appear in the read transcripts: ups.load "45" comes from
// outputPower 630 over ratedPower 1400, and the -1 timers are served as "-1".
NutSnapshot OnMains() {
    NutSnapshot s;
    s.haveUps = s.link = true;
    s.lowBatteryLevel = 20;
    s.state.model = 1;
    s.state.subModel = 1;
    std::strcpy(s.state.modelName, "T1 1400");
    s.state.inputVoltage = 219.5f;
    s.state.outputVoltage = 220.0f;
    s.state.outputCurrent = 2.3f;
    s.state.outputPower = 630.0f;
    s.state.outputFrequency = 60.0f;
    s.state.batteryVoltage = 27.2f;
    s.state.batteryCharge = 100.0f;
    s.state.temperature = 31.0f;
    s.state.firmwareVersion = 2.5f;
    s.state.ratedPower = 1400.0f;
    s.state.batteryNominalVoltage = 24.0f;
    s.state.mainsNominalVoltage = 220.0f;
    s.state.shutdownCountdown = -1;
    s.state.powerOnTimer = -1;
    s.state.powerOffTimer = -1;
    // These bits give the status words "OL CHRG", as in the charging case of the status-word test.
    s.statusBits = StatusBit::linkUp | StatusBit::stateBit5;
    return s;
}

// The reply is everything Feed returns for that one line, so a request that gets no answer pairs
// with "".
struct Step {
    const char* request;
    const char* reply;
};

// Runs the steps on one session; returns the first mismatch.
void Transcript(RecordingHost& host, const NutConfig& config, std::initializer_list<Step> steps,
                const char* what) {
    // A fresh session per transcript, so a user name, password or login never carries over;
    // destroying it at the end must end any login it holds, which the login test checks through
    // host.logins.
    NutSession session(host, config, "192.0.2.7");
    for (const Step& s : steps) {
        // Feed only answers complete lines, so each request gets its newline here.
        std::string line = std::string(s.request) + "\n";
        EXPECT_EQ(session.Feed(line.data(), line.size()), s.reply) << what << ": " << s.request;
    }
}

} // namespace

TEST(NutSessionTest, ReadsNeedNoAccount) {
    RecordingHost host;
    host.snapshot = OnMains();
    NutConfig config = Config();
    Transcript(
        host, config,
        {
            {"VER", "Corvantix upssrv 1.0.0\n"},
            {"NETVER", "1.3\n"},
            {"HELP",
             "Commands: HELP VER NETVER GET LIST SET INSTCMD LOGIN LOGOUT USERNAME PASSWORD "
             "PRIMARY MASTER FSD STARTTLS\n"},
            {"LIST UPS", "BEGIN LIST UPS\nUPS ups \"Server room \\\"A\\\"\"\nEND LIST UPS\n"},
            {"GET UPSDESC ups", "UPSDESC ups \"Server room \\\"A\\\"\"\n"},
            {"GET VAR ups ups.status", "VAR ups ups.status \"OL CHRG\"\n"},
            {"get var UPS battery.charge", "VAR UPS battery.charge \"100\"\n"},
            {"LIST RW Ups", "BEGIN LIST RW Ups\nEND LIST RW Ups\n"},
            {"GET VAR ups input.voltage", "VAR ups input.voltage \"219.5\"\n"},
            {"GET VAR ups ups.load", "VAR ups ups.load \"45\"\n"},
            {"GET VAR ups device.model", "VAR ups device.model \"T1 1400\"\n"},
            {"GET VAR ups ups.timer.shutdown", "VAR ups ups.timer.shutdown \"-1\"\n"},
            {"GET VAR ups ups.beeper.status", "ERR VAR-NOT-SUPPORTED\n"},
            {"GET VAR other ups.status", "ERR UNKNOWN-UPS\n"},
            {"GET VAR ups", "ERR INVALID-ARGUMENT\n"},
            {"GET TYPE ups battery.charge", "TYPE ups battery.charge NUMBER\n"},
            {"GET TYPE ups ups.status", "TYPE ups ups.status STRING:32\n"},
            {"GET DESC ups input.voltage", "DESC ups input.voltage \"Input voltage (V)\"\n"},
            {"GET CMDDESC ups test.battery.start",
             "CMDDESC ups test.battery.start \"Start a battery test\"\n"},
            {"GET CMDDESC ups beeper.enable", "ERR CMD-NOT-SUPPORTED\n"},
            {"GET NUMLOGINS ups", "NUMLOGINS ups 0\n"},
            {"GET SOMETHING ups", "ERR INVALID-ARGUMENT\n"},
            {"LIST RW ups", "BEGIN LIST RW ups\nEND LIST RW ups\n"},
            {"LIST CMD ups",
             "BEGIN LIST CMD ups\nCMD ups load.off.delay\nCMD ups shutdown.return\n"
             "CMD ups shutdown.stayoff\nCMD ups test.battery.start\nEND LIST CMD ups\n"},
            {"LIST ENUM ups ups.status",
             "BEGIN LIST ENUM ups ups.status\nEND LIST ENUM ups ups.status\n"},
            {"LIST CLIENT ups", "BEGIN LIST CLIENT ups\nEND LIST CLIENT ups\n"},
            {"SET VAR ups battery.charge.low 30", "ERR READONLY\n"},
            {"SET VAR ups nothing.here 30", "ERR VAR-NOT-SUPPORTED\n"},
            {"STARTTLS", "ERR FEATURE-NOT-CONFIGURED\n"},
            {"SHUTDOWN now", "ERR UNKNOWN-COMMAND\n"},
            {"", ""},
            {"VER extra", "ERR INVALID-ARGUMENT\n"},
        },
        "reads");
    // Neither the reads nor the refused SET VAR posted anything to the host.
    EXPECT_TRUE(host.commands.empty());
}

TEST(NutSessionTest, LoginCountsAndItsErrors) {
    RecordingHost host;
    host.snapshot = OnMains();
    NutConfig config = Config();
    // failures is how many times the host must hear PasswordFailed: only a checked wrong password
    // or unknown user counts, not a missing name, a missing password or an unknown UPS.
    struct {
        const char* what;
        std::initializer_list<Step> steps;
        int failures;
    } cases[] = {
        {"no user name", {{"LOGIN ups", "ERR USERNAME-REQUIRED\n"}}, 0},
        {"no password", {{"USERNAME watch", "OK\n"}, {"LOGIN ups", "ERR PASSWORD-REQUIRED\n"}}, 0},
        {"twice",
         {{"USERNAME watch", "OK\n"},
          {"USERNAME other", "ERR ALREADY-SET-USERNAME\n"},
          {"PASSWORD w-pass", "OK\n"},
          {"PASSWORD again", "ERR ALREADY-SET-PASSWORD\n"},
          {"LOGIN ups", "OK\n"},
          {"GET NUMLOGINS ups", "NUMLOGINS ups 1\n"},
          {"LIST CLIENT ups", "BEGIN LIST CLIENT ups\nCLIENT ups 192.0.2.7\nEND LIST CLIENT ups\n"},
          {"LOGIN ups", "ERR ALREADY-LOGGED-IN\n"}},
         0},
        {"wrong password",
         {{"USERNAME watch", "OK\n"},
          {"PASSWORD w-pas", "OK\n"},
          {"LOGIN ups", "ERR ACCESS-DENIED\n"}},
         1},
        {"unknown user",
         {{"USERNAME nobody", "OK\n"},
          {"PASSWORD w-pass", "OK\n"},
          {"LOGIN ups", "ERR ACCESS-DENIED\n"}},
         1},
        {"unknown UPS",
         {{"USERNAME watch", "OK\n"},
          {"PASSWORD w-pass", "OK\n"},
          {"LOGIN nas", "ERR UNKNOWN-UPS\n"}},
         0},
        {"quoted password with a space and a backslash",
         {{"USERNAME admin", "OK\n"}, {"PASSWORD \"a pass\\\\1\"", "OK\n"}, {"LOGIN ups", "OK\n"}},
         0},
        {"an empty user name", {{"USERNAME \"\"", "ERR INVALID-USERNAME\n"}}, 0},
    };
    for (const auto& c : cases) {
        // Reset per case because the host is shared by all cases.
        host.failures = 0;
        Transcript(host, config, c.steps, c.what);
        EXPECT_EQ(host.failures, c.failures) << c.what;
        // Holds even for the "twice" case that logged in, since its session was destroyed when its
        // transcript ended.
        EXPECT_TRUE(host.logins.empty()) << c.what << ": a closed session ends its login";
    }

    // Throttled: the right password is not even checked.
    host.throttled = true;
    // USERNAME and PASSWORD are still answered OK; the throttle is only applied at LOGIN, which is
    // refused before the right password is compared.
    Transcript(host, config,
               {{"USERNAME watch", "OK\n"},
                {"PASSWORD w-pass", "OK\n"},
                {"LOGIN ups", "ERR ACCESS-DENIED\n"}},
               "throttled");
    host.throttled = false;

    // LOGOUT ends the login and the session; nothing after it is read.
    NutSession s(host, config, "198.51.100.1");
    // All five lines arrive in one buffer; the GET after LOGOUT gets no reply because the session
    // stops reading once it is finished.
    std::string in = "USERNAME watch\nPASSWORD w-pass\nLOGIN ups\nLOGOUT\nGET NUMLOGINS ups\n";
    EXPECT_EQ(s.Feed(in.data(), in.size()), "OK\nOK\nOK\nOK Goodbye\n");
    EXPECT_TRUE(s.Finished());
    EXPECT_TRUE(host.logins.empty());
}

TEST(NutSessionTest, PrimaryFsdAndCommandsNeedAnAdmin) {
    RecordingHost host;
    host.snapshot = OnMains();
    NutConfig config = Config();
    // A monitor, or nobody, is refused everything that acts.
    Transcript(host, config,
               {
                   {"PRIMARY ups", "ERR ACCESS-DENIED\n"},
                   {"FSD ups", "ERR ACCESS-DENIED\n"},
                   {"INSTCMD ups shutdown.stayoff", "ERR ACCESS-DENIED\n"},
                   {"USERNAME watch", "OK\n"},
                   {"PASSWORD w-pass", "OK\n"},
                   {"LOGIN ups", "OK\n"},
                   {"PRIMARY ups", "ERR ACCESS-DENIED\n"},
                   {"MASTER ups", "ERR ACCESS-DENIED\n"},
                   {"FSD ups", "ERR ACCESS-DENIED\n"},
                   {"INSTCMD ups load.off.delay 5", "ERR ACCESS-DENIED\n"},
               },
               "monitor");
    // The monitor's refusals reached the host neither as commands nor as a forced shutdown.
    EXPECT_TRUE(host.commands.empty());
    EXPECT_TRUE(host.shutdowns.empty());

    // The admin never sends LOGIN, yet PRIMARY, INSTCMD and FSD succeed after USERNAME and
    // PASSWORD alone.
    Transcript(host, config,
               {
                   {"USERNAME admin", "OK\n"},
                   {"PASSWORD \"a pass\\\\1\"", "OK\n"},
                   {"PRIMARY ups", "OK\n"},
                   {"MASTER ups", "OK MASTER-GRANTED\n"},
                   {"PRIMARY nas", "ERR UNKNOWN-UPS\n"},
                   {"INSTCMD ups test.battery.start", "OK\n"},
                   {"INSTCMD ups load.off.delay", "OK\n"},
                   {"INSTCMD ups load.off.delay 120", "OK\n"},
                   {"INSTCMD ups load.off.delay -5", "ERR INVALID-VALUE\n"},
                   {"INSTCMD ups load.off.delay 99999999", "ERR INVALID-VALUE\n"},
                   {"INSTCMD ups shutdown.return", "OK\n"},
                   {"INSTCMD ups shutdown.stayoff now", "ERR INVALID-ARGUMENT\n"},
                   {"INSTCMD ups beeper.disable", "ERR CMD-NOT-SUPPORTED\n"},
                   {"FSD ups", "OK FSD-SET\n"},
               },
               "admin");
    // Only the four accepted INSTCMDs are posted: a bare load.off.delay goes with 20 s, the given
    // 120 with 120, and the other two with 0; the refused values, arguments and unknown command
    // post nothing, and FSD goes to ForcedShutdown instead.
    EXPECT_EQ(host.commands,
              (std::vector<std::string>{"0 0 admin", "3 20 admin", "3 120 admin", "1 0 admin"}));
    // The single FSD in the admin transcript, recorded with its user.
    EXPECT_EQ(host.shutdowns, std::vector<std::string>{"admin"});

    // The UPS loop cannot take it: the client hears so.
    host.acceptCommands = false;
    // PostCommand now returns false, which the session turns into ERR INSTCMD-FAILED.
    Transcript(host, config,
               {{"USERNAME admin", "OK\n"},
                {"PASSWORD \"a pass\\\\1\"", "OK\n"},
                {"INSTCMD ups shutdown.stayoff", "ERR INSTCMD-FAILED\n"}},
               "refused");
}

TEST(NutSessionTest, StaleDataIsNeverServedButAForcedShutdownIs) {
    RecordingHost host;
    NutConfig config = Config();
    host.snapshot = OnMains();
    host.snapshot.link = false; // the driver still holds the last values
    // Without a link every variable read is refused as stale, while UPSDESC, which comes from the
    // configuration, is still answered.
    Transcript(host, config,
               {{"GET VAR ups ups.status", "ERR DATA-STALE\n"},
                {"LIST VAR ups", "ERR DATA-STALE\n"},
                {"GET UPSDESC ups", "UPSDESC ups \"Server room \\\"A\\\"\"\n"}},
               "link lost");
    // A forced shutdown still reaches the clients, as the status alone.
    host.snapshot.forcedShutdown = true;
    // Charge stays at 100, so the status is OB FSD without LB; the other variables stay stale.
    host.snapshot.onBattery = true;
    Transcript(host, config,
               {{"GET VAR ups ups.status", "VAR ups ups.status \"OB FSD\"\n"},
                {"GET VAR ups battery.charge", "ERR DATA-STALE\n"},
                {"LIST VAR ups", "ERR DATA-STALE\n"}},
               "link lost in a shutdown");
    host.snapshot.forcedShutdown = false;
    // With no UPS at all the refusal changes from DATA-STALE to DRIVER-NOT-CONNECTED; FSD is
    // cleared first so the status is not served.
    host.snapshot.haveUps = false;
    Transcript(host, config, {{"GET VAR ups ups.status", "ERR DRIVER-NOT-CONNECTED\n"}},
               "no driver");
}

TEST(NutSessionTest, WordsQuotesAndEscapes) {
    struct {
        const char* line;
        bool ok;
        std::vector<std::string> words;
    } cases[] = {
        {"GET VAR ups ups.status", true, {"GET", "VAR", "ups", "ups.status"}},
        {"  GET\tVAR  ups  ", true, {"GET", "VAR", "ups"}},
        {"PASSWORD \"two words\"", true, {"PASSWORD", "two words"}},
        {"PASSWORD \"\"", true, {"PASSWORD", ""}},
        {"PASSWORD \"say \\\"hi\\\"\"", true, {"PASSWORD", "say \"hi\""}},
        {"PASSWORD a\\ b", true, {"PASSWORD", "a b"}},
        {"PASSWORD back\\\\slash", true, {"PASSWORD", "back\\slash"}},
        {"PASSWORD \"open", false, {}},
        {"PASSWORD end\\", false, {}},
        {"PASSWORD bell\a", false, {}},
        {"", true, {}},
    };
    // The words are only compared when the split succeeds; on failure w's contents are not
    // checked.
    for (const auto& c : cases) {
        std::vector<std::string> w;
        EXPECT_EQ(SplitWords(c.line, w), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(w, c.words) << c.line;
        }
    }
    std::vector<std::string> w;
    // Built with an explicit length so the NUL is inside the string rather than ending it.
    EXPECT_FALSE(SplitWords(std::string("A\0B", 3), w)) << "a NUL inside a line";
    // Quote wraps the text in double quotes, escapes quotes and backslashes with a backslash and
    // turns the newline into '?'.
    EXPECT_EQ(Quote("a \"b\" \\c\nd"), "\"a \\\"b\\\" \\\\c?d\"");
    // A tab stays inside its word, quoted or escaped, and comes back.
    EXPECT_EQ(Quote("a\tb"), "\"a\tb\"");
    // The quoted tab and the escaped tab both stay inside their words, so Quote's output splits
    // back to the original text.
    ASSERT_TRUE(SplitWords("X " + Quote("a\tb") + " c\\\td", w));
    EXPECT_EQ(w, (std::vector<std::string>{"X", "a\tb", "c\td"}));
}

TEST(NutSessionTest, ByteStreamCutAnywhereAndOverlongLines) {
    RecordingHost host;
    host.snapshot = OnMains();
    NutConfig config = Config();
    // The first line ends in \r\n and is still answered; the unclosed quote in the second is
    // refused with INVALID-ARGUMENT without ending the session, so the third is answered too.
    const std::string in = "GET VAR ups ups.status\r\nBOGUS \"x\nGET NUMLOGINS ups\n";
    const std::string expected = "VAR ups ups.status \"OL CHRG\"\nERR INVALID-ARGUMENT\n"
                                 "NUMLOGINS ups 0\n";
    // Piece sizes 1, 2 and 7 cut lines mid-word and mid-\r\n; the whole input in one piece is the
    // baseline, and std::min trims the last piece.
    for (size_t piece : {size_t(1), size_t(2), size_t(7), in.size()}) {
        NutSession s(host, config, "peer");
        std::string out;
        for (size_t i = 0; i < in.size(); i += piece)
            out += s.Feed(in.data() + i, std::min(piece, in.size() - i));
        EXPECT_EQ(out, expected) << "pieces of " << piece;
        // No LOGOUT and no overlong line, so the session stays open whatever the cuts.
        EXPECT_FALSE(s.Finished());
    }
    // A line that never ends is refused once and the session ends.
    NutSession s(host, config, "peer");
    // kMaxLine + 10 bytes with no newline: the session refuses once as soon as the buffer passes
    // the limit, without waiting for an end of line.
    std::string flood(kMaxLine + 10, 'A');
    EXPECT_EQ(s.Feed(flood.data(), flood.size()), "ERR INVALID-ARGUMENT\n");
    EXPECT_TRUE(s.Finished());
    // A finished session ignores further input and answers nothing.
    EXPECT_EQ(s.Feed("VER\n", 4), "");
    // The longest allowed line is still read.
    NutSession t(host, config, "peer");
    // "USERNAME " is 9 bytes, so the line is exactly kMaxLine bytes before its newline; the reply
    // comes from the USERNAME handler, not from the line-length refusal.
    std::string longest = "USERNAME " + std::string(kMaxLine - 9, 'u') + "\n";
    EXPECT_EQ(t.Feed(longest.data(), longest.size()), "ERR INVALID-USERNAME\n");
    EXPECT_FALSE(t.Finished());
}
