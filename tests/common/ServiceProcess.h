// What the service's Wine tests share: a UPS directory of their own with
// settings written through cvxcfg.dll, upssrv.exe started in its console
// mode on a free loopback port with its output collected line by line, and
// a shutdown client that speaks the protocol and notes when each line came.
#pragma once

#include "records/SettingsRecords.h"
#include "netproto/Handshake.h"
#include "netproto/Hmac.h"
#include "netproto/LineFramer.h"
#include "netproto/Message.h"
#include "netproto/SessionLines.h"
#include "tests/common/WineTestEnv.h"

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace svc_test {

// Milliseconds on the high-resolution performance counter, measured from an arbitrary start, so
// only differences between readings mean anything; service output lines and client lines are
// stamped with it, so their times can be compared.
inline int64_t NowMs() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    // Multiplying by 1000 before dividing by the frequency keeps the fraction of a second;
    // dividing first would round every reading down to whole seconds.
    return int64_t(c.QuadPart * 1000 / f.QuadPart);
}

// The cvxcfg.dll exports the tests write settings with.
struct Cfg {
    // Each pointer type matches an export's signature as it is called here, with the WINAPI
    // calling convention; every pointer stays null until Load fills it.
    typedef int32_t(WINAPI* SetUpsFn)(const char*, const TUpsSrvConfig*, int32_t);
    typedef int32_t(WINAPI* GetUpsFn)(const char*, TUpsSrvConfig*, int32_t);
    typedef int32_t(WINAPI* DefUpsFn)(TUpsSrvConfig*);
    typedef int32_t(WINAPI* SetOptFn)(int32_t, const char*, const char*, const char*);
    typedef void*(WINAPI* OpenListFn)(const char*);
    typedef int32_t(WINAPI* AddListFn)(void*, const int32_t*);
    typedef int32_t(WINAPI* CloseListFn)(void*);
    typedef int32_t(WINAPI* EncodeFn)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    SetUpsFn SetUps = nullptr;
    GetUpsFn GetUps = nullptr;
    DefUpsFn DefUps = nullptr;
    SetOptFn SetOption = nullptr;
    OpenListFn OpenList = nullptr;
    AddListFn AddList = nullptr;
    CloseListFn CloseList = nullptr;
    EncodeFn Encode = nullptr;

