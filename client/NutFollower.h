// NutFollower: the client's connection to a NUT server, over Winsock
//
// Keeps one connection to the server named by the NUT options, logs in as
// a secondary of the UPS and asks its status every PollSeconds; never
// blocks the client's loop (a name is resolved on a thread of its own, the
// connection completes without waiting, each step waits a bounded time).
// A connection that gives no answer for AnswerSeconds, or cannot be made,
// is dropped and tried again after RetrySeconds. NutWatch turns the
// statuses into the client's events; the client tells ServerWatch when the
// server is up and when it is lost (or cannot see its UPS any more).
//
// When this computer's shutdown proceeds, LogOut() ends the login (the
// server's primary then stops waiting for this computer) and the follower
// goes on watching without one, so that a CANCEL is still seen; Resume()
// logs in again.
#pragma once

#include "client/NutLink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct NutServer {
    std::string Host;
    int Port = 3493;
    NutAccount Account;
    bool operator==(const NutServer& o) const {
        return Host == o.Host && Port == o.Port && Account.Ups == o.Account.Ups &&
               Account.User == o.Account.User && Account.Password == o.Account.Password;
    }
};

/// What one step saw.
struct NutStep {
    std::vector<std::string> Statuses; ///< the statuses that came, in order
    bool Up = false;                   ///< the server answers with a fresh status again
    bool Down = false;                 ///< the server was lost (or its data went stale)
};

class NutFollower {
public:
    static constexpr int PollSeconds = 2;
    static constexpr int AnswerSeconds = 10;
    static constexpr int ConnectSeconds = 3;
    static constexpr int RetrySeconds = 2;

    explicit NutFollower(std::function<void(const std::string&)> log);
    ~NutFollower();
    /// The settings in force; a changed server or account reconnects.
    void Configure(const NutServer& server);
    /// Connects, polls and reads, waiting waitMs at most.
    void Step(int64_t nowMs, int64_t waitMs, NutStep& out);
    /// Ends the login and watches on without one.
    void LogOut();
    /// Logs in again after LogOut().
    void Resume();
    /// "host:port ups".
    std::string Where() const;
    /// The local address of the connection, empty when none.
    std::string LocalAddress() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
