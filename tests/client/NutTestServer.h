// NutTestServer: a real NUT server (upsd and the dummy-ups driver of
// Debian's nut-server) for the shutdown client's tests under Wine, run by
// tests/client/nut_server.py on a loopback port of its own.
//
// The helper's reports (STATUS, LOGINS, STOPPED) are read on a thread of
// their own and kept with the tick (GetTickCount) they came at, the clock
// of the client's log lines, so that a test can tell how long the client
// took to act on a change.
#pragma once

#include "tests/client/SmtpTestServer.h" // SourceDir

#include <winsock2.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NutTestServer {
public:
    struct Report {
        long long Tick;
        std::string Line;
    };

    ~NutTestServer() {
        // Closing the control connection ends the helper, upsd and driver.
        if (control_ != INVALID_SOCKET) shutdown(control_, SD_BOTH);
        if (reader_.joinable()) reader_.join();
        if (control_ != INVALID_SOCKET) closesocket(control_);
    }

    /// args: the helper's options besides --connect. Empty on success.
    std::string Start(const std::vector<std::string>& args) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof a;
        if (bind(listener, (sockaddr*)&a, sizeof a) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, (sockaddr*)&a, &len) != 0)
            return "cannot listen on the loopback interface";
        std::string cmd = "\"/usr/bin/python3\" \"" + smtp_test::SourceDir() +
                          "/tests/client/nut_server.py\" --connect " +
                          std::to_string(ntohs(a.sin_port));
        for (const std::string& s : args) { // quotes escaped, no backslashes expected
            cmd += " \"";
            for (char c : s)
                cmd += c == '"' ? std::string("\\\"") : std::string(1, c);
            cmd += "\"";
        }
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back('\0');
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA("Z:\\usr\\bin\\python3", line.data(), nullptr, nullptr, FALSE, 0,
                            nullptr, nullptr, &si, &pi)) {
            closesocket(listener);
            return "cannot start /usr/bin/python3";
        }
        // A native child's handles stay open (see SmtpTestServer).
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener, &ready);
        timeval wait = {30, 0};
        if (select(0, &ready, nullptr, nullptr, &wait) == 1) {
            control_ = accept(listener, nullptr, nullptr);
            SetHandleInformation(reinterpret_cast<HANDLE>(control_), HANDLE_FLAG_INHERIT, 0);
        }
        closesocket(listener);
        if (control_ == INVALID_SOCKET) return "the NUT helper did not start";
        reader_ = std::thread([this] { Read(); });
        Report port;
        if (!WaitFor("PORT ", 30000, &port)) return "upsd did not start (nut-server installed?)";
        port_ = atoi(port.Line.c_str() + 5);
        return "";
    }

    int Port() const { return port_; }
    /// The driver starts to play the sequence.
    void Go() { send(control_, "GO\n", 3, 0); }

    /// Waits for a report that begins with prefix, within timeoutMs.
    bool WaitFor(const std::string& prefix, int timeoutMs, Report* found = nullptr) {
        for (int waited = 0;; waited += 50) {
            {
                std::lock_guard<std::mutex> g(lock_);
                for (const Report& r : reports_)
                    if (r.Line.compare(0, prefix.size(), prefix) == 0) {
                        if (found) *found = r;
                        return true;
                    }
            }
            if (waited >= timeoutMs) return false;
            Sleep(50);
        }
    }
    std::vector<Report> Reports() {
        std::lock_guard<std::mutex> g(lock_);
        return reports_;
    }

private:
    void Read() {
        std::string buffer;
        char b[512];
        int n;
        while ((n = recv(control_, b, sizeof b, 0)) > 0) {
            const long long tick = GetTickCount();
            buffer.append(b, static_cast<size_t>(n));
            for (size_t end; (end = buffer.find('\n')) != std::string::npos;) {
                std::lock_guard<std::mutex> g(lock_);
                reports_.push_back({tick, buffer.substr(0, end)});
                buffer.erase(0, end + 1);
            }
        }
    }

    SOCKET control_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread reader_;
    std::mutex lock_;
    std::vector<Report> reports_;
};
