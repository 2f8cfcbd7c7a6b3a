// upssrv.exe's NUT listener under Wine, against the real nut-client
// programs (Debian's upsc, upscmd and upsmon, started from here as the
// Linux programs they are): upsc lists the variables with the values of
// /api/state, upslog logs them, upsrw lists no writable variable and is
// refused a change, upscmd starts a battery test as an administrator and is
// refused for a monitor-only user and for a wrong password, a silent UPS is
// ERR DATA-STALE, and upsmon as a secondary (its own settings in a scratch
// folder, its SHUTDOWNCMD a script that writes a file) shuts down on FSD
// and logs out, so the UPS is switched off before the time allowed is over.
#include "service/LogRecords.h"
#include "support/log/LogClass.h"
#include "tests/common/ServiceProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

using namespace svc_test;

namespace {

const char Key[] = "nut test key";
const char AdminPw[] = "b0ss-pw:x";
const char WatchPw[] = "w4tch-pw";

// A free loopback port for the NUT listener (the service prints the one it
// got, so a race with another program only fails the start loudly).
int FreePort() {
    WSADATA w;
    WSAStartup(MAKEWORD(2, 2), &w);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    closesocket(s);
    return ntohs(a.sin_port);
}

// A Linux command line through /bin/sh; its output and exit code. Wine
// starts a Linux program with the terminal's stdio and tells nothing of its
// end, so the shell writes both into files of a scratch folder (seen here
// through drive Z:) and the caller waits for them.
struct Shell {
    std::string out;
    int code = -1; // -1: it did not finish in time
};

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Scratch() {
    static const std::string dir = "/tmp/cvxnut" + std::to_string(GetCurrentProcessId()) + "/";
    return dir;
}

std::string WinPath(const std::string& unix) {
    std::string w = "Z:" + unix;
    for (char& c : w)
        if (c == '/') c = '\\';
    return w;
}

// Starts a program without waiting for it.
void Spawn(const std::string& line) {
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                       &pi)) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

// Starts the command in the background; the files it ends with.
std::string StartShell(const std::string& command) {
    static int n = 0;
    const std::string base = Scratch() + "run" + std::to_string(++n);
    const std::string full = "mkdir -p " + Scratch() + "; (" + command + ") >" + base +
                             ".out 2>&1; echo $? >" + base + ".tmp; mv " + base + ".tmp " + base +
                             ".rc";
    std::string quoted;
    for (char c : full)
        quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    std::string line = "/bin/sh -c \"" + quoted + "\"";
    Spawn(line);
    return base;
}

// The command's end, waiting up to ms.
Shell WaitShell(const std::string& base, int ms = 60000) {
    Shell r;
    const int64_t end = NowMs() + ms;
    while (NowMs() < end) {
        const std::string rc = ReadText(WinPath(base + ".rc"));
        if (!rc.empty()) {
            r.code = atoi(rc.c_str());
            break;
        }
        Sleep(50);
    }
    r.out = ReadText(WinPath(base + ".out"));
    return r;
}

Shell RunShell(const std::string& command, int ms = 60000) {
    return WaitShell(StartShell(command), ms);
}

std::map<std::string, std::string> Vars(const std::string& upsc) {
    std::map<std::string, std::string> v;
    std::istringstream in(upsc);
    std::string l;
    while (std::getline(in, l)) {
        const size_t c = l.find(": ");
        if (c != std::string::npos) v[l.substr(0, c)] = l.substr(c + 2);
    }
    return v;
}

std::string Base64(const std::string& s) {
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string o;
    for (size_t i = 0; i < s.size(); i += 3) {
        uint32_t v = uint8_t(s[i]) << 16;
        if (i + 1 < s.size()) v |= uint8_t(s[i + 1]) << 8;
        if (i + 2 < s.size()) v |= uint8_t(s[i + 2]);
        o += t[v >> 18 & 63];
        o += t[v >> 12 & 63];
        o += i + 1 < s.size() ? t[v >> 6 & 63] : '=';
        o += i + 2 < s.size() ? t[v & 63] : '=';
    }
    return o;
}

