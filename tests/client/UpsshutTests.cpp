// upsshut.exe end to end under Wine, in console mode (a dry run): settings
// written through cvxcfg.dll into a directory of the test, a scripted
// monitoring server speaking the client protocol (netproto) on a free
// loopback port, and a real SMTP server (aiosmtpd). Each case reads what the
// client printed and logged, and what the SMTP server received.
#include "client/Notices.h"
#include "client/ServerWatch.h"
#include "records/SettingsRecords.h"
#include "netproto/Handshake.h"
#include "netproto/Hmac.h"
#include "netproto/LineFramer.h"
#include "netproto/SessionLines.h"
#include "tests/client/NutTestServer.h"
#include "tests/client/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using smtp_test::MailReport;
using smtp_test::SmtpTestServer;

const char* const kKey = "correct horse battery staple";
const char* const kPassword = "Pw-9f3k2-secret";

std::string BinDir() {
    char b[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, b, sizeof b);
    std::string p(b, n);
    return p.substr(0, p.find_last_of("\\/") + 1);
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

template <size_t N> void Put(char (&field)[N], const std::string& text) {
    memset(field, 0, N);
    strncpy(field, text.c_str(), N - 1);
}

// The settings of a test, written through the configuration library.
class SettingsDir {
public:
    SettingsDir() {
        char tmp[MAX_PATH];
        GetTempPathA(sizeof tmp, tmp);
        dir_ = std::string(tmp) + "upsshut-test-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(GetTickCount()) + "-" + std::to_string(serial_++);
        CreateDirectoryA(dir_.c_str(), nullptr);
        lib_ = LoadLibraryA((BinDir() + "cvxcfg.dll").c_str());
    }
    ~SettingsDir() {
        if (lib_) FreeLibrary(lib_);
        // The directory and its files (settings, log, console output).
        WIN32_FIND_DATAA f;
        HANDLE h = FindFirstFileA((dir_ + "\\*").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileA((dir_ + "\\" + f.cFileName).c_str());
            } while (FindNextFileA(h, &f));
            FindClose(h);
        }
        RemoveDirectoryA(dir_.c_str());
    }
    const std::string& Dir() const { return dir_; }

    bool Write(const TShutSrvConfig& rec, const std::string& key) {
        typedef int32_t(WINAPI * SetShut)(const char*, const TShutSrvConfig*);
        typedef int32_t(WINAPI * SetOpt)(int32_t, const char*, const char*, const char*);
        auto setShut = reinterpret_cast<SetShut>(
            reinterpret_cast<void*>(GetProcAddress(lib_, "SetShutSrvConfig")));
        auto setOpt = reinterpret_cast<SetOpt>(
            reinterpret_cast<void*>(GetProcAddress(lib_, "SetSuiteOption")));
        return setShut && setOpt && setShut(dir_.c_str(), &rec) &&
               setOpt(1, dir_.c_str(), "SHAREDKEY", key.c_str());
    }
    bool SetOption(const char* key, const std::string& value) {
        typedef int32_t(WINAPI * SetOpt)(int32_t, const char*, const char*, const char*);
        auto setOpt = reinterpret_cast<SetOpt>(
            reinterpret_cast<void*>(GetProcAddress(lib_, "SetSuiteOption")));
        return setOpt && setOpt(1, dir_.c_str(), key, value.c_str());
    }

private:
    static int serial_;
    std::string dir_;
    HMODULE lib_ = nullptr;
};
int SettingsDir::serial_ = 0;

// A monitoring server reduced to its protocol: the test says what it sends.
class ScriptedServer {
public:
    explicit ScriptedServer(std::string key) : key_(std::move(key)) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
    }
    ~ScriptedServer() {
        CloseClient();
        CloseListener();
    }
    // port 0: a free one.
    bool Listen(int port = 0) {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Not inherited by the client process, or the port stays open there.
        SetHandleInformation(reinterpret_cast<HANDLE>(listener_), HANDLE_FLAG_INHERIT, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<u_short>(port));
        int len = sizeof a;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            fprintf(stderr, "listen on port %d: error %d\n", port, WSAGetLastError());
            CloseListener();
            return false;
        }
        port_ = ntohs(a.sin_port);
        return true;
    }
    int Port() const { return port_; }

    bool Accept(int timeoutMs) {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(listener_, &r);
        timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (select(0, &r, nullptr, nullptr, &tv) != 1) return false;
        client_ = accept(listener_, nullptr, nullptr);
        SetHandleInformation(reinterpret_cast<HANDLE>(client_), HANDLE_FLAG_INHERIT, 0);
        framer_ = netproto::LineFramer();
        return client_ != INVALID_SOCKET;
    }
    // The server's side of the handshake; proof: what follows "OK " (empty:
    // the right one).
    bool Handshake(const std::string& forgedProof = "") {
        lines_ = netproto::SessionLines();
        netproto::ServerHandshake hs(key_, netproto::NewNonce(), netproto::SystemHmacSha256);
        Send(hs.Hello());
        std::string line, reply;
        if (!ReadLine(line, 5000)) return false;
        netproto::HandshakeStep step = hs.OnLine(line, reply);
        if (!forgedProof.empty()) reply = "OK " + forgedProof;
        Send(reply);
        // From here on every line is sealed, as the service seals them.
        lines_ = netproto::SessionLines(
            netproto::SessionLines::Side::Server, key_, hs.OwnNonce(),
            step == netproto::HandshakeStep::Done ? hs.PeerNonce() : std::string(32, '0'),
            netproto::SystemHmacSha256);
        return step == netproto::HandshakeStep::Done || !forgedProof.empty();
    }
    void Send(const std::string& line) {
        last_ = lines_.Ready() ? lines_.Seal(line) : line;
        SendRaw(last_);
    }
    // A line as it is, unsealed (an injected one).
    void SendRaw(const std::string& line) {
        std::string l = line + "\n";
        send(client_, l.data(), static_cast<int>(l.size()), 0);
    }
    const std::string& LastSealed() const { return last_; }
    void Event(const std::string& kindAndValues) {
        Send("EVENT " + std::to_string(++seq_) + " " + kindAndValues);
    }
    // The next line of the client, opened once the handshake is done.
    bool ReadLine(std::string& line, int timeoutMs) {
        if (!ReadRaw(line, timeoutMs)) return false;
        std::string text;
        if (!lines_.Ready()) return true;
        if (!lines_.Open(line, text)) return false;
        line = text;
        return true;
    }
    bool ReadRaw(std::string& line, int timeoutMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!framer_.Next(line)) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) return false;
            fd_set r;
            FD_ZERO(&r);
            FD_SET(client_, &r);
            timeval tv = {left / 1000, (left % 1000) * 1000};
            if (select(0, &r, nullptr, nullptr, &tv) != 1) return false;
            char b[1024];
            int n = recv(client_, b, sizeof b, 0);
            if (n <= 0 || !framer_.Feed(b, static_cast<size_t>(n))) return false;
        }
        return true;
    }
    // abort: a reset instead of an orderly close, as when the server's
    // process ends; it leaves the port free at once (no TIME_WAIT).
    void CloseClient(bool abort = false) {
        if (abort && client_ != INVALID_SOCKET) {
            linger l = {1, 0};
            setsockopt(client_, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&l), sizeof l);
        }
        if (client_ != INVALID_SOCKET) closesocket(client_);
        client_ = INVALID_SOCKET;
        seq_ = 0;
        lines_ = netproto::SessionLines();
    }
    void CloseListener() {
        if (listener_ != INVALID_SOCKET) closesocket(listener_);
        listener_ = INVALID_SOCKET;
    }

