// NutServer_win: the NUT listener over winsock
#include "service/nut/NutServer.h"

#include "netproto/ListenSocket.h"
#include "service/nut/NutSession.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <list>
#include <map>
#include <memory>
#include <vector>

namespace nut {

namespace {

// Sets FIONBIO so that accept, recv and send return WSAEWOULDBLOCK instead of waiting, which the
// single polling thread relies on.
void NonBlocking(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

// One accepted client, made up of several parts. It holds the socket and its address text, which
// is the key for the per-address count. It also holds the session, the reply bytes not yet sent,
// the time data last arrived, and whether it is closed this pass.
struct Connection {
    SOCKET socket = INVALID_SOCKET;
    std::string address;
    std::unique_ptr<NutSession> session;
    std::string output;
    int64_t lastMs = 0;
    bool close = false;
};

// GetTickCount64 never goes back, so idle times never turn negative.
int64_t NowMs() {
    return int64_t(GetTickCount64());
}

constexpr int kReadsPerPass = 8;

} // namespace

// Each server starts Winsock 2.2, and the destructor's WSACleanup balances it.
NutServer::NutServer() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
}

NutServer::~NutServer() {
    Stop();
    WSACleanup();
}

bool NutServer::Start(const std::string& address, int port, const NutConfig& config, NutGate& gate,
                      std::string& error) {
    uintptr_t l = 0;
    if (!netproto::OpenListenSocket(address, port, l, BoundPort, error)) return false;
    Listener = l;
    Config = config;
    Gate = &gate;
    Stopping = false;
    Thread = std::thread([this] { Run(); });
    return true;
}

// The thread is joined before the listener is closed, since Run polls and accepts on it until it
// sees Stopping. A server that was never started returns at once.
void NutServer::Stop() {
    if (!Thread.joinable()) return;
    Stopping = true;
    Thread.join();
    closesocket(SOCKET(Listener));
    Listener = ~uintptr_t(0);
}

void NutServer::Run() {
    // A list, so that the pointers in order stay valid when accepts append new connections. Those
    // new connections are not in fds and wait for the next pass.
    std::list<Connection> conns;
    std::map<std::string, int> perAddress;
    std::vector<WSAPOLLFD> fds;
    std::vector<Connection*> order;
    char buf[2048];
    while (!Stopping) {
        fds.clear();
        order.clear();
        fds.push_back({SOCKET(Listener), POLLRDNORM, 0});
        for (Connection& c : conns) {
            SHORT ev = POLLRDNORM;
            if (!c.output.empty()) ev |= POLLWRNORM;
            fds.push_back({c.socket, ev, 0});
            order.push_back(&c);
        }
        // Short, so that Stop is quick; nothing else needs waking.
        WSAPoll(fds.data(), ULONG(fds.size()), 200);
        if (Stopping) break;
        const int64_t now = NowMs();
        // fds[0] is the listener, and fds[i + 1] belongs to order[i].
        if (fds[0].revents & POLLRDNORM) {
            for (int i = 0; i < kAcceptBatch; ++i) {
                sockaddr_in peer{};
                int len = sizeof peer;
                SOCKET s = accept(SOCKET(Listener), reinterpret_cast<sockaddr*>(&peer), &len);
                if (s == INVALID_SOCKET) break;
                char text[64] = "?";
                inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
                const std::string address = text;
                // A refused address keeps no entry: operator[] has just made a zero one, which is
                // erased.
                if (int(conns.size()) >= kMaxConnections || perAddress[address] >= kMaxPerAddress) {
                    closesocket(s);
                    if (perAddress[address] == 0) perAddress.erase(address);
                    Gate->ConnectionRefused(address);
                    continue;
                }
                NonBlocking(s);
                BOOL nodelay = TRUE;
                setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&nodelay),
                           sizeof nodelay);
                ++perAddress[address];
                Connection c;
                c.socket = s;
                c.address = address;
                c.session.reset(new NutSession(*Gate, Config, address));
                c.lastMs = now;
                conns.push_back(std::move(c));
            }
        }
        for (size_t i = 0; i < order.size(); ++i) {
            Connection& c = *order[i];
            // POLLHUP and POLLERR count too, so that recv reports the closed or broken connection.
            if (!(fds[i + 1].revents & (POLLRDNORM | POLLHUP | POLLERR))) continue;
            // A few reads per pass: a client that sends without pause
            // cannot keep the thread from the others.
            for (int reads = 0; reads < kReadsPerPass; ++reads) {
                const int n = recv(c.socket, buf, sizeof buf, 0);
                if (n > 0) {
                    c.lastMs = now;
                    c.output += c.session->Feed(buf, size_t(n));
                    // Reading stops once the session is finished or its output is over the cap;
                    // the close pass below handles both cases.
                    if (c.session->Finished() || c.output.size() > kMaxOutput) break;
                    continue;
                }
                // n == 0 is an orderly close by the peer, and any error but WSAEWOULDBLOCK closes
                // as well.
                if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) c.close = true;
                break;
            }
        }
        for (auto it = conns.begin(); it != conns.end();) {
            Connection& c = *it;
            while (!c.close && !c.output.empty()) {
                const int n = send(c.socket, c.output.data(), int(c.output.size()), 0);
                if (n > 0) {
                    c.output.erase(0, size_t(n));
                } else {
                    if (WSAGetLastError() != WSAEWOULDBLOCK) c.close = true;
                    break;
                }
            }
            // lastMs moves only when data arrives, so a client that only reads is also closed
            // after kIdleMs. A finished session closes once its last reply is sent.
            if (c.output.size() > kMaxOutput || now - c.lastMs > kIdleMs ||
                (c.session->Finished() && c.output.empty()))
                c.close = true;
            if (c.close) {
                shutdown(c.socket, SD_BOTH);
                closesocket(c.socket);
                if (--perAddress[c.address] <= 0) perAddress.erase(c.address);
                it = conns.erase(it); // the session ends its login
            } else {
                ++it;
            }
        }
    }
    // Sockets still open at stop are closed without a shutdown, and clearing the list destroys
    // their sessions.
    for (Connection& c : conns)
        closesocket(c.socket);
    conns.clear();
}

} // namespace nut