// The body of GET path on the status page.
std::string HttpGet(int port, const std::string& path) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(u_short(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        return "";
    }
    const std::string req = "GET " + path +
                            " HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Basic " +
                            Base64(std::string("x:") + Key) + "\r\n\r\n";
    send(s, req.data(), int(req.size()), 0);
    std::string all;
    char b[4096];
    int n;
    while ((n = recv(s, b, sizeof b, 0)) > 0)
        all.append(b, size_t(n));
    closesocket(s);
    const size_t body = all.find("\r\n\r\n");
    return body == std::string::npos ? "" : all.substr(body + 4);
}

// The number after "name":{"value": in the state's JSON; NAN without one.
double JsonMeasure(const std::string& json, const std::string& name) {
    const std::string k = "\"" + name + "\":{\"value\":";
    const size_t at = json.find(k);
    if (at == std::string::npos) return NAN;
    return atof(json.c_str() + at + k.size());
}

class NutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Lib.Load()); }
    // The scratch folder goes after the last command (that one's own files
    // may stay behind in /tmp).
    static void TearDownTestSuite() { Spawn("/bin/rm -rf " + Scratch()); }

    void SetUp() override {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        static int n = 0;
        Tag = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++n);
        Dir = std::string(tmp) + "nut" + Tag + "\\";
        CreateDirectoryA(Dir.c_str(), nullptr);
        ASSERT_TRUE(Lib.DefUps(&Rec));
        Rec.PortKind = 2;
        Rec.PortNumber = 1;
        Rec.ShutdownUps = 1;
        Rec.ShutdownTime = 6;
        Rec.Autonomy = 600000;
        Rec.NextDischarge = 0;
    }

    void TearDown() override {
        Service.Stop();
        if (HasFailure()) printf("--- service output ---\n%s", Service.Output().c_str());
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((Dir + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((Dir + fd.cFileName).c_str());
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(Dir.c_str());
    }

    void Run(const std::string& scenario) {
        NutPort = FreePort();
        ASSERT_TRUE(Lib.SetUps(Dir.c_str(), &Rec, 1));
        ASSERT_TRUE(Lib.SetOption(0, Dir.c_str(), "SHAREDKEY", Key));
        ASSERT_TRUE(Lib.SetOption(0, Dir.c_str(), "NUTPORT", std::to_string(NutPort).c_str()));
        const std::string users =
            std::string("watch:monitor:") + WatchPw + ",boss:admin:" + AdminPw;
        ASSERT_TRUE(Lib.SetOption(0, Dir.c_str(), "NUTUSERS", users.c_str()));
        ASSERT_EQ(Service.Start(Dir, scenario), "");
        ASSERT_NE(Service.WaitLine("NUT listener on 127.0.0.1:" + std::to_string(NutPort), 10000),
                  "");
        const std::string page = Service.WaitLine("status page http://127.0.0.1:", 10000);
        HttpPort = atoi(page.substr(page.rfind(':') + 1).c_str());
    }

    std::vector<std::string> EventTexts() {
        LogClass log;
        log.SetFileName(Dir + "logevt.qvl");
        std::vector<std::string> out;
        const int n = log.Load(sizeof(upssrv::EventRecord));
        for (int i = 0; i < n; ++i) {
            upssrv::EventRecord r;
            int t;
            if (log.GetRecord(i, &t, &r, sizeof r)) out.emplace_back(r.Text);
        }
        return out;
    }

    std::string Ups() const { return "ups@127.0.0.1:" + std::to_string(NutPort); }

    // upsc's listing once it shows a status, within ms.
    std::map<std::string, std::string> WaitVars(int ms) {
        const int64_t end = NowMs() + ms;
        std::map<std::string, std::string> v;
        while (NowMs() < end) {
            v = Vars(RunShell("upsc " + Ups() + "").out);
            if (v.count("ups.status") && v.count("battery.charge")) break;
            Sleep(300);
        }
        return v;
    }

    static Cfg Lib;
    std::string Dir, Tag;
    int NutPort = 0, HttpPort = 0;
    TUpsSrvConfig Rec;
    ServiceProcess Service;
};

Cfg NutTest::Lib;

} // namespace

