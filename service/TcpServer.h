// TcpServer: the shutdown clients' TCP connections
//
// One thread waits on every socket at once (WSAPoll) and moves bytes between
// the sockets and the ClientHub, which holds the protocol. Sockets never
// block: a client that does not read only fills its own bounded queue and
// is then dropped, so neither the other clients nor the UPS loop ever wait
// for it. The UPS loop hands events over through the methods below, which
// take the hub's lock for a moment and wake the thread so the lines leave
// at once.
//
// No socket is touched while the hub's lock is held: each round accepts at
// most AcceptBatch new connections and reads at most ReadBytes from each
// connection without the lock, then feeds the hub under it, then sends
// without it. A storm of connections or a peer that never stops sending
// therefore costs each round a bounded time, and the clients already
// connected are served every round.
#pragma once

#include "service/ClientHub.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace upssrv {

class TcpServer {
public:
    TcpServer();
    ~TcpServer();

    /// Listens on address:port (port 0: a free port) and starts the thread.
    bool Start(const std::string& address, int port, std::string& error);
    void Stop();
    /// The port listened on.
    int Port() const { return BoundPort; }

    void SetKey(const std::string& key);
    void Broadcast(const std::string& kind, const netproto::NamedValues& values);
    void SetState(const netproto::NamedValues& state, bool announce);
    void SetPendingShutdown(bool pending, const std::string& reason, int64_t upsOffAtMs);
    /// final: all that is left, when the service stops.
    std::vector<RefusalReport> TakeRefusals(bool final = false);
    std::vector<std::string> TakeDrops();
    size_t Clients();

    static constexpr size_t AcceptBatch = 32;
    static constexpr size_t ReadBytes = 4096;

private:
    void Run();
    void Wake();

    std::mutex Lock;
    ClientHub Hub;
    std::thread Thread;
    std::atomic<bool> Stopping{false};
    uintptr_t Listener = ~uintptr_t(0), WakeSocket = ~uintptr_t(0);
    int BoundPort = 0, WakePort = 0;
};

/// Milliseconds of a monotonic clock, shared by the service's threads.
int64_t MonotonicMs();

} // namespace upssrv
