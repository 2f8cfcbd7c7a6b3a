/*
 * Runs one NUT client conversation in text. Feed cuts the received bytes into lines, and Request
 * splits each line into words and dispatches on the upper-cased first word. Each handler returns
 * the reply text that the caller sends. USERNAME and PASSWORD are stored once each. LOGIN,
 * PRIMARY, MASTER, FSD and INSTCMD pass through Authenticate, which asks the host's rate limit
 * before comparing the password and reports each failure. Reads take a fresh snapshot from the
 * host, and once finished_ is set no further line is answered.
 */
#include "service/nut/NutSession.h"

#include "netproto/Handshake.h"
#include "service/nut/NutVariables.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace nut {

namespace {

// The longest USERNAME and PASSWORD words accepted; kMaxPassword also sizes the dummy password
// compared for unknown users.
constexpr size_t kMaxName = 64;
constexpr size_t kMaxPassword = 128;
// The delay in seconds for load.off.delay when the client gives none; kMaxOffDelay, one day, is
// the most a client may ask.
constexpr int kDefaultOffDelay = 20;
constexpr int kMaxOffDelay = 86400;

// The cast to unsigned char keeps toupper defined for bytes above 127.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Upper(a) == Upper(b);
}

std::string Err(Error e) {
    return ErrorLine(e);
}