private:
    std::string key_;
    SOCKET listener_ = INVALID_SOCKET, client_ = INVALID_SOCKET;
    int port_ = 0;
    unsigned seq_ = 0;
    netproto::LineFramer framer_;
    netproto::SessionLines lines_;
    std::string last_;
};

// upsshut.exe --console for a number of seconds, its output in a file.
class ClientProcess {
public:
    bool Start(const std::string& dir, double seconds) {
        return StartProgram("upsshut.exe",
                            "--console --dir \"" + dir + "\" --seconds " + std::to_string(seconds),
                            dir + "\\console.txt");
    }
    // A program beside the tests, its output into the file output.
    bool StartProgram(const std::string& name, const std::string& args, const std::string& output,
                      const std::string& input = "NUL") {
        output_ = output;
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE out = CreateFileA(output_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &sa, CREATE_ALWAYS, 0, nullptr);
        HANDLE in = CreateFileA(input.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &sa, OPEN_EXISTING, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE) return false;
        std::string exe = BinDir() + name;
        std::string cmd = "\"" + exe + "\" " + args;
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back('\0');
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = si.hStdError = out;
        si.hStdInput = in;
        PROCESS_INFORMATION pi{};
        BOOL ok = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &si, &pi);
        CloseHandle(out);
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (!ok) return false;
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        return true;
    }
    // Waits for the end; the console output.
    std::string Finish(DWORD timeoutMs = 60000) {
        if (process_) {
            if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0)
                TerminateProcess(process_, 99);
            GetExitCodeProcess(process_, &exitCode_);
            CloseHandle(process_);
            process_ = nullptr;
        }
        return ReadFile(output_);
    }
    ~ClientProcess() { Finish(5000); }
    DWORD ExitCode() const { return exitCode_; }

private:
    DWORD exitCode_ = 0;
    std::string output_;
    HANDLE process_ = nullptr;
};

TShutSrvConfig BaseSettings(int serverPort) {
    TShutSrvConfig r;
    memset(&r, 0, sizeof r);
    r.Language = 1; // English, 01-en.lng
    Put(r.IPServer, "127.0.0.1");
    Put(r.HostServer, "localhost");
    r.TCPPortServer = serverPort;
    r.Flags = SHUT_FLAG_SHUTDOWN_OS;
    Put(r.PopupMessage, "POP %c|%i|%r|%m");
    Put(r.PopupCancelMessage, "UNPOP %c|%i|%m");
    r.SmtpServer[0] = 0;
    Put(r.EmailFrom, "ups@x.test");
    Put(r.EmailTo, "ana@x.test; Bob <bob@x.test>");
    Put(r.EmailSubject, "Shutdown of %c (%m)");
    Put(r.EmailMessage, "Computer %c at %i shuts down in %r: %m.");
    Put(r.EmailSubjectCancel, "Cancelled on %c");
    Put(r.EmailMessageCancel, "The shutdown of %c (%i) was cancelled.");
    return r;
}

void UseMail(TShutSrvConfig& r, int port, bool auth) {
    r.Flags |= SHUT_FLAG_EMAIL;
    Put(r.SmtpServer, "127.0.0.1");
    r.SmtpPort = port;
    if (auth) {
        Put(r.SmtpUser, "ups");
        Put(r.SmtpPassword, kPassword);
    }
}

std::string Computer() {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD n = sizeof name;
    GetComputerNameA(name, &n);
    return std::string(name, n);
}

// The millisecond tick of the first log line holding what, -1 when none.
long long TickOf(const std::string& log, const std::string& what) {
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(what) == std::string::npos) continue;
        // dd/mm/yyyy hh:nn:ss <tick> <text>
        std::istringstream w(line);
        std::string date, time;
        long long tick = -1;
        w >> date >> time >> tick;
        return tick;
    }
    return -1;
}

class Upsshut : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Listen()); }
    std::string Log() { return ReadFile(settings.Dir() + "\\upsshut.log"); }

    SettingsDir settings;
    ScriptedServer server{kKey};
    ClientProcess client;
};

