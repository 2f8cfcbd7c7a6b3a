// NutTestServer: a real NUT server (upsd and the dummy-ups driver of
// Debian's nut-server) for the shutdown client's tests under Wine, run by
// tests/client/nut_server.py on a loopback port of its own.
//
// The helper's reports (STATUS, LOGINS, STOPPED) are read on a thread of
// their own and kept with the tick (GetTickCount) they came at, the clock
// of the client's log lines, so that a test can tell how long the client
// took to act on a change.
#pragma once

#include "tests/client/SmtpTestServer.h" // StartHelper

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
        smtp_test::ChildId child = -1;
        std::string error;
        control_ = smtp_test::StartHelper("nut_server.py", args, child, error);
        if (!error.empty()) return error;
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