// A whole number of seconds within [0, max]; false for anything else.
bool ParseSeconds(const std::string& text, int max, int& value) {
    // At most six digits, so v stays below 1000000 and cannot overflow. Any sign, space or dot
    // fails, and value is left unchanged on failure: 120 gives 120, while -5 and 1e3 give false.
    if (text.empty() || text.size() > 6) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

NutSession::NutSession(NutHost& host, const NutConfig& config, std::string peer)
    : host_(host), config_(config), peer_(std::move(peer)) {}

// A session destroyed while logged in, as when its connection closes, removes its login from the
// host's list.
NutSession::~NutSession() {
    if (loggedIn_) host_.LoginEnded(peer_);
}

std::string NutSession::Feed(const char* data, size_t size) {
    std::string out;
    // Bytes after a request that finishes the session, such as LOGOUT, are never read.
    for (size_t i = 0; i < size && !finished_; ++i) {
        if (data[i] != '\n') {
            // The limit is checked before a byte is added, so a line of exactly kMaxLine bytes
            // before its LF is still read.
            if (buffer_.size() >= kMaxLine) {
                // Whatever this is, it is no request: stop reading it.
                out += Err(Error::InvalidArgument);
                finished_ = true;
                buffer_.clear();
                break;
            }
            buffer_ += data[i];
            continue;
        }
        std::string line;
        line.swap(buffer_);
        // Only one CR right before the LF is dropped, so a request sent as VER, CR, LF is read as
        // VER.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += Request(line);
    }
    return out;
}

bool NutSession::KnownUps(const std::string& name) const {
    return SameNameIgnoringCase(name, config_.upsName);
}

std::string NutSession::Readable(const NutSnapshot& s) const {
    // A missing driver is reported before a lost link, and an empty string means the values can be
    // read.
    if (!s.haveUps) return Err(Error::DriverNotConnected);
    if (!s.link) return Err(Error::DataStale);
    return "";
}

std::string NutSession::Request(const std::string& line) {
    if (finished_) return "";
    Words w;
    if (!SplitWords(line, w)) return Err(Error::InvalidArgument);
    // A blank line gets no reply at all.
    if (w.empty()) return "";
    // Commands match in any case, so ver and VER are alike; the other words keep their case.
    const std::string cmd = Upper(w[0]);
    const size_t args = w.size() - 1;
    if (cmd == "VER") {
        if (args) return Err(Error::InvalidArgument);
        return config_.serverVersion + "\n";
    }
    if (cmd == "NETVER") {
        if (args) return Err(Error::InvalidArgument);
        return "1.3\n";
    }
    if (cmd == "HELP") {
        if (args) return Err(Error::InvalidArgument);
        return "Commands: HELP VER NETVER GET LIST SET INSTCMD LOGIN LOGOUT USERNAME PASSWORD "
               "PRIMARY MASTER FSD STARTTLS\n";
    }
    if (cmd == "STARTTLS") return Err(Error::FeatureNotConfigured);
    if (cmd == "USERNAME") {
        if (args != 1) return Err(Error::InvalidArgument);
        // A second USERNAME is refused, so the stored name never changes within a session.
        if (haveUsername_) return Err(Error::AlreadySetUsername);
        if (w[1].empty() || w[1].size() > kMaxName) return Err(Error::InvalidUsername);
        username_ = w[1];
        haveUsername_ = true;
        return "OK\n";
    }
    if (cmd == "PASSWORD") {
        if (args != 1) return Err(Error::InvalidArgument);
        if (havePassword_) return Err(Error::AlreadySetPassword);
        if (w[1].empty() || w[1].size() > kMaxPassword) return Err(Error::InvalidPassword);
        password_ = w[1];
        havePassword_ = true;
        return "OK\n";
    }
    if (cmd == "LOGIN") return Login(w);
    if (cmd == "LOGOUT") {
        if (args) return Err(Error::InvalidArgument);
        // LOGOUT works with or without a login and ends the session. Feed reads nothing more, and
        // the server closes the connection once the goodbye is sent.
        if (loggedIn_) host_.LoginEnded(peer_);
        loggedIn_ = false;
        finished_ = true;
        return "OK Goodbye\n";
    }
    if (cmd == "PRIMARY") return ClaimPrimary(w, false);
    if (cmd == "MASTER") return ClaimPrimary(w, true);
    if (cmd == "FSD") return ForcedShutdown(w);
    if (cmd == "GET") return Get(w);
    if (cmd == "LIST") return List(w);
    if (cmd == "SET") return SetVar(w);
    if (cmd == "INSTCMD") return InstantCommand(w);
    return Err(Error::UnknownCommand);
}

std::string NutSession::Authenticate(Role need) {
    // Both words must have been given; a missing one refuses without counting as a failed
    // password.
    if (!haveUsername_ || !havePassword_) return Err(Error::AccessDenied);
    // A peer that must still wait is refused before any comparison, so its guesses during the wait
    // are neither checked nor counted.
    if (!host_.PasswordAttemptAllowed(peer_)) return Err(Error::AccessDenied);
    const NutUser* user = nullptr;
    // With duplicate names, the last matching entry wins.
    for (const NutUser& u : config_.users)
        if (u.name == username_) user = &u;
    // An unknown user costs the same comparison as a known one.
    static const std::string kNobody(kMaxPassword, '\x01');
    // A match needs a known user with a non-empty password, so a user configured without one can
    // never log in.
    const bool match = netproto::ConstantTimeEqual(password_, user ? user->password : kNobody) &&
                       user && !user->password.empty();
    if (!match) {
        host_.PasswordFailed(peer_);
        return Err(Error::AccessDenied);
    }
    // The role is checked only after the password matched, so a monitor user asking for an admin
    // command is refused without a failure being reported.
    if (need == Role::Admin && user->role != Role::Admin) return Err(Error::AccessDenied);
    return "";
}

std::string NutSession::Login(const Words& w) {
    // The checks run in this order, so a client that gave neither USERNAME nor PASSWORD is told
    // USERNAME-REQUIRED first.
    if (w.size() != 2) return Err(Error::InvalidArgument);
    if (loggedIn_) return Err(Error::AlreadyLoggedIn);
    if (!haveUsername_) return Err(Error::UsernameRequired);
    if (!havePassword_) return Err(Error::PasswordRequired);
    if (!KnownUps(w[1])) return Err(Error::UnknownUps);
    std::string denied = Authenticate(Role::Monitor);
    if (!denied.empty()) return denied;
    loggedIn_ = true;
    host_.LoginStarted(peer_);
    return "OK\n";
}

std::string NutSession::ClaimPrimary(const Words& w, bool master) {
    if (w.size() != 2) return Err(Error::InvalidArgument);
    if (!KnownUps(w[1])) return Err(Error::UnknownUps);
    std::string denied = Authenticate(Role::Admin);
    if (!denied.empty()) return denied;
    // primary_ is set only here. MASTER answers OK MASTER-GRANTED, and PRIMARY a plain OK.
    primary_ = true;
    return master ? "OK MASTER-GRANTED\n" : "OK\n";
}

std::string NutSession::ForcedShutdown(const Words& w) {
    if (w.size() != 2) return Err(Error::InvalidArgument);
    if (!KnownUps(w[1])) return Err(Error::UnknownUps);
    std::string denied = Authenticate(Role::Admin);
    if (!denied.empty()) return denied;
    // The host takes the FSD and the session answers at once, without waiting for it to take
    // effect.
    host_.ForcedShutdown(username_);
    return "OK FSD-SET\n";
}

std::string NutSession::InstantCommand(const Words& w) {
    // Authentication comes before the command lookup, so CMD-NOT-SUPPORTED is answered only after
    // an admin password matched.
    if (w.size() != 3 && w.size() != 4) return Err(Error::InvalidArgument);
    if (!KnownUps(w[1])) return Err(Error::UnknownUps);
    std::string denied = Authenticate(Role::Admin);
    if (!denied.empty()) return denied;
    const CommandInfo* c = FindCommand(w[2]);
    if (!c) return Err(Error::CmdNotSupported);
    int seconds = 0;
    // Only load.off.delay takes a value, 20 s by default: INSTCMD ups load.off.delay 90 posts 90,
    // while a value on any other command is INVALID-ARGUMENT.
    if (c->command == NutCommand::LoadOffDelay) {
        seconds = kDefaultOffDelay;
        if (w.size() == 4 && !ParseSeconds(w[3], kMaxOffDelay, seconds))
            return Err(Error::InvalidValue);
    } else if (w.size() == 4) {
        return Err(Error::InvalidArgument);
    }
    if (!host_.PostCommand(c->command, seconds, username_)) return Err(Error::InstcmdFailed);
    return "OK\n";
}

std::string NutSession::SetVar(const Words& w) {
    // A known variable always answers READONLY, and an unknown one answers VAR-NOT-SUPPORTED.
    if (w.size() != 5 || Upper(w[1]) != "VAR") return Err(Error::InvalidArgument);
    if (!KnownUps(w[2])) return Err(Error::UnknownUps);
    if (!VariableDescription(w[3])) return Err(Error::VarNotSupported);
    return Err(Error::Readonly);
}

std::string NutSession::Get(const Words& w) {
    if (w.size() < 3) return Err(Error::InvalidArgument);
    const std::string sub = Upper(w[1]);
    const std::string& ups = w[2];
    const bool withName = sub == "VAR" || sub == "TYPE" || sub == "DESC" || sub == "CMDDESC";
    const bool plain = sub == "NUMLOGINS" || sub == "UPSDESC";
    // VAR, TYPE, DESC and CMDDESC take a name after the UPS, four words in all; NUMLOGINS and
    // UPSDESC take none, three words in all.
    if (!(withName && w.size() == 4) && !(plain && w.size() == 3))
        return Err(Error::InvalidArgument);
    if (!KnownUps(ups)) return Err(Error::UnknownUps);
    // Replies name the UPS as the client spelled it: clients match them
    // against their request.
    const std::string& name = ups;
    if (sub == "NUMLOGINS")
        return "NUMLOGINS " + name + " " + std::to_string(host_.LoginCount()) + "\n";
    if (sub == "UPSDESC") return "UPSDESC " + name + " " + Quote(config_.upsDescription) + "\n";
    const std::string& item = w[3];
    if (sub == "CMDDESC") {
        const CommandInfo* c = FindCommand(item);
        if (!c) return Err(Error::CmdNotSupported);
        return "CMDDESC " + name + " " + item + " " + Quote(c->description) + "\n";
    }
    if (sub == "DESC") {
        const char* d = VariableDescription(item);
        if (!d) return Err(Error::VarNotSupported);
        return "DESC " + name + " " + item + " " + Quote(d) + "\n";
    }
    if (sub == "TYPE") {
        std::string t = VariableType(item);
        if (t.empty()) return Err(Error::VarNotSupported);
        return "TYPE " + name + " " + item + " " + t + "\n";
    }
    // VAR
    const NutSnapshot s = host_.Snapshot();
    // Only ups.status is answered this way, and only while FSD is set and the UPS data cannot be
    // read. Every other variable then gets the error from Readable.
    if (s.forcedShutdown && (!s.haveUps || !s.link) && item == "ups.status") {
        // A forced shutdown reaches the clients even from a silent UPS: the
        // service's own view (on battery or not, FSD), no stale UPS bits.
        NutSnapshot view = s;
        view.statusBits = 0;
        view.state.batteryCharge = NAN;
        return "VAR " + name + " " + item + " " + Quote(StatusWords(view)) + "\n";
    }
    std::string unreadable = Readable(s);
    if (!unreadable.empty()) return unreadable;
    // Variables builds the whole list from the snapshot, and the item is found by exact,
    // case-sensitive name.
    for (const auto& v : Variables(s, config_))
        if (v.first == item) return "VAR " + name + " " + item + " " + Quote(v.second) + "\n";
    return Err(Error::VarNotSupported);
}

std::string NutSession::List(const Words& w) {
    if (w.size() < 2) return Err(Error::InvalidArgument);
    const std::string sub = Upper(w[1]);
    if (sub == "UPS") {
        if (w.size() != 2) return Err(Error::InvalidArgument);
        // LIST UPS names the UPS as configured, since the client gave no name to echo.
        return "BEGIN LIST UPS\nUPS " + config_.upsName + " " + Quote(config_.upsDescription) +
               "\nEND LIST UPS\n";
    }
    const bool perVar = sub == "ENUM" || sub == "RANGE";
    const bool perUps = sub == "VAR" || sub == "RW" || sub == "CMD" || sub == "CLIENT";
    if (!(perUps && w.size() == 3) && !(perVar && w.size() == 4))
        return Err(Error::InvalidArgument);
    if (!KnownUps(w[2])) return Err(Error::UnknownUps);
    const std::string& name = w[2];
    // The head is repeated in the BEGIN and END lines: LIST ENUM ups x gives BEGIN LIST ENUM ups
    // x.
    std::string head = sub + " " + name + (perVar ? " " + w[3] : "");
    std::string body;
    if (perVar) {
        // No variable is writable, so none has choices or a range.
        if (!VariableDescription(w[3])) return Err(Error::VarNotSupported);
    } else if (sub == "VAR") {
        const NutSnapshot s = host_.Snapshot();
        std::string unreadable = Readable(s);
        if (!unreadable.empty()) return unreadable;
        for (const auto& v : Variables(s, config_))
            body += "VAR " + name + " " + v.first + " " + Quote(v.second) + "\n";
    } else if (sub == "CMD") {
        // Commands() ends with an entry whose name is null.
        for (const CommandInfo* c = Commands(); c->name; ++c)
            body += "CMD " + name + " " + c->name + "\n";
    } else if (sub == "CLIENT") {
        // One line per login, so an address logged in from several sessions appears once for each.
        for (const std::string& p : host_.LoggedInPeers())
            body += "CLIENT " + name + " " + p + "\n";
    }
    // RW, ENUM and RANGE reach here with an empty body, which gives an empty list between the
    // BEGIN and END lines.
    return "BEGIN LIST " + head + "\n" + body + "END LIST " + head + "\n";
}

} // namespace nut
