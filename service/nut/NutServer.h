// NutServer: the NUT listener's sockets (RFC 9271 over TCP, port 3493 by
// custom), beside the suite's own listener.
//
// One thread waits on every socket at once (WSAPoll) and feeds what each
// client sends to its NutSession; the sessions reach the service only
// through the NutGate, whose lock is never held across a socket call. The
// sockets never block. The caps: kMaxPerAddress connections from one
// address and kMaxConnections in all (one more is closed at once and noted
// at most once a minute), kAcceptBatch accepts per wake-up, kMaxOutput bytes
// waiting for a client that does not read (then it is dropped), and a
// connection silent for kIdleMs is closed. The users and the UPS's name
// apply at start.
#pragma once

#include "service/nut/NutGate.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace nut {

class NutServer {
public:
    static constexpr int kMaxPerAddress = 4;
    static constexpr int kMaxConnections = 32;
    static constexpr int kAcceptBatch = 8;
    static constexpr size_t kMaxOutput = 64 * 1024;
    static constexpr int64_t kIdleMs = 15 * 60000;

    NutServer();
    ~NutServer();
    NutServer(const NutServer&) = delete;
    NutServer& operator=(const NutServer&) = delete;

    // Listens on address:port (port 0: a free port) and starts the thread.
    bool Start(const std::string& address, int port, const NutConfig& config, NutGate& gate,
               std::string& error);
    void Stop();
    int Port() const { return BoundPort; }

private:
    void Run();

    NutConfig Config;
    NutGate* Gate = nullptr;
    std::thread Thread;
    std::atomic<bool> Stopping{false};
    uintptr_t Listener = ~uintptr_t(0);
    int BoundPort = 0;
};

} // namespace nut