    // Loads cvxcfg.dll from the tests' binary directory and looks up each export by name; the
    // result is true only when all eight were found. The module is not freed here, so the pointers
    // stay usable for the rest of the run.
    bool Load() {
        HMODULE m = LoadLibraryA((wine_test::BinDir() + "cvxcfg.dll").c_str());
        if (!m) return false;
        // GetProcAddress returns null for a name the library lacks, and the final check catches
        // it.
        auto get = [m](const char* n) { return reinterpret_cast<void*>(GetProcAddress(m, n)); };
        SetUps = reinterpret_cast<SetUpsFn>(get("SetUpsSrvConfig"));
        GetUps = reinterpret_cast<GetUpsFn>(get("GetUpsSrvConfig"));
        DefUps = reinterpret_cast<DefUpsFn>(get("GetUpsSrvDefConfig"));
        SetOption = reinterpret_cast<SetOptFn>(get("SetSuiteOption"));
        OpenList = reinterpret_cast<OpenListFn>(get("OpenProgList"));
        AddList = reinterpret_cast<AddListFn>(get("AddProgListReg"));
        CloseList = reinterpret_cast<CloseListFn>(get("CloseProgList"));
        Encode = reinterpret_cast<EncodeFn>(get("EncodeProgDateTime"));
        return SetUps && GetUps && DefUps && SetOption && OpenList && AddList && CloseList &&
               Encode;
    }
    // The schedule lists' clock: local calendar seconds.
    int32_t LocalNow() {
        SYSTEMTIME t;
        GetLocalTime(&t);
        // Encode turns the local date and time into the single int32 the schedule lists store;
        // Load must have succeeded first, or Encode is null.
        return Encode(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    }
    // Opens the list at path, adds each value, then closes it. Once an add fails, the &&
    // short-circuit skips the remaining adds, but the handle is still closed. The result is true
    // only when the open, every add and the close all succeeded (1); with no values, only the open
    // and close count.
    bool WriteList(const std::string& path, const std::vector<int32_t>& values) {
        void* h = OpenList(path.c_str());
        bool ok = h != nullptr;
        for (int32_t v : values)
            ok = ok && AddList(h, &v) == 1;
        return h && CloseList(h) == 1 && ok;
    }
};

// Runs program (beside the tests) with args and input on its standard
// input, up to 30 s; its exit code (-1: not started), and what it printed
// in *output.
inline int RunProgram(const std::string& program, const std::string& args,
                      const std::string& input = "", std::string* output = nullptr) {
    // The program path is quoted so that a binary directory containing spaces stays one argument;
    // args are appended as given, so the caller does its own quoting.
    const std::string cmd = "\"" + wine_test::BinDir() + program + "\" " + args;
    // CreateProcessA may write into its command line, so it gets a writable, NUL-terminated copy.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    // The pipes are created inheritable, so the child can receive its ends as its standard
    // handles.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    if (!CreatePipe(&inRead, &inWrite, &sa, 0) || !CreatePipe(&outRead, &outWrite, &sa, 0))
        return -1;
    // The parent's own ends must not be inherited: a child holding a copy of inWrite would never
    // see the end of its input.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    // Standard error shares the output pipe, so both streams arrive interleaved in one string.
    si.hStdError = outWrite;
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The child now holds its own copies. Closing the parent's copies of the child's ends is what
    // lets ReadFile report the end of output once the child has exited.
    CloseHandle(inRead);
    CloseHandle(outWrite);
    DWORD n = 0;
    // The input is written in a single call and the pipe is closed straight after, so the child
    // reads it followed by end of file.
    if (started && !input.empty())
        WriteFile(inWrite, input.data(), DWORD(input.size()), &n, nullptr);
    CloseHandle(inWrite);
    std::string out;
    char buf[512];
    // ReadFile fails or returns zero bytes only after every holder of the write end has closed it.
    while (started && ReadFile(outRead, buf, sizeof buf, &n, nullptr) && n > 0)
        out.append(buf, n);
    CloseHandle(outRead);
    if (output) *output = out;
    if (!started) return -1;
    // Output has ended, but the process may still be running, so this waits up to 30 s. If the
    // process is still alive then, GetExitCodeProcess reports STILL_ACTIVE; 99 remains only if
    // that call fails.
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return int(code);
}

// upssrv.exe --console in a directory of its own.
class ServiceProcess {
public:
    // Stop returns at once when nothing was started, so destroying an unused or already stopped
    // object does nothing.
    ~ServiceProcess() { Stop(); }

    // Starts the service on dir with the scenario text for its simulated UPS.
    // Empty on success, else what went wrong.
    std::string Start(const std::string& dir, const std::string& scenario,
                      const std::string& extraArgs = "") {
        // The scenario is written into the service directory and its path is given through
        // SIMPORT_SCENARIO. With a null environment argument the child inherits this process's
        // environment, and the variable also stays set in the test process.
        std::ofstream(dir + "scenario.cfg") << scenario;
        SetEnvironmentVariableA("SIMPORT_SCENARIO", (dir + "scenario.cfg").c_str());
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE outRead, outWrite, inRead;
        // Unlike RunProgram, the write end of the service's input is kept in InWrite for Send and
        // Stop.
        if (!CreatePipe(&outRead, &outWrite, &sa, 0) || !CreatePipe(&inRead, &InWrite, &sa, 0))
            return "pipes";
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(InWrite, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = outWrite;
        si.hStdError = outWrite;
        si.hStdInput = inRead;
        // dir ends in a backslash, which is dropped: a backslash just before the closing quote
        // would escape the quote on the command line.
        std::string d = dir.substr(0, dir.size() - 1);
        // With --port 0 the service picks a free port, which Start then reads from its "listening
        // on" line; extraArgs is appended directly, so it must begin with a space.
        std::string cmd = "\"" + wine_test::BinDir() + "upssrv.exe\" --console \"" + d +
                          "\" --port 0 --addr 127.0.0.1" + extraArgs;
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back('\0');
        PROCESS_INFORMATION pi{};
        const bool ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                       nullptr, &si, &pi);
        CloseHandle(outWrite);
        CloseHandle(inRead);
        if (!ok) return "cannot start upssrv.exe";
        Process = pi.hProcess;
        CloseHandle(pi.hThread);
        // Taken after the process exists and on the same clock as the line times, so tests can
        // measure delays from the start.
        Started = NowMs();
        // The reader splits the output into lines, strips a trailing carriage return, and appends
        // each line with its arrival time under Lock, waking waiters. A last piece without a
        // newline is never recorded. When the pipe ends it sets Ended, so waiters return without
        // running to their deadline.
        Reader = std::thread([this, outRead] {
            char buf[1024];
            DWORD n;
            std::string part;
            while (ReadFile(outRead, buf, sizeof buf, &n, nullptr) && n > 0) {
                part.append(buf, n);
                size_t nl;
                while ((nl = part.find('\n')) != std::string::npos) {
                    std::string l = part.substr(0, nl);
                    if (!l.empty() && l.back() == '\r') l.pop_back();
                    part.erase(0, nl + 1);
                    std::lock_guard<std::mutex> g(Lock);
                    Lines.push_back(l);
                    Times.push_back(NowMs());
                    Changed.notify_all();
                }
            }
            CloseHandle(outRead);
            std::lock_guard<std::mutex> g(Lock);
            Ended = true;
            Changed.notify_all();
        });
        const std::string listening = WaitLine("listening on 127.0.0.1:", 20000);
        if (listening.empty()) return "the service did not start:\n" + Output();
        Port = atoi(listening.substr(listening.rfind(':') + 1).c_str());
        return "";
    }

