// TcpServer_win: the shutdown clients' TCP connections over winsock
#include "service/TcpServer.h"

#include "netproto/Handshake.h"
#include "netproto/Hmac.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <map>
#include <vector>

namespace upssrv {

int64_t MonotonicMs() {
    return int64_t(GetTickCount64());
}

namespace {

void NonBlocking(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

std::string PeerText(const sockaddr_in& a) {
    char buf[64];
    inet_ntop(AF_INET, const_cast<in_addr*>(&a.sin_addr), buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(ntohs(a.sin_port));
}

} // namespace

TcpServer::TcpServer() : Hub(netproto::SystemHmacSha256, netproto::NewNonce) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
}

TcpServer::~TcpServer() {
    Stop();
    WSACleanup();
}

bool TcpServer::Start(const std::string& address, int port, std::string& error) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(u_short(port));
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return false;
    }
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL exclusive = TRUE;
    setsockopt(l, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&exclusive),
               sizeof exclusive);
    int len = sizeof a;
    if (l == INVALID_SOCKET || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(l, SOMAXCONN) != 0 || getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + " (error " +
                std::to_string(WSAGetLastError()) + ")";
        if (l != INVALID_SOCKET) closesocket(l);
        return false;
    }
    BoundPort = ntohs(a.sin_port);
    NonBlocking(l);
    // A loopback datagram socket the other threads poke to wake the poll.
    SOCKET w = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in wa{};
    wa.sin_family = AF_INET;
    wa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof wa;
    if (w == INVALID_SOCKET || bind(w, reinterpret_cast<sockaddr*>(&wa), sizeof wa) != 0 ||
        getsockname(w, reinterpret_cast<sockaddr*>(&wa), &len) != 0) {
        error = "cannot create the wake-up socket";
        closesocket(l);
        if (w != INVALID_SOCKET) closesocket(w);
        return false;
    }
    NonBlocking(w);
    WakePort = ntohs(wa.sin_port);
    Listener = l;
    WakeSocket = w;
    Stopping = false;
    Thread = std::thread([this] { Run(); });
    return true;
}

void TcpServer::Stop() {
    if (!Thread.joinable()) return;
    Stopping = true;
    Wake();
    Thread.join();
    closesocket(SOCKET(Listener));
    closesocket(SOCKET(WakeSocket));
}

void TcpServer::Wake() {
    if (WakeSocket == ~uintptr_t(0)) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(u_short(WakePort));
    const char b = 1;
    sendto(SOCKET(WakeSocket), &b, 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

void TcpServer::SetKey(const std::string& key) {
    std::lock_guard<std::mutex> g(Lock);
    Hub.SetKey(key);
}

void TcpServer::Broadcast(const std::string& kind, const netproto::NamedValues& values) {
    {
        std::lock_guard<std::mutex> g(Lock);
        Hub.Broadcast(kind, values);
    }
    Wake();
}

void TcpServer::SetState(const netproto::NamedValues& state, bool announce) {
    {
        std::lock_guard<std::mutex> g(Lock);
        Hub.SetState(state, announce, MonotonicMs());
    }
    if (announce) Wake();
}

void TcpServer::SetPendingShutdown(bool pending, const std::string& reason, int64_t upsOffAtMs) {
    std::lock_guard<std::mutex> g(Lock);
    Hub.SetPendingShutdown(pending, reason, upsOffAtMs);
}

std::vector<std::string> TcpServer::TakeRefusals() {
    std::lock_guard<std::mutex> g(Lock);
    return Hub.TakeRefusals();
}

std::vector<std::string> TcpServer::TakeDrops() {
    std::lock_guard<std::mutex> g(Lock);
    return Hub.TakeDrops();
}

size_t TcpServer::Clients() {
    std::lock_guard<std::mutex> g(Lock);
    return Hub.Authenticated();
}

void TcpServer::Run() {
    std::map<int, SOCKET> sockets;
    std::vector<WSAPOLLFD> fds;
    std::vector<int> ids;
    char buf[4096];
    while (!Stopping) {
        fds.clear();
        ids.clear();
        fds.push_back({SOCKET(Listener), POLLRDNORM, 0});
        fds.push_back({SOCKET(WakeSocket), POLLRDNORM, 0});
        {
            std::lock_guard<std::mutex> g(Lock);
            for (auto& it : sockets) {
                const std::string* out = Hub.Output(it.first);
                SHORT ev = POLLRDNORM;
                if (out && !out->empty()) ev |= POLLWRNORM;
                fds.push_back({it.second, ev, 0});
                ids.push_back(it.first);
            }
        }
        WSAPoll(fds.data(), ULONG(fds.size()), 200);
        if (Stopping) break;
        const int64_t now = MonotonicMs();
        if (fds[1].revents) {
            while (recv(SOCKET(WakeSocket), buf, sizeof buf, 0) > 0) {
            }
        }
        std::lock_guard<std::mutex> g(Lock);
        if (fds[0].revents & POLLRDNORM) {
            for (;;) {
                sockaddr_in peer{};
                int len = sizeof peer;
                SOCKET c = accept(SOCKET(Listener), reinterpret_cast<sockaddr*>(&peer), &len);
                if (c == INVALID_SOCKET) break;
                NonBlocking(c);
                BOOL nodelay = TRUE;
                setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&nodelay),
                           sizeof nodelay);
                sockets[Hub.Open(PeerText(peer), now)] = c;
            }
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            const int id = ids[i];
            const SOCKET s = sockets[id];
            const SHORT re = fds[i + 2].revents;
            if (re & (POLLRDNORM | POLLHUP | POLLERR)) {
                for (;;) {
                    const int n = recv(s, buf, sizeof buf, 0);
                    if (n > 0) {
                        Hub.Input(id, buf, size_t(n), now);
                        if (Hub.Dead(id)) break;
                        continue;
                    }
                    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) Hub.Close(id);
                    break;
                }
            }
        }
        Hub.Timers(now);
        // Send what waits, close what is finished.
        for (auto it = sockets.begin(); it != sockets.end();) {
            const int id = it->first;
            const std::string* out = Hub.Output(id);
            bool close = !out || Hub.Dead(id);
            while (!close && !out->empty()) {
                const int n = send(it->second, out->data(), int(out->size()), 0);
                if (n > 0) {
                    Hub.Sent(id, size_t(n));
                } else {
                    if (WSAGetLastError() != WSAEWOULDBLOCK) close = true;
                    break;
                }
            }
            if (!close && Hub.Closing(id) && out->empty()) close = true;
            if (close) {
                shutdown(it->second, SD_BOTH);
                closesocket(it->second);
                Hub.Close(id);
                it = sockets.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::lock_guard<std::mutex> g(Lock);
    for (auto& it : sockets) {
        closesocket(it.second);
        Hub.Close(it.first);
    }
}

} // namespace upssrv
