// What the Windows tests that run under Wine share: the directory of the
// test program (where the built DLLs sit), the repository's model files as a
// Windows path, and a UPS served by ptyups on a COM port of the prefix.
#pragma once

#include "tests/common/ProgramDir.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace wine_test {

// The test program's directory (where the built DLLs sit), ending in a
// backslash.
inline std::string BinDir() {
    return test_support::ProgramDir();
}

// The repository's model descriptions (CVX_SOURCE_DIR/data/models) as a
// Windows path through Wine's Z: drive.
inline std::string RepoModelDir() {
    const char* src = std::getenv("CVX_SOURCE_DIR");
    std::string p = std::string("Z:") + (src ? src : "") + "/data/models";
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// Starts ptyups (a native program beside the tests) on the link
// $WINEPREFIX/dosdevices/comN. ptyups connects back to a loopback socket
// the test listens on once the port is ready, and ends when that connection
// closes: at Stop(), or when this process ends in any way (Wine hands a
// native child neither pipes nor a process handle to wait for).
class PtyUpsServer {
public:
    // args: ptyups's options besides --link and --connect. Empty on success,
    // else what went wrong.
    std::string Start(int port, const std::string& args) {
        const char* prefix = std::getenv("WINEPREFIX");
        if (!prefix || !*prefix) return "WINEPREFIX is not set";
        const std::string link = std::string(prefix) + "/dosdevices/com" + std::to_string(port);
        WSADATA wsa;
        if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return "WSAStartup failed";
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof a;
        if (listener == INVALID_SOCKET ||
            bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return "cannot listen on the loopback interface";
        const std::string exe = BinDir() + "ptyups";
        std::string cmd = "\"" + exe + "\" --link \"" + link + "\" " + args + " --connect " +
                          std::to_string(ntohs(a.sin_port));
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back('\0');
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &si, &pi)) {
            closesocket(listener);
            return "cannot start " + exe;
        }
        if (pi.hProcess) CloseHandle(pi.hProcess);
        if (pi.hThread) CloseHandle(pi.hThread);
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener, &ready);
        timeval wait = {20, 0};
        if (select(0, &ready, nullptr, nullptr, &wait) == 1)
            control_ = accept(listener, nullptr, nullptr);
        closesocket(listener);
        return control_ == INVALID_SOCKET ? "ptyups did not report ready" : "";
    }
    // Ends the server and gives it time to remove its link, so the next
    // user of the prefix finds no stale COM port.
    void Stop() {
        if (control_ != INVALID_SOCKET) {
            closesocket(control_);
            control_ = INVALID_SOCKET;
            Sleep(300);
        }
    }
    ~PtyUpsServer() { Stop(); }

private:
    SOCKET control_ = INVALID_SOCKET;
};

} // namespace wine_test