    // The first line containing text (from index from on), waiting up to ms.
    std::string WaitLine(const std::string& text, int ms, size_t* at = nullptr, size_t from = 0) {
        // Scans from index from, then sleeps on Changed for at most 100 ms before scanning again;
        // *at receives the index of the match, which LineTime accepts.
        std::unique_lock<std::mutex> g(Lock);
        const int64_t end = NowMs() + ms;
        for (;;) {
            for (size_t i = from; i < Lines.size(); ++i)
                if (Lines[i].find(text) != std::string::npos) {
                    if (at) *at = i;
                    return Lines[i];
                }
            // Ended is checked only after a scan, so lines read just before the output ended are
            // still found.
            if (Ended || NowMs() >= end) return "";
            Changed.wait_for(g, std::chrono::milliseconds(100));
        }
    }

    // Lines and Times grow together under Lock, so an index from WaitLine gives that line's NowMs
    // arrival time; -1 for an index not yet reached.
    int64_t LineTime(size_t i) {
        std::lock_guard<std::mutex> g(Lock);
        return i < Times.size() ? Times[i] : -1;
    }

    // Copies every complete line so far under Lock, so it can run while the reader appends.
    std::string Output() {
        std::lock_guard<std::mutex> g(Lock);
        std::string all;
        for (const std::string& l : Lines)
            all += l + "\n";
        return all;
    }

    // A line on its input.
    void Send(const std::string& line) {
        // Written from the calling thread straight into the pipe; the service reads it as one
        // input line.
        DWORD n;
        const std::string l = line + "\n";
        WriteFile(InWrite, l.data(), DWORD(l.size()), &n, nullptr);
    }

    // "quit" on its input; waits for the end. Returns the exit code.
    int Stop() {
        // With no process running this returns -1 and does nothing, so a second Stop, such as the
        // destructor's after TearDown, is harmless.
        if (!Process) return -1;
        DWORD n;
        WriteFile(InWrite, "quit\n", 5, &n, nullptr);
        // A service that has not ended within 20 s of "quit" is killed with exit code 99.
        if (WaitForSingleObject(Process, 20000) != WAIT_OBJECT_0) TerminateProcess(Process, 99);
        DWORD code = 0;
        GetExitCodeProcess(Process, &code);
        CloseHandle(Process);
        CloseHandle(InWrite);
        Process = nullptr;
        // Joined only after the process has ended and its handles are closed, because until then
        // the reader may still be blocked in ReadFile.
        if (Reader.joinable()) Reader.join();
        return int(code);
    }

    // Null before a successful Start and after Stop.
    HANDLE Handle() const { return Process; }

    // Parsed from the service's listening line; 0 until Start has seen it.
    int Port = 0;
    int64_t Started = 0;

private:
    HANDLE Process = nullptr, InWrite = nullptr;
    std::thread Reader;
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Lines;
    std::vector<int64_t> Times;
    bool Ended = false;
};

// A shutdown client: connects, does the handshake, collects the lines.
class TestClient {
public:
    // Close shuts the socket before joining, which unblocks a recv in progress in the reader.
    ~TestClient() { Close(); }

