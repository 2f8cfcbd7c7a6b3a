// NutLink: the client's side of one connection to a NUT server (RFC 9271)
#include "client/NutLink.h"

std::string NutLink::Open() {
    // Without a user no login is sent. The connection opens with the status request alone, and
    // LoggedIn becomes true only when that status arrives (see OnLine).
    if (account_.User.empty()) return Poll();
    // The three requests are queued in the same order their lines are written below. OnLine then
    // matches the server's first three replies to them one by one, ahead of the status reply that
    // Poll appends.
    pending_.push_back(Request::Username);
    pending_.push_back(Request::Password);
    pending_.push_back(Request::Login);
    return "USERNAME " + nut::Quote(account_.User) + "\nPASSWORD " + nut::Quote(account_.Password) +
           "\nLOGIN " + nut::Quote(account_.Ups) + "\n" + Poll();
}

std::string NutLink::Poll() {
    // At most one status request is outstanding. A poll while one still waits returns an empty
    // string, so a slow server never builds up a queue of GET VAR lines.
    for (Request r : pending_)
        if (r == Request::Status) return std::string();
    pending_.push_back(Request::Status);
    return "GET VAR " + nut::Quote(account_.Ups) + " ups.status\n";
}

std::string NutLink::Logout() {
    // loggedIn_ is cleared as soon as LOGOUT is produced, so a second call returns empty even
    // before the server answers.
    if (account_.User.empty() || !loggedIn_) return std::string();
    pending_.push_back(Request::Logout);
    loggedIn_ = false;
    return "LOGOUT\n";
}

// failed_ stays set, so OnData refuses every later byte. refused is what Refused() reports
// afterwards.
bool NutLink::Fail(const std::string& why, bool refused) {
    failed_ = true;
    refused_ = refused;
    error_ = why;
    return false;
}

bool NutLink::OnData(const char* data, size_t size) {
    if (failed_) return false;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            // With MaxLine 512, a line of 512 bytes followed by its newline passes, and a 513th
            // byte before the newline ends the link. A trailing '\r' is stored, so it counts
            // toward the limit.
            if (buffer_.size() >= MaxLine) return Fail("a reply line is too long");
            buffer_ += data[i];
            continue;
        }
        std::string line;
        // The swap leaves buffer_ empty for the next line without copying the finished one.
        line.swap(buffer_);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line that fails stops the loop, and the rest of this chunk is not read. The bytes of a
        // line whose newline has not come yet stay in buffer_ for the next call.
        if (!OnLine(line)) return false;
    }
    return true;
}

bool NutLink::OnLine(const std::string& line) {
    std::vector<std::string> w;
    if (!SplitNutWords(line, w) || w.empty()) return Fail("a reply does not parse");
    // Replies are matched first in, first out: each line answers the oldest request still pending.
    if (pending_.empty()) return Fail("a reply nobody asked for: " + line);
    const Request r = pending_.front();
    pending_.pop_front();
    const bool err = w[0] == "ERR";
    // code is empty for a bare "ERR" with no word after it.
    const std::string code = err && w.size() > 1 ? w[1] : std::string();
    switch (r) {
    case Request::Username:
    case Request::Password:
    case Request::Login:
        // ERR ALREADY-LOGGED-IN in answer to LOGIN counts as success, since the connection is
        // logged in either way. Any ERR to USERNAME or PASSWORD ends the link with refused set.
        if (err && !(r == Request::Login && code == "ALREADY-LOGGED-IN"))
            return Fail("the server refused the login: " + code, true);
        if (!err && w[0] != "OK") return Fail("an unexpected reply to the login: " + line);
        if (r == Request::Login) loggedIn_ = true;
        return true;
    case Request::Status:
        if (err) {
            // The server answered but cannot see its UPS. The reply still counts in Statuses(),
            // while Status() keeps the last value that was read.
            if (code == "DATA-STALE" || code == "DRIVER-NOT-CONNECTED") {
                stale_ = true;
                ++statuses_;
                return true;
            }
            // Every ERR code except UNKNOWN-COMMAND is reported as a refusal.
            return Fail("the server refused the status: " + code, code != "UNKNOWN-COMMAND");
        }
        // VAR <ups> ups.status "<value>"
        if (w.size() != 4 || w[0] != "VAR" || w[1] != account_.Ups || w[2] != "ups.status")
            return Fail("an unexpected reply to the status: " + line);
        stale_ = false;
        status_ = w[3];
        ++statuses_;
        // With no user set, the first well-formed status stands in for the login.
        if (account_.User.empty()) loggedIn_ = true;
        return true;
    case Request::Logout:
        return true; // OK Goodbye, or anything: the server closes
    }
    return true;
}
