// TcpServer_win: the shutdown clients' TCP connections over winsock
#include "service/TcpServer.h"

#include "netproto/Handshake.h"
#include "netproto/Hmac.h"
#include "netproto/ListenSocket.h"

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
    uintptr_t listener = 0;
    if (!netproto::OpenListenSocket(address, port, listener, BoundPort, error)) return false;
    SOCKET l = SOCKET(listener);
    // A loopback datagram socket the other threads poke to wake the poll.
    SOCKET w = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in wa{};
    wa.sin_family = AF_INET;
    wa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof wa;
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

std::vector<RefusalReport> TcpServer::TakeRefusals(bool final) {
    std::lock_guard<std::mutex> g(Lock);
    return Hub.TakeRefusals(MonotonicMs(), final);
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
    struct Chunk {
        int Id;
        std::string Bytes;
        bool Ended;
    };
    struct Outgoing {
        int Id;
        SOCKET Socket;
        std::string Bytes;
    };
    std::map<int, SOCKET> sockets;
    std::vector<WSAPOLLFD> fds;
    std::vector<int> ids;
    std::vector<std::pair<SOCKET, std::string>> accepted;
    std::vector<Chunk> chunks;
    std::vector<Outgoing> outgoing;
    std::vector<std::pair<int, size_t>> sent;
    std::vector<int> failed;
    std::vector<SOCKET> doomed;
    char buf[ReadBytes];
    while (!Stopping) {
        fds.clear();
        ids.clear();
        fds.push_back({SOCKET(Listener), POLLRDNORM, 0});
        fds.push_back({SOCKET(WakeSocket), POLLRDNORM, 0});
        {
            std::lock_guard<std::mutex> g(Lock);
            for (auto& it : sockets) {
                const std::string* out = Hub.Output(it.first);
                // A connection that is closing is not read any more: what
                // it sends stays in its socket until the socket is closed.
                SHORT ev = Hub.Reading(it.first) ? POLLRDNORM : 0;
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
        // The sockets are read and written without the hub's lock, a
        // bounded amount each round: new connections in batches, one
        // buffer from each connection.
        accepted.clear();
        if (fds[0].revents & POLLRDNORM) {
            while (accepted.size() < AcceptBatch) {
                sockaddr_in peer{};
                int len = sizeof peer;
                SOCKET c = accept(SOCKET(Listener), reinterpret_cast<sockaddr*>(&peer), &len);
                if (c == INVALID_SOCKET) break;
                NonBlocking(c);
                BOOL nodelay = TRUE;
                setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&nodelay),
                           sizeof nodelay);
                accepted.emplace_back(c, PeerText(peer));
            }
        }
        chunks.clear();
        for (size_t i = 0; i < ids.size(); ++i) {
            const WSAPOLLFD& f = fds[i + 2];
            if (f.events & POLLRDNORM) {
                if (!(f.revents & (POLLRDNORM | POLLHUP | POLLERR))) continue;
                const int n = recv(f.fd, buf, sizeof buf, 0);
                if (n > 0)
                    chunks.push_back({ids[i], std::string(buf, size_t(n)), false});
                else if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK)
                    chunks.push_back({ids[i], std::string(), true});
            } else if (f.revents & (POLLHUP | POLLERR)) {
                chunks.push_back({ids[i], std::string(), true});
            }
        }
        outgoing.clear();
        doomed.clear();
        {
            std::lock_guard<std::mutex> g(Lock);
            for (auto& a : accepted) {
                const int id = Hub.Open(a.second, now);
                if (id < 0)
                    doomed.push_back(a.first);
                else
                    sockets[id] = a.first;
            }
            for (const Chunk& c : chunks) {
                if (c.Ended)
                    Hub.Close(c.Id);
                else
                    Hub.Input(c.Id, c.Bytes.data(), c.Bytes.size(), now);
            }
            Hub.Timers(now);
            // Close what is finished, copy out what waits to be sent.
            for (auto it = sockets.begin(); it != sockets.end();) {
                const int id = it->first;
                const std::string* out = Hub.Output(id);
                if (!out || Hub.Dead(id) || (Hub.Closing(id) && out->empty())) {
                    doomed.push_back(it->second);
                    Hub.Close(id);
                    it = sockets.erase(it);
                    continue;
                }
                if (!out->empty()) outgoing.push_back({id, it->second, *out});
                ++it;
            }
        }
        sent.clear();
        failed.clear();
        for (const Outgoing& o : outgoing) {
            const int n = send(o.Socket, o.Bytes.data(), int(o.Bytes.size()), 0);
            if (n > 0)
                sent.emplace_back(o.Id, size_t(n));
            else if (WSAGetLastError() != WSAEWOULDBLOCK)
                failed.push_back(o.Id);
        }
        if (!sent.empty() || !failed.empty()) {
            std::lock_guard<std::mutex> g(Lock);
            for (const auto& s : sent)
                Hub.Sent(s.first, s.second);
            for (int id : failed) {
                doomed.push_back(sockets[id]);
                Hub.Close(id);
                sockets.erase(id);
            }
        }
        for (SOCKET s : doomed) {
            shutdown(s, SD_BOTH);
            closesocket(s);
        }
    }
    std::lock_guard<std::mutex> g(Lock);
    for (auto& it : sockets) {
        closesocket(it.second);
        Hub.Close(it.first);
    }
}

} // namespace upssrv