    // "OK" when the handshake succeeded, else the client side's error or
    // the server's refusal.
    std::string Connect(int port, const std::string& key, bool readLater = false) {
        WSADATA wsa;
        // Winsock must be started before socket is called; it counts repeated WSAStartup calls, so
        // each Connect may make one.
        WSAStartup(MAKEWORD(2, 2), &wsa);
        Sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(u_short(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Any failure to connect, including a failed socket, is reported as "connect".
        if (connect(Sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return "connect";
        // A 10 s receive timeout keeps the handshake's ReadLine from waiting forever; ReadAll
        // treats the same timeout as "nothing yet" and keeps reading.
        DWORD timeout = 10000;
        setsockopt(Sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeout),
                   sizeof timeout);
        const std::string nonce = netproto::NewNonce();
        netproto::ClientHandshake hs(key, nonce, netproto::SystemHmacSha256);
        std::string line, reply;
        // Each received line goes to OnLine, and any reply it produces is sent back with a
        // newline, until Step leaves Pending. A close or timeout partway through gives the
        // handshake's error if it has one, else "closed".
        while (hs.Step() == netproto::HandshakeStep::Pending) {
            if (!ReadLine(line)) return hs.Error().empty() ? "closed" : hs.Error();
            hs.OnLine(line, reply);
            if (!reply.empty()) SendRaw(reply + "\n");
        }
        // Any final step other than Done means the handshake failed or the server refused, and
        // Error says which.
        if (hs.Step() != netproto::HandshakeStep::Done) return hs.Error();
        // Built from the key and both nonces, the peer's and ours, for the client side; Send and
        // ReadAll seal and open every later line with it.
        Session = netproto::SessionLines(netproto::SessionLines::Side::Client, key, hs.PeerNonce(),
                                         nonce, netproto::SystemHmacSha256);
        // With readLater the reader is not started, so a test can send before anything is read;
        // StartReading must follow. Bytes the framer already holds from the handshake wait there
        // for the reader.
        if (!readLater) Reader = std::thread([this] { ReadAll(); });
        return "OK";
    }

    // Only for a connection made with readLater: assigning to Reader while it still holds a
    // joinable thread ends the program through std::terminate.
    void StartReading() {
        Reader = std::thread([this] { ReadAll(); });
    }

    // A request, sealed for the session.
    void Send(const std::string& line) {
        std::string s;
        {
            std::lock_guard<std::mutex> g(Lock);
            // Sealed under Lock because ReadAll opens lines with the same Session on its own
            // thread.
            s = Session.Seal(line) + "\n";
        }
        SendRaw(s);
    }

    // The bytes go out unsealed, as the handshake replies need.
    void SendRaw(const std::string& bytes) { send(Sock, bytes.data(), int(bytes.size()), 0); }

    // Why the client closed the connection on a line of the service ("" if
    // it did not).
    std::string Refused() {
        std::lock_guard<std::mutex> g(Lock);
        return RefusedWhy;
    }

    // The first received line starting with prefix, waiting up to ms;
    // its receive time in *when.
    std::string Wait(const std::string& prefix, int ms, int64_t* when = nullptr, size_t from = 0) {
        // Matches by prefix on lines the session has already opened, scanning again at least every
        // 50 ms; returns empty once the connection has closed without a match, or at the deadline.
        std::unique_lock<std::mutex> g(Lock);
        const int64_t end = NowMs() + ms;
        for (;;) {
            for (size_t i = from; i < Lines.size(); ++i)
                if (Lines[i].compare(0, prefix.size(), prefix) == 0) {
                    if (when) *when = Times[i];
                    return Lines[i];
                }
            if (Closed || NowMs() >= end) return "";
            Changed.wait_for(g, std::chrono::milliseconds(50));
        }
    }

    // The first EVENT whose kind and values begin with text ("SHUTDOWN
    // reason=autonomy"), whatever its sequence number.
    std::string WaitEvent(const std::string& text, int ms, int64_t* when = nullptr) {
        std::unique_lock<std::mutex> g(Lock);
        const int64_t end = NowMs() + ms;
        for (;;) {
            for (size_t i = 0; i < Lines.size(); ++i) {
                const std::string& l = Lines[i];
                // The search starts at index 6, past "EVENT ", so sp is the space after the
                // sequence number. For "EVENT 7 SHUTDOWN reason=autonomy", sp is 7 and text is
                // compared from index 8.
                const size_t sp = l.find(' ', 6);
                if (l.compare(0, 6, "EVENT ") == 0 && sp != std::string::npos &&
                    l.compare(sp + 1, text.size(), text) == 0) {
                    if (when) *when = Times[i];
                    return l;
                }
            }
            if (Closed || NowMs() >= end) return "";
            Changed.wait_for(g, std::chrono::milliseconds(50));
        }
    }

    // The EVENT kinds received so far, in order.
    std::vector<std::string> Kinds() {
        std::lock_guard<std::mutex> g(Lock);
        std::vector<std::string> k;
        for (const std::string& l : Lines) {
            netproto::Event e;
            // Lines that ParseEvent rejects are skipped.
            if (netproto::ParseEvent(l, e)) k.push_back(e.Kind);
        }
        return k;
    }

    std::vector<std::string> All() {
        std::lock_guard<std::mutex> g(Lock);
        return Lines;
    }

    // Set when ReadAll ends for any reason: a close by the server, a receive error, bytes the
    // framer rejects, a refused line, or Close.
    bool ClosedByServer() {
        std::lock_guard<std::mutex> g(Lock);
        return Closed;
    }

    // Shutting down both directions makes a blocked recv in ReadAll return, so the join cannot
    // hang on the socket; Sock is reset, so a second Close only joins.
    void Close() {
        if (Sock != INVALID_SOCKET) {
            shutdown(Sock, SD_BOTH);
            closesocket(Sock);
            Sock = INVALID_SOCKET;
        }
        if (Reader.joinable()) Reader.join();
    }

    // Reads one line synchronously (before the reader thread runs).
    bool ReadLine(std::string& line) {
        std::string l;
        for (;;) {
            if (Framer.Next(l)) {
                line = l;
                return true;
            }
            char buf[512];
            const int n = recv(Sock, buf, sizeof buf, 0);
            if (n <= 0 || !Framer.Feed(buf, size_t(n))) return false;
        }
    }

private:
    // Drains every complete line from Framer and opens each with Session under Lock. A line that
    // fails to open records the session's reason, stops the loop and shuts the socket, so nothing
    // after it is accepted. Waiters are woken once per batch, not once per line.
    void ReadAll() {
        char buf[4096];
        for (;;) {
            std::string l;
            bool got = false;
            bool refused = false;
            while (!refused && Framer.Next(l)) {
                std::lock_guard<std::mutex> g(Lock);
                std::string text;
                if (!Session.Open(l, text)) {
                    RefusedWhy = Session.Why();
                    refused = true;
                    break;
                }
                Lines.push_back(text);
                Times.push_back(NowMs());
                got = true;
            }
            if (got || refused) Changed.notify_all();
            if (refused) {
                shutdown(Sock, SD_BOTH);
                break;
            }
            const int n = recv(Sock, buf, sizeof buf, 0);
            // WSAETIMEDOUT only means nothing arrived for 10 s, so the loop keeps reading; a close
            // or any other error ends it.
            if (n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT)) break;
            if (n > 0 && !Framer.Feed(buf, size_t(n))) break;
        }
        // Setting Closed under Lock and waking waiters makes Wait and WaitEvent return at once
        // instead of running out their time.
        std::lock_guard<std::mutex> g(Lock);
        Closed = true;
        Changed.notify_all();
    }

    SOCKET Sock = INVALID_SOCKET;
    // Framer carries partial lines from the handshake reads over to ReadAll; it is used without
    // Lock, by ReadLine before the reader starts and then only by the reader.
    netproto::LineFramer Framer;
    std::thread Reader;
    std::mutex Lock;
    std::condition_variable Changed;
    // Holds the opened plain text of each line, with its NowMs arrival time at the same index in
    // Times.
    std::vector<std::string> Lines;
    std::vector<int64_t> Times;
    bool Closed = false;
    // Default-constructed until Connect completes the handshake.
    netproto::SessionLines Session;
    std::string RefusedWhy;
};

} // namespace svc_test