TEST_F(Upsshut, ShutdownWithEveryNoticeKindPlainAndStartTls) {
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "STARTTLS" : "plain");
        SettingsDir dir;
        ScriptedServer srv(kKey);
        ASSERT_TRUE(srv.Listen());
        SmtpTestServer smtp;
        std::vector<std::string> args = {"--user", "ups", "--password", kPassword};
        // An in-house server's own certificate, pinned; without TLS the
        // password goes only because the settings allow it.
        if (tls) args.insert(args.end(), {"--cert", "untrusted"});
        ASSERT_EQ(smtp.Start(args), "");
        TShutSrvConfig r = BaseSettings(srv.Port());
        r.Flags |= SHUT_FLAG_POPUP | SHUT_FLAG_RUN_COMMAND;
        UseMail(r, smtp.Port(), true);
        r.RunCommandDelay = 2;
        const std::string marker = dir.Dir() + "\\ran.txt";
        Put(r.RunCommandLine, "cmd.exe /c echo ran>\"" + marker + "\"");
        ASSERT_TRUE(dir.Write(r, kKey));
        ASSERT_TRUE(tls ? dir.SetOption("SMTPCERT", smtp_test::Thumbprint("untrusted"))
                        : dir.SetOption("SMTPPLAINAUTH", "1"));

        ClientProcess proc;
        ASSERT_TRUE(proc.Start(dir.Dir(), 7));
        ASSERT_TRUE(srv.Accept(10000));
        ASSERT_TRUE(srv.Handshake());
        srv.Send("STATE link=1 onbattery=1 charge=40 load=20 vin=0 vout=220 temp=30 model=X");
        srv.Event("ONBATTERY autonomy=300");
        srv.Event("SHUTDOWN reason=lowbattery left=300");
        MailReport mail;
        ASSERT_TRUE(smtp.NextMail(mail, 20000));
        std::string out = proc.Finish();
        std::string log = ReadFile(dir.Dir() + "\\upsshut.log");

        const std::string pc = Computer();
        EXPECT_NE(out.find("connected to the server 127.0.0.1:" + std::to_string(srv.Port())),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("pop-up: POP " + pc + "|127.0.0.1|0:02|low battery"), std::string::npos)
            << out;
        EXPECT_NE(out.find("program started: cmd.exe"), std::string::npos) << out;
        EXPECT_EQ(ReadFile(marker).substr(0, 3), "ran");
        EXPECT_EQ(Count(out, "DRY RUN: would shut down now"), 1u) << out;
        // The program's delay passed before the shutdown.
        long long t0 = TickOf(log, "SHUTDOWN from the server");
        long long t1 = TickOf(log, "DRY RUN: would shut down");
        EXPECT_GE(t1 - t0, 1900);
        EXPECT_LT(t1 - t0, 4000);
        // Order: pop-up, program, shutdown.
        EXPECT_LT(out.find("pop-up:"), out.find("program started"));
        EXPECT_LT(out.find("program started"), out.find("DRY RUN"));

        EXPECT_EQ(mail.Tls, tls);
        EXPECT_EQ(mail.Auth, "ups");
        EXPECT_EQ(mail.From, "ups@x.test");
        EXPECT_EQ(mail.To, (std::vector<std::string>{"ana@x.test", "bob@x.test"}));
        EXPECT_EQ(mail.Subject, "Shutdown of " + pc + " (low battery)");
        EXPECT_EQ(mail.Body, "Computer " + pc + " at 127.0.0.1 shuts down in 0:02: low battery.");
        EXPECT_NE(out.find(tls ? "over TLS, AUTH PLAIN" : "to ana@x.test, bob@x.test, AUTH PLAIN"),
                  std::string::npos)
            << out;

        // The password is in no log, and neither is the key.
        for (const std::string& text : {out, log}) {
            EXPECT_EQ(text.find(kPassword), std::string::npos);
            EXPECT_EQ(text.find(Base64(kPassword)), std::string::npos);
            EXPECT_EQ(text.find(kKey), std::string::npos);
        }
    }
}