TEST_F(NutTest, UpscMatchesTheStateAndUpscmdNeedsAnAdmin) {
    Run("[UPS]\nFAMILY = 2\nSUBMODEL = 4\n");
    auto v = WaitVars(30000);
    ASSERT_EQ(v["ups.status"], "OL") << RunShell("upsc " + Ups() + "").out;
    const std::string state = HttpGet(HttpPort, "/api/state");
    ASSERT_NE(state.find("\"link\":true"), std::string::npos) << state;
    EXPECT_NEAR(atof(v["battery.charge"].c_str()), JsonMeasure(state, "batteryCharge"), 2.0);
    EXPECT_NEAR(atof(v["input.voltage"].c_str()), JsonMeasure(state, "inputVoltage"), 3.0);
    EXPECT_NEAR(atof(v["output.voltage"].c_str()), JsonMeasure(state, "outputVoltage"), 3.0);
    EXPECT_NEAR(atof(v["battery.voltage"].c_str()), JsonMeasure(state, "batteryVoltage"), 1.0);
    EXPECT_NE(state.find("\"name\":\"" + v["ups.model"] + "\""), std::string::npos)
        << v["ups.model"] << " in " << state;
    EXPECT_EQ(v["device.type"], "ups");

    // upslog's default line: date, time, charge, input voltage, load,
    // [status], ...; it polls until stopped.
    const std::string env = "NUT_STATEPATH=" + Scratch() + " NUT_ALTPIDPATH=" + Scratch() + " ";
    const Shell logged =
        RunShell(env + "timeout 10 /usr/bin/upslog -s " + Ups() + " -l - -i 1", 60000);
    std::string line;
    {
        std::istringstream in(logged.out);
        for (std::string l; std::getline(in, l);)
            if (l.find(" [OL] ") != std::string::npos) line = l;
    }
    ASSERT_NE(line, "") << logged.out;
    {
        std::istringstream in(line);
        std::string date, time, charge, input;
        in >> date >> time >> charge >> input;
        EXPECT_NEAR(atof(charge.c_str()), JsonMeasure(state, "batteryCharge"), 2.0) << line;
        EXPECT_NEAR(atof(input.c_str()), JsonMeasure(state, "inputVoltage"), 3.0) << line;
    }

    // upsrw: no writable variable to list, and a change is refused even to
    // the administrator.
    const Shell rw = RunShell("upsrw " + Ups());
    EXPECT_EQ(rw.code, 0) << rw.out;
    EXPECT_EQ(rw.out.find('['), std::string::npos) << rw.out;
    const Shell set = RunShell("upsrw -s battery.charge.low=30 -u boss -p '" +
                               std::string(AdminPw) + "' " + Ups());
    EXPECT_NE(set.code, 0) << set.out;
    EXPECT_NE(set.out.find("ERR READONLY"), std::string::npos) << set.out;

    // A monitor-only user, a wrong password: refused; the admin: done.
    struct Case {
        std::string user, password;
        bool ok;
    } cases[] = {{"watch", WatchPw, false}, {"boss", "wrong", false}, {"boss", AdminPw, true}};
    for (const Case& c : cases) {
        const Shell r = RunShell("upscmd -u " + c.user + " -p '" + c.password + "' " + Ups() +
                                 " test.battery.start");
        if (c.ok) {
            EXPECT_EQ(r.code, 0) << r.out;
            EXPECT_NE(r.out.find("OK"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.code, 0) << r.out;
            EXPECT_NE(r.out.find("ACCESS-DENIED"), std::string::npos) << c.user << ": " << r.out;
        }
    }
    // The event log, not the console: the console's pipe may end early
    // under Wine while Linux programs start beside it.
    bool ran = false;
    for (int64_t end = NowMs() + 15000; !ran && NowMs() < end; Sleep(200))
        for (const std::string& t : EventTexts())
            ran = ran || t == "battery test: ok";
    EXPECT_TRUE(ran) << "the admin's test ran";
    const std::string out = Service.Output();
    EXPECT_EQ(out.find(AdminPw), std::string::npos) << "no password in the log";
    EXPECT_EQ(out.find(WatchPw), std::string::npos);
}

TEST_F(NutTest, SilentUpsIsDataStale) {
    Run("[UPS]\nFAMILY = 1\n[EVENTS]\n8 = SILENT 40\n");
    ASSERT_EQ(WaitVars(30000)["ups.status"], "OL") << "read before the UPS falls silent";
    const int64_t end = NowMs() + 40000;
    std::string out;
    while (NowMs() < end) {
        out = RunShell("upsc " + Ups() + " ups.status").out;
        if (out.find("Data stale") != std::string::npos) break;
        Sleep(300);
    }
    EXPECT_NE(out.find("Data stale"), std::string::npos) << out;
}

// upsmon as a secondary, from the mains failure on: FSD seen by upsc in the
// same moment as SHUTDOWN, upsmon's SHUTDOWNCMD within its poll interval,
// its logout, and the UPS switched off long before the 120 s allowed.
TEST_F(NutTest, UpsmonSecondaryShutsDownOnFsdAndTheUpsNeedNotWait) {
    Rec.Autonomy = 6000;
    Rec.ShutdownTime = 120;
    Run("[UPS]\nFAMILY = 2\nSUBMODEL = 4\n[EVENTS]\n12 = MAINS OFF\n");
    const std::string dir = Scratch() + "upsmon" + Tag + "/";
    ASSERT_EQ(RunShell("mkdir -p " + dir).code, 0);
    {
        std::ofstream conf(WinPath(dir + "upsmon.conf"), std::ios::binary);
        conf << "RUN_AS_USER root\n"
             << "MONITOR " << Ups() << " 1 watch " << WatchPw << " secondary\n"
             << "MINSUPPLIES 1\n"
             << "SHUTDOWNCMD \"/bin/sh " << dir << "shut.sh\"\n"
             << "POLLFREQ 2\nPOLLFREQALERT 2\nHOSTSYNC 15\nDEADTIME 15\nFINALDELAY 0\n"
             << "POWERDOWNFLAG " << dir << "killpower\n";
        std::ofstream shut(WinPath(dir + "shut.sh"), std::ios::binary);
        shut << "date > " << dir << "shutdown-done\n";
    }
    const std::string env =
        "NUT_CONFPATH=" + dir + " NUT_STATEPATH=" + dir + " NUT_ALTPIDPATH=" + dir;
    // Never longer than the test; stopped by its pid file at the end.
    const std::string upsmon =
        StartShell("cd " + dir + " && " + env + " timeout 150 /lib/nut/upsmon -p -D -F");
    ASSERT_NE(Service.WaitLine("-> ONBATTERY", 60000), "") << WaitShell(upsmon, 1).out;
    size_t at = 0;
    Service.WaitLine("-> ONBATTERY", 1000, &at);
    const int64_t lost = Service.LineTime(at);
    const std::string status = RunShell("upsc " + Ups() + " ups.status").out;
    EXPECT_NE(status.find("OB"), std::string::npos) << status;
    // Poll both ends: upsc for FSD, the file upsmon's command writes.
    int64_t fsd = -1, command = -1;
    const int64_t end = NowMs() + 90000;
    while (NowMs() < end && (fsd < 0 || command < 0)) {
        if (fsd < 0 &&
            RunShell("upsc " + Ups() + " ups.status").out.find("FSD") != std::string::npos)
            fsd = NowMs();
        if (command < 0 &&
            GetFileAttributesA(WinPath(dir + "shutdown-done").c_str()) != INVALID_FILE_ATTRIBUTES)
            command = NowMs();
        Sleep(100);
    }
    ASSERT_GE(fsd, 0) << Service.Output();
    ASSERT_GE(command, 0) << WaitShell(upsmon, 1).out;
    ASSERT_NE(Service.WaitLine("-> SHUTDOWN", 1000, &at), "");
    const int64_t shutdown = Service.LineTime(at);
    // upsmon logged out, so the UPS goes off now, not 120 s on.
    ASSERT_NE(Service.WaitLine("UPS command switch off", 60000, &at), "") << Service.Output();
    const int64_t off = Service.LineTime(at);
    EXPECT_NE(Service.Output().find("the NUT clients logged out"), std::string::npos);
    EXPECT_LT(off - shutdown, 90000) << "well before the 120 s allowed";
    EXPECT_LT(command - fsd, 30000) << "upsmon polls every 2 s";
    printf("mains lost -> SHUTDOWN %.1f s, -> FSD seen by upsc %.1f s, -> upsmon's command "
           "%.1f s, -> UPS switched off %.1f s\n",
           (shutdown - lost) / 1000.0, (fsd - lost) / 1000.0, (command - lost) / 1000.0,
           (off - lost) / 1000.0);
    RunShell("kill $(cat " + dir + "upsmon.pid) 2>/dev/null; true", 10000);
}

namespace {

// A NUT connection over a plain socket, one reply line per request.
class NutConn {
public:
    explicit NutConn(int port) {
        S = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(u_short(port));
        DWORD ms = 10000;
        setsockopt(S, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ms), sizeof ms);
        Ok = connect(S, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~NutConn() { closesocket(S); }
    // The reply line; "" when the connection ended or nothing came.
    std::string Request(const std::string& line) {
        const std::string l = line + "\n";
        send(S, l.data(), int(l.size()), 0);
        std::string r;
        char c;
        while (recv(S, &c, 1, 0) == 1) {
            if (c == '\n') return r;
            r += c;
        }
        return "";
    }
    bool Closed() {
        char c;
        return recv(S, &c, 1, 0) <= 0;
    }
    bool Ok = false;

private:
    SOCKET S;
};

} // namespace

// The listener's rules on real sockets: four connections per address, a
// fifth closed at once; an overlong line ends its connection; failed
// passwords make the address wait, even for the right one; the refusals
// are noted without the password.
TEST_F(NutTest, ConnectionCapsAndFailedPasswordsOnTheListener) {
    Run("[UPS]\nFAMILY = 2\nSUBMODEL = 4\n");
    {
        std::vector<std::unique_ptr<NutConn>> held;
        for (int i = 0; i < 4; ++i) {
            held.emplace_back(new NutConn(NutPort));
            ASSERT_TRUE(held.back()->Ok);
            EXPECT_EQ(held.back()->Request("NETVER"), "1.3") << i;
        }
        NutConn fifth(NutPort);
        EXPECT_TRUE(fifth.Closed()) << "a fifth from one address";
    }
    {
        NutConn c(NutPort);
        EXPECT_EQ(c.Request(std::string(600, 'A')), "ERR INVALID-ARGUMENT");
        EXPECT_TRUE(c.Closed());
    }
    auto login = [this](const char* password) {
        NutConn c(NutPort);
        c.Request("USERNAME boss");
        c.Request(std::string("PASSWORD \"") + password + "\"");
        return c.Request("LOGIN ups");
    };
    // Three failures, then 1 s and 2 s waits each ended by one more: the
    // address now waits 4 s, and the right password is refused meanwhile.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(login("wrong"), "ERR ACCESS-DENIED");
    for (int waitMs : {1000, 2000}) {
        Sleep(DWORD(waitMs + 300));
        EXPECT_EQ(login("wrong"), "ERR ACCESS-DENIED");
    }
    EXPECT_EQ(login(AdminPw), "ERR ACCESS-DENIED") << "the address must wait";
    Sleep(4500);
    EXPECT_EQ(login(AdminPw), "OK");
    EXPECT_NE(Service.WaitLine("NUT login refused from 127.0.0.1", 5000), "");
    EXPECT_NE(Service.WaitLine("NUT connection refused from 127.0.0.1", 5000), "");
    EXPECT_EQ(Service.Output().find(AdminPw), std::string::npos);
}
