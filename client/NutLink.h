// NutLink: the client's side of one connection to a NUT server (RFC 9271)
//
// Bytes in, lines out, without sockets. A new connection sends USERNAME,
// PASSWORD and LOGIN <ups> (when a user is set: the server then counts this
// computer among the secondaries it waits for before it cuts the power),
// then asks GET VAR <ups> ups.status whenever the caller polls, one request
// at a time. Each reply is matched to its request in order. A refused
// login, an unknown UPS, a reply that does not parse or a line longer than
// the protocol allows ends the link; the caller closes the connection and
// reconnects after a pause. ERR DATA-STALE and ERR DRIVER-NOT-CONNECTED are
// not fatal: the server is there but cannot see its UPS (Stale()).
//
// Logout() sends LOGOUT when the shutdown of this computer proceeds, so the
// server's primary need not wait for us any longer.
#pragma once

#include "netproto/NutWords.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

/// The words of one reply line (nut::SplitWords).
inline bool SplitNutWords(const std::string& line, std::vector<std::string>& words) {
    return nut::SplitWords(line, words);
}

struct NutAccount {
    std::string Ups;      ///< the UPS's name on the server ("ups", "ups@host" not allowed)
    std::string User;     ///< empty: no login, status only
    std::string Password; ///< the user's password
};

class NutLink {
public:
    /// The longest line either side sends.
    static constexpr size_t MaxLine = 512;

    explicit NutLink(const NutAccount& account) : account_(account) {}

    /// The lines that open a connection (the login when a user is set).
    std::string Open();
    /// The status request when none is outstanding; empty otherwise.
    std::string Poll();
    /// "LOGOUT\n" once a login went through; empty otherwise.
    std::string Logout();

    /// Feeds received bytes. false: the link is over, Error() says why.
    bool OnData(const char* data, size_t size);

    /// The login was accepted (or no user is set and the first status came).
    bool LoggedIn() const { return loggedIn_; }
    /// The server refused the user, password or UPS name.
    bool Refused() const { return refused_; }
    /// How many status replies came; Status() is the last one's value.
    int Statuses() const { return statuses_; }
    const std::string& Status() const { return status_; }
    /// The last status reply said the server's data are stale.
    bool Stale() const { return stale_; }
    /// A request waits for its reply.
    bool Waiting() const { return !pending_.empty(); }
    const std::string& Error() const { return error_; }

private:
    enum class Request { Username, Password, Login, Status, Logout };
    bool OnLine(const std::string& line);
    bool Fail(const std::string& why, bool refused = false);

    NutAccount account_;
    std::deque<Request> pending_;
    std::string buffer_, status_, error_;
    int statuses_ = 0;
    bool loggedIn_ = false, refused_ = false, stale_ = false, failed_ = false;
};
