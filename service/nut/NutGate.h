// NutGate: the NutHost the NUT listener's sessions share, between them and
// the UPS loop.
//
// The loop publishes a snapshot of each pass and takes the requests the
// sessions posted (instant commands, FSD) and the lines to log; the
// listener's thread calls the NutHost side from its sessions. Every call
// holds the gate's one lock for a copy or a push, never across a socket
// call, so neither side ever waits for the other. The gate also counts the
// logins (for the host sync before the UPS is switched off) and rate-limits
// failed passwords per address: from the third failure in a row an address
// waits 1 s, then 2, 4... up to a minute before its next attempt is even
// checked. A failure is logged for an address at most once a minute, and
// never with the password.
#pragma once

#include "service/nut/NutHost.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace nut {

class NutGate : public NutHost {
public:
    using Clock = std::function<int64_t()>; // monotonic milliseconds
    explicit NutGate(Clock clock);

    struct Request {
        bool fsd = false; // else command
        NutCommand command = NutCommand::BatteryTest;
        int seconds = 0;
        std::string user;
    };
    // The loop's side.
    void Publish(const NutSnapshot& snapshot);
    std::vector<Request> TakeRequests();
    std::vector<std::string> TakeNotes();
    // The listener's side: a connection refused for the caps.
    void ConnectionRefused(const std::string& address);

    // NutHost.
    NutSnapshot Snapshot() override;
    bool PostCommand(NutCommand command, int seconds, const std::string& user) override;
    void ForcedShutdown(const std::string& user) override;
    void LoginStarted(const std::string& peer) override;
    void LoginEnded(const std::string& peer) override;
    int LoginCount() override;
    std::vector<std::string> LoggedInPeers() override;
    bool PasswordAttemptAllowed(const std::string& peer) override;
    void PasswordFailed(const std::string& peer) override;

    // The most requests waiting for the loop; more are refused.
    static constexpr size_t kMaxRequests = 16;
    // Failures before an address waits, and the longest wait.
    static constexpr int kFreeFailures = 2;
    static constexpr int64_t kMaxWaitMs = 60000;

private:
    struct Failures {
        int count = 0;
        int64_t until = 0, last = 0, noted = -1;
    };
    void Note(const std::string& key, const std::string& line, int64_t now);

    Clock Now;
    std::mutex Lock;
    NutSnapshot Snap;
    std::vector<Request> Requests;
    std::vector<std::string> Notes;
    std::vector<std::string> Logins;
    std::map<std::string, Failures> Failed;
    std::map<std::string, int64_t> NotedAt;
};

} // namespace nut
