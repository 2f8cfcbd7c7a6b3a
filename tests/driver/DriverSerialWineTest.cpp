// The UPS library over the real serial path: serialport.dll, Wine's serial
// layer and a pseudo-terminal on which ptyups serves a UPS of family 2.
// One connect, poll and command cycle through the exports.
#include "upslib/api/qvlups01.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kServedPort = 43;  // linked to the pty for the test's duration

std::string Dir() {
    char b[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, b, sizeof b);
    std::string p(b, n);
    return p.substr(0, p.find_last_of("\\/") + 1);
}

std::string ModelDir() {
    const char* src = std::getenv("CVX_SOURCE_DIR");
    std::string p = std::string("Z:") + (src ? src : "") + "/data/models";
    for (char& c : p)
        if (c == '/')
            c = '\\';
    return p;
}

// Starts ptyups on the COM port's link; it connects back to a socket of
// ours once it serves and ends when that connection closes.
class PtyUps {
public:
    std::string Start(int port) {
        const char* prefix = std::getenv("WINEPREFIX");
        if (!prefix || !*prefix)
            return "WINEPREFIX is not set";
        const std::string link = std::string(prefix) + "/dosdevices/com" + std::to_string(port);
        WSADATA wsa;
        if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
            return "WSAStartup failed";
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof a;
        if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return "cannot listen on the loopback interface";
        const std::string exe = Dir() + "ptyups";
        std::string cmd = "\"" + exe + "\" --link \"" + link + "\" --family 2 --connect " +
                          std::to_string(ntohs(a.sin_port));
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back('\0');
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            closesocket(listener);
            return "cannot start " + exe;
        }
        if (pi.hProcess)
            CloseHandle(pi.hProcess);
        if (pi.hThread)
            CloseHandle(pi.hThread);
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener, &ready);
        timeval wait = {20, 0};
        if (select(0, &ready, nullptr, nullptr, &wait) == 1)
            control_ = accept(listener, nullptr, nullptr);
        closesocket(listener);
        return control_ == INVALID_SOCKET ? "ptyups did not report ready" : "";
    }
    ~PtyUps() {
        if (control_ != INVALID_SOCKET)
            closesocket(control_);
        Sleep(300);  // lets the server remove its link
    }

private:
    SOCKET control_ = INVALID_SOCKET;
};

}  // namespace

TEST(DriverSerialWine, ConnectsPollsAndCommandsThroughAComPort) {
    HMODULE lib = LoadLibraryA((Dir() + "qvlups01.dll").c_str());
    ASSERT_TRUE(lib);
    auto start = reinterpret_cast<StartProc>(reinterpret_cast<void*>(GetProcAddress(lib, "Start")));
    auto stop = reinterpret_cast<StopProc>(reinterpret_cast<void*>(GetProcAddress(lib, "Stop")));
    auto getState = reinterpret_cast<GetNBStateProc>(reinterpret_cast<void*>(GetProcAddress(lib, "GetNBState")));
    auto shutdown =
        reinterpret_cast<ShutdownNoBreakProc>(reinterpret_cast<void*>(GetProcAddress(lib, "ShutdownNoBreak")));
    ASSERT_TRUE(start && stop && getState && shutdown);

    PtyUps server;
    ASSERT_EQ(server.Start(kServedPort), "");
    NBHandle h = nullptr;
    ASSERT_EQ(start((Dir() + "serialport.dll").c_str(), kServedPort, ModelDir().c_str(), &h), 1);

    uint32_t mask = 0, status = 0;
    uint16_t faults = 0;
    NBState st{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool linked = false;
    while (!linked && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(getState(h, &mask, &st, &status, &faults), 1);
        linked = (status & StatusBit::linkUp) && st.model == 2 && st.subModel == 0;
    }
    ASSERT_TRUE(linked) << "status " << status << " model " << st.model;
    EXPECT_EQ(mask, 0x03BFF7FFu);
    EXPECT_EQ(st.ratedPower, 2200.0f);
    // Every write of the command is acknowledged over the line.
    EXPECT_EQ(shutdown(h, 30, 0), 1);
    EXPECT_EQ(stop(&h), 1);
}