TEST_F(Upsshut, PeriodicNoticesThenCancel) {
    SmtpTestServer smtp;
    ASSERT_EQ(smtp.Start({}), "");
    TShutSrvConfig r = BaseSettings(server.Port());
    r.Flags |= SHUT_FLAG_POPUP | SHUT_FLAG_RUN_COMMAND;
    UseMail(r, smtp.Port(), false);
    r.PopupInterval = 1;
    r.EmailInterval = 2;
    r.RunCommandDelay = 8;
    Put(r.RunCommandLine, "cmd.exe /c exit 0");
    ASSERT_TRUE(settings.Write(r, kKey));
    ASSERT_TRUE(client.Start(settings.Dir(), 8));
    ASSERT_TRUE(server.Accept(10000));
    ASSERT_TRUE(server.Handshake());
    server.Event("SHUTDOWN reason=autonomy left=600");
    Sleep(4500);
    server.Event("CANCEL reason=mainsback");
    std::vector<MailReport> mails;
    MailReport m;
    while (smtp.NextMail(m, 4000)) {
        mails.push_back(m);
        if (m.Subject.compare(0, 9, "Cancelled") == 0) break;
    }
    std::string out = client.Finish();
    // Pop-ups at 0, 1, 2, 3 and 4 s; e-mails at 0, 2 and 4 s; then the cancel.
    size_t popups = Count(out, "pop-up: POP ");
    EXPECT_GE(popups, 4u) << out;
    EXPECT_LE(popups, 6u) << out;
    EXPECT_NE(out.find("pop-up: POP " + Computer() + "|127.0.0.1|0:08|battery autonomy"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("|0:07|"), std::string::npos) << out;
    EXPECT_NE(out.find("pop-up (cancel): UNPOP " + Computer() + "|127.0.0.1|"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("DRY RUN"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "pop-up: POP "), popups); // nothing after the cancel
    EXPECT_LT(out.rfind("pop-up: POP "), out.find("pop-up (cancel)"));
    ASSERT_GE(mails.size(), 3u);
    EXPECT_EQ(mails.back().Subject, "Cancelled on " + Computer());
    EXPECT_EQ(mails.back().Body, "The shutdown of " + Computer() + " (127.0.0.1) was cancelled.");
    EXPECT_EQ(mails.front().Subject, "Shutdown of " + Computer() + " (battery autonomy exhausted)");
    EXPECT_GE(mails.size() - 1, 2u); // periodic e-mails before the cancel
}

TEST_F(Upsshut, ServerRestartsMidWait) {
    TShutSrvConfig r = BaseSettings(server.Port());
    Put(r.IPServer, ""); // the server by its name
    Put(r.HostServer, "localhost");
    r.Flags |= SHUT_FLAG_RUN_COMMAND | SHUT_FLAG_POPUP;
    r.RunCommandDelay = 5;
    Put(r.RunCommandLine, "cmd.exe /c exit 0");
    ASSERT_TRUE(settings.Write(r, kKey));
    ASSERT_TRUE(client.Start(settings.Dir(), 8));
    ASSERT_TRUE(server.Accept(10000));
    ASSERT_TRUE(server.Handshake());
    server.Event("SHUTDOWN reason=scheduled left=100");
    Sleep(1000);
    const int port = server.Port();
    server.CloseClient(true);
    server.CloseListener();
    Sleep(1000);
    // The port is taken again as soon as the system lets it go.
    bool listening = false;
    for (int i = 0; i < 25 && !listening; ++i)
        if (!(listening = server.Listen(port))) Sleep(200);
    ASSERT_TRUE(listening);
    ASSERT_TRUE(server.Accept(10000));
    ASSERT_TRUE(server.Handshake());
    server.Event("SHUTDOWN reason=scheduled left=97");
    std::string quit;
    EXPECT_TRUE(server.ReadLine(quit, 15000)); // the client says goodbye when it stops
    EXPECT_EQ(quit, "QUIT");
    std::string out = client.Finish();
    std::string log = Log();
    EXPECT_NE(out.find("lost: "), std::string::npos) << out;
    EXPECT_NE(out.find("connection to the server localhost:" + std::to_string(port) + " back"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("already under way"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "pop-up: POP"), 1u) << out;
    EXPECT_EQ(Count(out, "program started"), 1u) << out;
    EXPECT_EQ(Count(out, "DRY RUN: would shut down now"), 1u) << out;
    // On the first request's time, not the second's.
    long long t0 = TickOf(log, "SHUTDOWN from the server");
    long long t1 = TickOf(log, "DRY RUN: would shut down");
    EXPECT_GE(t1 - t0, 4900);
    EXPECT_LT(t1 - t0, 6500); // the second request came more than 2 s later
}

TEST_F(Upsshut, SettingsChangesApplyWhileRunning) {
    TShutSrvConfig r = BaseSettings(server.Port());
    r.Flags |= SHUT_FLAG_POPUP;
    Put(r.PopupMessage, "old text");
    ASSERT_TRUE(settings.Write(r, kKey));
    ASSERT_TRUE(client.Start(settings.Dir(), 8));
    ASSERT_TRUE(server.Accept(10000));
    ASSERT_TRUE(server.Handshake());
    // Another server and another pop-up text, saved while the client runs.
    ScriptedServer second(kKey);
    ASSERT_TRUE(second.Listen());
    r.TCPPortServer = second.Port();
    Put(r.PopupMessage, "new text %m");
    ASSERT_TRUE(settings.Write(r, kKey));
    ASSERT_TRUE(second.Accept(10000));
    ASSERT_TRUE(second.Handshake());
    second.Event("SHUTDOWN reason=command left=-1");
    std::string out = client.Finish();
    EXPECT_NE(out.find("settings reloaded"), std::string::npos) << out;
    EXPECT_NE(out.find("lost: the server settings changed"), std::string::npos) << out;
    EXPECT_NE(out.find("pop-up: new text requested by the administrator"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("old text"), std::string::npos) << out;
}

// On battery a silent server is asked with a PING after 10 s, sealed like
// every other line the client sends.
TEST_F(Upsshut, PingsASilentServerOnBatteryWithASealedLine) {
    ASSERT_TRUE(settings.Write(BaseSettings(server.Port()), kKey));
    ASSERT_TRUE(client.Start(settings.Dir(), 16));
    ASSERT_TRUE(server.Accept(10000));
    ASSERT_TRUE(server.Handshake());
    server.Event("ONBATTERY autonomy=600");
    std::string line;
    EXPECT_TRUE(server.ReadLine(line, 14000)) << "a sealed line within 14 s";
    EXPECT_EQ(line, "PING");
    server.Send("PONG");
    client.Finish();
}

// Waits until the file holds what; false after timeoutMs.
bool WaitForText(const std::string& file, const std::string& what, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 200) {
        if (ReadFile(file).find(what) != std::string::npos) return true;
        Sleep(200);
    }
    return ReadFile(file).find(what) != std::string::npos;
}

// The real monitoring service in its console mode on the simulated UPS,
// with three clients: the mains fail at 2 s, the autonomy of 10 s runs out
// (SHUTDOWN at about 12 s), the mains return at 18 s (CANCEL).
// - "stays" hears everything: shutdown, then the cancel while its program's
//   delay runs.
// - "lost" loses the server (its settings point to a dead port) while the
//   UPS runs on battery, before the SHUTDOWN, and shuts down on its own
//   after the deadline; its pop-ups repeat from the power failure on; its
//   settings file holds a value written by hand that cannot be read.
// - "missed" loses the server after the SHUTDOWN, misses the CANCEL, and
//   drops its shutdown when it is back and the service has none pending.
TEST_F(Upsshut, WithTheMonitoringService) {
    SettingsDir ups;
    typedef int32_t(WINAPI * GetDef)(TUpsSrvConfig*);
    typedef int32_t(WINAPI * SetUps)(const char*, const TUpsSrvConfig*, int32_t);
    typedef int32_t(WINAPI * SetOpt)(int32_t, const char*, const char*, const char*);
    HMODULE lib = LoadLibraryA((BinDir() + "cvxcfg.dll").c_str());
    ASSERT_TRUE(lib);
    auto getDef = reinterpret_cast<GetDef>(
        reinterpret_cast<void*>(GetProcAddress(lib, "GetUpsSrvDefConfig")));
    auto setUps =
        reinterpret_cast<SetUps>(reinterpret_cast<void*>(GetProcAddress(lib, "SetUpsSrvConfig")));
    auto setOpt =
        reinterpret_cast<SetOpt>(reinterpret_cast<void*>(GetProcAddress(lib, "SetSuiteOption")));
    ASSERT_TRUE(getDef && setUps && setOpt);
    TUpsSrvConfig u;
    getDef(&u);
    u.Autonomy = 10000;
    u.ShutdownUps = 0;
    u.PortKind = 1; // the simulated UPS
    u.PortNumber = 1;
    ASSERT_TRUE(setUps(ups.Dir().c_str(), &u, 1));
    ASSERT_TRUE(setOpt(0, ups.Dir().c_str(), "SHAREDKEY", kKey));
    FreeLibrary(lib);
    const std::string scenario = ups.Dir() + "\\scenario.cfg";
    {
        std::ofstream f(scenario);
        f << "[UPS]\nFAMILY = 1\nSUBMODEL = 1\nAUTONOMY = 150\nRECHARGE = 600\n"
             "[START]\nMAINS = 1\nLOAD = 45\nCHARGE = 100\nTEMPERATURE = 31\n"
             "[EVENTS]\n2 = MAINS OFF\n18 = MAINS ON\n";
    }
    // A free port for the service, and one where nobody answers.
    int port = 0;
    {
        smtp_test::DeadPort probe;
        port = probe.Port();
    }
    ASSERT_NE(port, 0);
    smtp_test::DeadPort nobody;
    SmtpTestServer smtp;
    ASSERT_EQ(smtp.Start({}), "");
    TShutSrvConfig r = BaseSettings(port);
    r.Flags |= SHUT_FLAG_POPUP | SHUT_FLAG_RUN_COMMAND;
    UseMail(r, smtp.Port(), false);
    r.RunCommandDelay = 30; // still waiting when the mains return
    Put(r.RunCommandLine, "cmd.exe /c exit 0");
    ASSERT_TRUE(settings.Write(r, kKey));
    TShutSrvConfig quiet = BaseSettings(port); // pop-ups only, no program
    quiet.Flags |= SHUT_FLAG_POPUP;
    SettingsDir lostDir, missedDir;
    TShutSrvConfig periodic = quiet; // pop-ups every 5 s from the power failure on
    periodic.PopupInterval = 5;
    ASSERT_TRUE(lostDir.Write(periodic, kKey));
    {
        // A subject with brackets, as a hand-edited file would hold it.
        const std::string file = lostDir.Dir() + "\\upsshut.cfg";
        std::string text = ReadFile(file);
        size_t at = text.find("POPUP_MESSAGE = ");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, text.find("\r\n", at) - at, "POPUP_MESSAGE = Power [out] on %c");
        std::ofstream(file, std::ios::binary) << text;
    }
    TShutSrvConfig longDelay = quiet;
    longDelay.Flags |= SHUT_FLAG_RUN_COMMAND;
    longDelay.RunCommandDelay = 60;
    Put(longDelay.RunCommandLine, "cmd.exe /c exit 0");
    ASSERT_TRUE(missedDir.Write(longDelay, kKey));

    SetEnvironmentVariableA("SIMPORT_SCENARIO", scenario.c_str());
    ClientProcess service;
    ASSERT_TRUE(service.StartProgram("upssrv.exe",
                                     "--console \"" + ups.Dir() + "\" --addr 127.0.0.1 --port " +
                                         std::to_string(port) + " --seconds 36",
                                     ups.Dir() + "\\service.txt"));
    const auto started = std::chrono::steady_clock::now();
    SetEnvironmentVariableA("SIMPORT_SCENARIO", nullptr);
    ClientProcess lost, missed;
    ASSERT_TRUE(client.Start(settings.Dir(), 24));
    ASSERT_TRUE(lost.Start(lostDir.Dir(), 28));
    ASSERT_TRUE(missed.Start(missedDir.Dir(), 34));
    const std::string lostOut = lostDir.Dir() + "\\console.txt";
    const std::string missedOut = missedDir.Dir() + "\\console.txt";

    // "lost": the mains are out, then the server is gone.
    // (From the event, or from the first STATE when it connected later.)
    EXPECT_TRUE(WaitForText(lostOut, "ONBATTERY", 15000) ||
                WaitForText(lostOut, "the UPS runs on battery", 100))
        << ReadFile(lostOut);
    TShutSrvConfig away = periodic;
    away.TCPPortServer = nobody.Port();
    ASSERT_TRUE(lostDir.Write(away, kKey));
    // "missed": away once its shutdown runs, back after the mains returned.
    EXPECT_TRUE(WaitForText(missedOut, "SHUTDOWN from the server", 25000));
    away = longDelay;
    away.TCPPortServer = nobody.Port();
    ASSERT_TRUE(missedDir.Write(away, kKey));
    EXPECT_TRUE(WaitForText(missedOut, "lost: the server settings changed", 5000));
    std::this_thread::sleep_until(started + std::chrono::seconds(21));
    ASSERT_TRUE(missedDir.Write(longDelay, kKey));

    MailReport first, second;
    EXPECT_TRUE(smtp.NextMail(first, 40000));
    EXPECT_TRUE(smtp.NextMail(second, 40000));
    std::string out = client.Finish();
    std::string lostText = lost.Finish();
    std::string missedText = missed.Finish();
    std::string served = service.Finish();
    // Every line a client sent was sealed, its PINGs on battery too.
    EXPECT_EQ(served.find("client refused"), std::string::npos) << served;
    EXPECT_NE(out.find("connected to the server 127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << out << served;
    EXPECT_NE(out.find("SHUTDOWN from the server: reason autonomy"), std::string::npos) << out;
    EXPECT_NE(out.find("pop-up: POP " + Computer() + "|127.0.0.1|0:30|battery autonomy exhausted"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("CANCEL from the server"), std::string::npos) << out;
    EXPECT_NE(out.find("pop-up (cancel): UNPOP"), std::string::npos) << out;
    EXPECT_EQ(out.find("DRY RUN"), std::string::npos) << out;
    EXPECT_EQ(first.Subject, "Shutdown of " + Computer() + " (battery autonomy exhausted)");
    EXPECT_EQ(second.Subject, "Cancelled on " + Computer());

    // "lost" never heard the SHUTDOWN and shut down on its own.
    const std::string lostLog = ReadFile(lostDir.Dir() + "\\upsshut.log");
    EXPECT_NE(lostText.find("settings: upsshut.cfg POPUP_MESSAGE: line "), std::string::npos)
        << lostText;
    EXPECT_EQ(lostText.find("SHUTDOWN from the server"), std::string::npos) << lostText;
    long long lostAt = TickOf(lostLog, "lost: the server settings changed");
    long long aloneAt = TickOf(lostLog, "shutting down on our own");
    long long downAt = TickOf(lostLog, "DRY RUN: would shut down now");
    ASSERT_GE(lostAt, 0) << lostText;
    ASSERT_GE(aloneAt, 0) << lostText;
    EXPECT_GE(downAt, aloneAt) << lostText;
    EXPECT_GE(aloneAt - lostAt, 14000) << lostText; // 15 s: the autonomy had nearly run out
    EXPECT_LT(aloneAt - lostAt, 31000) << lostText;
    printf("server lost on battery: own shutdown %lld ms after the loss, final step %lld ms after "
           "that\n",
           aloneAt - lostAt, downAt - aloneAt);
    EXPECT_NE(lostText.find("the monitoring server is lost during a power failure"),
              std::string::npos)
        << lostText;
    // Its pop-ups came from the power failure on, every 5 s, in the
    // factory text (its own could not be read).
    EXPECT_NE(lostText.find("pop-up: " + Computer() +
                            ": falta de energia (power failure, the UPS runs on battery)"),
              std::string::npos)
        << lostText;
    EXPECT_GE(Count(lostText.substr(0, lostText.find("shutting down on our own")), "pop-up: "), 3u)
        << lostText;
    // The settings rewrite kept the line as a comment and the key once.
    const std::string lostCfg = ReadFile(lostDir.Dir() + "\\upsshut.cfg");
    EXPECT_NE(lostCfg.find("; POPUP_MESSAGE = Power [out] on %c"), std::string::npos) << lostCfg;
    EXPECT_EQ(Count(lostCfg, "\nPOPUP_MESSAGE ="), 1u) << lostCfg;
    EXPECT_NE(ReadFile(lostDir.Dir() + "\\upsshut.cfg.damaged").find("Power [out]"),
              std::string::npos);

    // "missed" drops the shutdown the service cancelled while it was away.
    const std::string missedLog = ReadFile(missedDir.Dir() + "\\upsshut.log");
    EXPECT_EQ(missedText.find("CANCEL from the server"), std::string::npos) << missedText;
    long long backAt = TickOf(missedLog, "back (authenticated)");
    long long droppedAt = TickOf(missedLog, "the server has no shutdown pending");
    ASSERT_GE(backAt, 0) << missedText << served;
    ASSERT_GE(droppedAt, 0) << missedText << served;
    EXPECT_LT(droppedAt - backAt, 5000) << missedText;
    printf("missed cancel: dropped %lld ms after the reconnection\n", droppedAt - backAt);
    EXPECT_NE(missedText.find("pop-up (cancel): UNPOP"), std::string::npos) << missedText;
    EXPECT_EQ(missedText.find("DRY RUN"), std::string::npos) << missedText;
}

// --set-key stores the key read from standard input, protected, for the
// client and for the service of a UPS directory.
TEST_F(Upsshut, SetKeyFromStandardInput) {
    SettingsDir ups;
    const std::string input = settings.Dir() + "\\key.txt";
    {
        std::ofstream f(input, std::ios::binary);
        f << "the new key, long enough\r\n";
    }
    ClientProcess tool;
    ASSERT_TRUE(tool.StartProgram(
        "upsshut.exe", "--set-key --dir \"" + settings.Dir() + "\" --ups-dir \"" + ups.Dir() + "\"",
        settings.Dir() + "\\tool.txt", input));
    std::string out = tool.Finish();
    EXPECT_EQ(tool.ExitCode(), 0u) << out;
    DeleteFileA(input.c_str());
    typedef int32_t(WINAPI * GetOpt)(int32_t, const char*, const char*, char*, int32_t);
    HMODULE lib = LoadLibraryA((BinDir() + "cvxcfg.dll").c_str());
    ASSERT_TRUE(lib);
    auto getOpt =
        reinterpret_cast<GetOpt>(reinterpret_cast<void*>(GetProcAddress(lib, "GetSuiteOption")));
    char key[256] = "";
    ASSERT_TRUE(getOpt && getOpt(1, settings.Dir().c_str(), "SHAREDKEY", key, sizeof key));
    EXPECT_STREQ(key, "the new key, long enough");
    ASSERT_TRUE(getOpt(0, ups.Dir().c_str(), "SHAREDKEY", key, sizeof key));
    EXPECT_STREQ(key, "the new key, long enough");
    FreeLibrary(lib);
    for (const std::string& file : {settings.Dir() + "\\upsshut.cfg", ups.Dir() + "\\upssrv.cfg"})
        EXPECT_EQ(ReadFile(file).find("the new key, long enough"), std::string::npos) << file;
    EXPECT_EQ(out.find("the new key, long enough"), std::string::npos) << out;
}

TEST_F(Upsshut, AServerThatNeverGreetsIsLeftAfterFiveSeconds) {
    ASSERT_TRUE(settings.Write(BaseSettings(server.Port()), kKey));
    ASSERT_TRUE(client.Start(settings.Dir(), 9));
    ASSERT_TRUE(server.Accept(10000)); // and says nothing
    auto first = std::chrono::steady_clock::now();
    std::string line;
    EXPECT_FALSE(server.ReadLine(line, 8000)); // the client closes
    auto closed = std::chrono::steady_clock::now() - first;
    EXPECT_GE(closed, std::chrono::milliseconds(4500));
    EXPECT_LT(closed, std::chrono::milliseconds(7000));
    server.CloseClient();
    ASSERT_TRUE(server.Accept(5000)); // and tries again
    ASSERT_TRUE(server.Handshake());
    std::string out = client.Finish();
    EXPECT_NE(out.find("refused: no handshake within 5 s"), std::string::npos) << out;
    EXPECT_NE(out.find("connected to the server"), std::string::npos) << out;
}

TEST_F(Upsshut, ASettingsFileThatGoesMissingKeepsTheLastSettings) {
    TShutSrvConfig r = BaseSettings(server.Port());
    r.Flags |= SHUT_FLAG_POPUP;
    Put(r.PopupMessage, "kept text");
    ASSERT_TRUE(settings.Write(r, kKey));
    ASSERT_TRUE(client.Start(settings.Dir(), 7));
    ASSERT_TRUE(server.Accept(10000));
    ASSERT_TRUE(server.Handshake());
    ASSERT_TRUE(DeleteFileA((settings.Dir() + "\\upsshut.cfg").c_str()));
    Sleep(3000); // a reload or two
    server.Event("SHUTDOWN reason=command left=-1");
    std::string out = client.Finish();
    EXPECT_NE(out.find("not readable now; the last settings stay"), std::string::npos) << out;
    EXPECT_EQ(out.find("settings reloaded"), std::string::npos) << out;
    EXPECT_EQ(out.find("lost"), std::string::npos) << out;
    EXPECT_NE(out.find("pop-up: kept text"), std::string::npos) << out;
}

TEST_F(Upsshut, AWrongKeyIsNeverObeyed) {
    // An honest server with another key refuses the client; an impostor
    // answers OK with a made-up proof and asks for a shutdown.
    struct Case {
        const char* what;
        std::string serverKey;
        std::string forgedProof;
    } cases[] = {
        {"server with another key", "another key", ""},
        {"impostor", "another key", std::string(64, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsDir dir;
        ScriptedServer srv(c.serverKey);
        ASSERT_TRUE(srv.Listen());
        TShutSrvConfig r = BaseSettings(srv.Port());
        r.Flags |= SHUT_FLAG_POPUP;
        ASSERT_TRUE(dir.Write(r, kKey));
        ClientProcess proc;
        ASSERT_TRUE(proc.Start(dir.Dir(), 3));
        ASSERT_TRUE(srv.Accept(10000));
        EXPECT_FALSE(srv.Handshake(c.forgedProof) && c.forgedProof.empty());
        srv.Event("SHUTDOWN reason=command left=60");
        std::string out = proc.Finish();
        EXPECT_NE(out.find("not authenticated: not obeyed"), std::string::npos) << out;
        EXPECT_EQ(out.find("pop-up"), std::string::npos) << out;
        EXPECT_EQ(out.find("SHUTDOWN from the server"), std::string::npos) << out;
        EXPECT_EQ(out.find("DRY RUN"), std::string::npos) << out;
    }
}

TEST_F(Upsshut, ALineInjectedOnTheWayIsNeverObeyed) {
    // After a proper handshake someone between client and service slips in
    // a shutdown without the session's MAC, or replays a sealed one.
    for (int replay = 0; replay < 2; ++replay) {
        SCOPED_TRACE(replay ? "replayed" : "injected");
        SettingsDir dir;
        ScriptedServer srv(kKey);
        ASSERT_TRUE(srv.Listen());
        TShutSrvConfig r = BaseSettings(srv.Port());
        r.Flags |= SHUT_FLAG_POPUP;
        ASSERT_TRUE(dir.Write(r, kKey));
        ClientProcess proc;
        ASSERT_TRUE(proc.Start(dir.Dir(), 3));
        ASSERT_TRUE(srv.Accept(10000));
        ASSERT_TRUE(srv.Handshake());
        if (replay) {
            srv.Send(
                "STATE link=1 onbattery=0 charge=100 load=20 vin=230 vout=230 temp=30 model=X");
            srv.SendRaw(srv.LastSealed());
            srv.Event("SHUTDOWN reason=command left=-1");
        } else {
            srv.SendRaw("EVENT 7 SHUTDOWN reason=command left=-1");
        }
        std::string out = proc.Finish();
        EXPECT_NE(out.find("line refused"), std::string::npos) << out;
        EXPECT_EQ(out.find("SHUTDOWN from the server"), std::string::npos) << out;
        EXPECT_EQ(out.find("DRY RUN"), std::string::npos) << out;
    }
}

TEST_F(Upsshut, MailServerDownNeverDelaysTheShutdown) {
    smtp_test::DeadPort dead;
    TShutSrvConfig r = BaseSettings(server.Port());
    UseMail(r, dead.Port(), true);
    ASSERT_TRUE(settings.Write(r, kKey));
    ASSERT_TRUE(client.Start(settings.Dir(), 7));
    ASSERT_TRUE(server.Accept(10000));
    ASSERT_TRUE(server.Handshake());
    server.Event("SHUTDOWN reason=local left=-1");
    std::string out = client.Finish();
    std::string log = Log();
    long long t0 = TickOf(log, "SHUTDOWN from the server");
    long long t1 = TickOf(log, "DRY RUN: would shut down now (countdown 10 s");
    ASSERT_GE(t1, 0) << out;
    EXPECT_LT(t1 - t0, 500);
    // Logged, and tried again after 5 s.
    EXPECT_NE(out.find("e-mail (shutdown) through 127.0.0.1:" + std::to_string(dead.Port()) +
                       " failed: cannot connect"),
              std::string::npos)
        << out;
    EXPECT_GE(Count(out, "next attempt in"), 2u) << out;
    EXPECT_EQ(out.find(kPassword), std::string::npos);
}

} // namespace

// Following a real NUT server (upsd with the dummy-ups driver, see
// NutTestServer.h). One server plays OL, OB, OB LB, FSD, OL to two clients:
// - "now" shuts down at OB LB (no program, no delay): its final step, then
//   LOGOUT (the server counts one secondary less), then at OL the abort of
//   the system shutdown and the cancel notices, and it logs in again;
// - "later" only warns (no shutdown of the system): OL cancels its pending
//   shutdown before the UPS's assumed time ends.
// Another server goes away 4 s after OB: its client shuts down on its own
// after the dead time. How long each took is printed.
TEST_F(Upsshut, FollowsANutServer) {
    const std::string password = "pa ss\"wd";
    NutTestServer seq, lost;
    ASSERT_EQ(seq.Start({"--user", "watcher", "--password", password, "--sequence",
                         "OL:6,OB:6,OB LB:6,FSD OB LB:6,OL:3600"}),
              "");
    ASSERT_EQ(lost.Start({"--user", "watcher", "--password", password, "--sequence", "OL:6,OB:3600",
                          "--stop-after", "4"}),
              "");
    SettingsDir nowDir, laterDir, lostDir;
    auto configure = [&](SettingsDir& dir, int port, bool warnOnly) {
        TShutSrvConfig r = BaseSettings(1); // no monitoring service there
        r.Flags |= SHUT_FLAG_POPUP;
        if (warnOnly) r.Flags &= ~SHUT_FLAG_SHUTDOWN_OS;
        ASSERT_TRUE(dir.Write(r, kKey));
        ASSERT_TRUE(dir.SetOption("NUTHOST", "127.0.0.1"));
        ASSERT_TRUE(dir.SetOption("NUTPORT", std::to_string(port)));
        ASSERT_TRUE(dir.SetOption("NUTUPS", "ups"));
        ASSERT_TRUE(dir.SetOption("NUTUSER", "watcher"));
    };
    configure(nowDir, seq.Port(), false);
    configure(laterDir, seq.Port(), true);
    configure(lostDir, lost.Port(), false);
    // The password through the command line for one, the library for the
    // others.
    ASSERT_TRUE(laterDir.SetOption("NUTPASSWORD", password));
    ASSERT_TRUE(lostDir.SetOption("NUTPASSWORD", password));
    {
        const std::string input = nowDir.Dir() + "\\password.txt";
        std::ofstream(input, std::ios::binary) << password << "\r\n";
        ClientProcess tool;
        ASSERT_TRUE(tool.StartProgram("upsshut.exe",
                                      "--set-nut-password --dir \"" + nowDir.Dir() + "\"",
                                      nowDir.Dir() + "\\tool.txt", input));
        const std::string out = tool.Finish();
        EXPECT_EQ(tool.ExitCode(), 0u) << out;
        DeleteFileA(input.c_str());
    }
    // The password is kept out of the settings file.
    EXPECT_EQ(ReadFile(nowDir.Dir() + "\\upsshut.cfg").find("pa ss"), std::string::npos);
    ClientProcess now, later, alone;
    ASSERT_TRUE(now.Start(nowDir.Dir(), 120));
    ASSERT_TRUE(later.Start(laterDir.Dir(), 120));
    ASSERT_TRUE(alone.Start(lostDir.Dir(), 120));
    const std::string nowLog = nowDir.Dir() + "\\upsshut.log";
    const std::string laterLog = laterDir.Dir() + "\\upsshut.log";
    const std::string lostLog = lostDir.Dir() + "\\upsshut.log";
    // upsd counts the logins once its driver runs: the clients are in first.
    for (const std::string* log : {&nowLog, &laterLog, &lostLog})
        ASSERT_TRUE(WaitForText(*log, "logged in", 60000)) << ReadFile(*log);
    seq.Go();
    lost.Go();
    EXPECT_TRUE(WaitForText(nowLog, "logged out, the shutdown proceeds", 60000));
    EXPECT_TRUE(WaitForText(nowLog, "pop-up (cancel)", 60000));
    EXPECT_TRUE(WaitForText(laterLog, "pop-up (cancel)", 60000));
    EXPECT_TRUE(WaitForText(lostLog, "DRY RUN: would shut down now", 90000));
    // The server counts the logout, and the login after the cancel.
    auto logins = [&] {
        std::string counts;
        for (const NutTestServer::Report& r : seq.Reports())
            if (r.Line.compare(0, 7, "LOGINS ") == 0) counts += r.Line.substr(7);
        return counts;
    };
    for (int waited = 0; waited < 30000 && logins().find("212") == std::string::npos; waited += 200)
        Sleep(200);
    EXPECT_NE(logins().find("212"), std::string::npos) << logins();
    now.Finish(0);
    later.Finish(0);
    alone.Finish(0);
    const std::string n = ReadFile(nowLog), l = ReadFile(laterLog), a = ReadFile(lostLog);

    // "now": the whole sequence, the logout, the cancel.
    const char* nowSteps[] = {"logged in",
                              "event ONBATTERY",
                              "SHUTDOWN from the server: reason lowbattery",
                              "pop-up: POP ",
                              "logged out, the shutdown proceeds",
                              "DRY RUN: would shut down now",
                              "CANCEL from the server (reason mainsback)",
                              "DRY RUN: would abort the system shutdown now",
                              "pop-up (cancel): UNPOP "};
    size_t at = 0;
    for (const char* step : nowSteps) {
        const size_t found = n.find(step, at);
        EXPECT_NE(found, std::string::npos) << step << "\n" << n;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(Count(n, "SHUTDOWN from the server"), 1u) << n; // FSD after OB LB: under way

    // "later": cancelled while pending.
    EXPECT_NE(l.find("SHUTDOWN from the server: reason lowbattery"), std::string::npos) << l;
    EXPECT_NE(l.find("CANCEL from the server (reason mainsback)"), std::string::npos) << l;
    EXPECT_EQ(l.find("DRY RUN"), std::string::npos) << l;
    EXPECT_EQ(l.find("logged out"), std::string::npos) << l;

    // The lost server: not before the dead time.
    NutTestServer::Report stopped;
    ASSERT_TRUE(lost.WaitFor("STOPPED", 0, &stopped));
    EXPECT_NE(a.find("lost while the UPS runs on battery: shutting down on our own"),
              std::string::npos)
        << a;
    const long long alone_ = TickOf(a, "shutting down on our own");
    EXPECT_GE(alone_ - stopped.Tick, (ServerWatch::LostWaitSeconds - 1) * 1000LL) << a;

    // How long each change took to act on, from the moment the test heard of
    // it (the last time: OL comes first and last).
    auto tickOf = [](NutTestServer& s, const std::string& line) {
        long long tick = -1;
        for (const NutTestServer::Report& x : s.Reports())
            if (x.Line == line) tick = x.Tick;
        return tick;
    };
    const struct {
        const char* What;
        long long From, To;
    } figures[] = {
        {"OB -> event ONBATTERY", tickOf(seq, "STATUS OB"), TickOf(n, "event ONBATTERY")},
        {"OB LB -> SHUTDOWN", tickOf(seq, "STATUS OB LB"), TickOf(n, "SHUTDOWN from the server")},
        {"OB LB -> LOGOUT", tickOf(seq, "STATUS OB LB"), TickOf(n, "logged out")},
        {"OL -> CANCEL (now)", tickOf(seq, "STATUS OL"), TickOf(n, "CANCEL from the server")},
        {"OL -> CANCEL (later)", tickOf(seq, "STATUS OL"), TickOf(l, "CANCEL from the server")},
        {"upsd stopped -> shutdown alone", stopped.Tick, alone_},
    };
    for (const auto& f : figures) {
        EXPECT_GE(f.From, 0) << f.What;
        EXPECT_GE(f.To, 0) << f.What;
        printf("  %-32s %6lld ms\n", f.What, f.To - f.From);
    }
}

// A NUT server that answers wrongly is never obeyed and never holds the
// client up: each bad answer ends that connection (the client comes back),
// a silent one is left after 10 s, a refused login is logged. The lines the
// client sends are checked on the way.
TEST_F(Upsshut, AWrongNutServerIsNeverObeyed) {
    TShutSrvConfig r = BaseSettings(1);
    r.Flags |= SHUT_FLAG_POPUP;
    ASSERT_TRUE(settings.Write(r, kKey));
    ASSERT_TRUE(settings.SetOption("NUTHOST", "127.0.0.1"));
    ASSERT_TRUE(settings.SetOption("NUTPORT", std::to_string(server.Port())));
    ASSERT_TRUE(settings.SetOption("NUTUPS", "ups"));
    ASSERT_TRUE(settings.SetOption("NUTUSER", "watcher"));
    ASSERT_TRUE(settings.SetOption("NUTPASSWORD", "a \"b\""));
    ASSERT_TRUE(client.Start(settings.Dir(), 60));
    const struct {
        const char* Answer; // after the login's three OK; nullptr: silence
        const char* Logged;
    } cases[] = {
        {"VAR other ups.status \"FSD\"", "an unexpected reply to the status"},
        {"VAR ups ups.status \"OB LB", "a reply does not parse"},
        {"VAR ups ups.status \"OB\" \"LB\"", "an unexpected reply to the status"},
        {nullptr, "no answer for 10 s"},
        {"", "a reply does not parse"}, // an empty line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Logged);
        ASSERT_TRUE(server.Accept(30000));
        const char* expected[] = {"USERNAME \"watcher\"", "PASSWORD \"a \\\"b\\\"\"",
                                  "LOGIN \"ups\"", "GET VAR \"ups\" ups.status"};
        for (const char* e : expected) {
            std::string line;
            ASSERT_TRUE(server.ReadLine(line, 10000));
            EXPECT_EQ(line, e);
        }
        server.Send("OK\nOK\nOK");
        if (c.Answer) server.Send(c.Answer);
        // The client ends the connection itself and comes back.
        std::string line;
        while (server.ReadLine(line, 15000)) {
        }
        server.CloseClient();
        EXPECT_TRUE(WaitForText(settings.Dir() + "\\upsshut.log", c.Logged, 5000)) << Log();
    }
    ASSERT_TRUE(server.Accept(30000));
    server.Send("ERR ACCESS-DENIED");
    EXPECT_TRUE(WaitForText(settings.Dir() + "\\upsshut.log",
                            "the server refused the login: ACCESS-DENIED", 10000))
        << Log();
    server.CloseClient();
    client.Finish(0);
    const std::string log = Log();
    for (const char* never : {"SHUTDOWN", "DRY RUN", "ONBATTERY", "pop-up"})
        EXPECT_EQ(log.find(never), std::string::npos) << never << "\n" << log;
}
