// NutSession: one client connection of the NUT network protocol.
//
// The listener hands over the bytes a client sends (Feed) and sends back
// what the session answers; the session keeps the connection's state: the
// user name and password given, whether it logged in to the UPS (LOGIN,
// counted by the host) and whether it claimed to be a primary. Reads need no
// account; LOGIN needs a known user, PRIMARY, MASTER, FSD and INSTCMD an
// admin. A password is checked only when a command needs it, each time,
// after asking the host whether the peer may try (failed logins are
// rate-limited there). The session never blocks: every answer comes from the
// host's snapshot or from one call that posts and returns.
#pragma once

#include "service/nut/NutHost.h"
#include "service/nut/NutLine.h"

#include <string>
#include <vector>

namespace nut {

class NutSession {
public:
    // peer: the client's address, for LIST CLIENT and the rate limit.
    NutSession(NutHost& host, const NutConfig& config, std::string peer);
    ~NutSession(); // ends a login
    NutSession(const NutSession&) = delete;
    NutSession& operator=(const NutSession&) = delete;

    // Bytes as they arrive, in pieces of any size; returns the replies to
    // the complete lines among them.
    std::string Feed(const char* data, size_t size);
    // The reply to one request line (without its LF); empty for an empty line.
    std::string Request(const std::string& line);
    // After LOGOUT or a line over kMaxLine: send what Feed returned, then
    // close. Later input is ignored.
    bool Finished() const { return finished_; }
    bool LoggedIn() const { return loggedIn_; }
    // Claimed PRIMARY (or MASTER) with an admin's password.
    bool IsPrimary() const { return primary_; }

private:
    using Words = std::vector<std::string>;
    std::string Get(const Words& w);
    std::string List(const Words& w);
    std::string Login(const Words& w);
    std::string ClaimPrimary(const Words& w, bool master);
    std::string ForcedShutdown(const Words& w);
    std::string InstantCommand(const Words& w);
    std::string SetVar(const Words& w);
    // Empty when the user and password given name a user of at least this
    // role; else the error line.
    std::string Authenticate(Role need);
    bool KnownUps(const std::string& name) const;
    // ERR DRIVER-NOT-CONNECTED or DATA-STALE when the snapshot cannot be
    // read; empty when it can.
    std::string Readable(const NutSnapshot& s) const;

    NutHost& host_;
    const NutConfig& config_;
    std::string peer_;
    std::string buffer_;
    std::string username_, password_;
    bool haveUsername_ = false, havePassword_ = false;
    bool loggedIn_ = false, primary_ = false, finished_ = false;
};

} // namespace nut
