// ClientHub: the shutdown clients' connections, without the sockets
//
// One session per connection: the handshake (netproto's server side, with
// its 5-second deadline), then the events pushed to it with their sequence
// numbers, STATE after the handshake, on request and as a heartbeat, and
// the answers to STATUS and PING. The socket layer (TcpServer_win.cpp)
// only moves bytes: it feeds what a client sent into Input and sends what
// Output holds.
//
// After OK every line in either direction is sealed (netproto's
// SessionLines): a line with a wrong MAC or out of turn closes the
// connection and counts as a refusal.
//
// Nobody can slow the others down: each session's output is a queue of at
// most MaxQueue bytes; a client that lets it fill is dropped. A line that
// breaks the framing, an unknown request or a failed handshake closes the
// connection (after "ERR auth" for the handshake), and nothing it sends
// after that is read. One address holds at most MaxPerSource connections
// and the hub MaxSessions; more are refused at once. Refusals are only
// counted here (RefusalTally); TakeRefusals hands out the few summaries
// due, so a flood costs the service's log a few records a minute.
#pragma once

#include "netproto/Handshake.h"
#include "netproto/LineFramer.h"
#include "netproto/Message.h"
#include "netproto/SessionLines.h"
#include "service/RefusalTally.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace upssrv {

class ClientHub {
public:
    static constexpr size_t DefaultMaxQueue = 64 * 1024;
    static constexpr size_t MaxPerSource = 16;
    static constexpr size_t MaxSessions = 4096;
    /// How long a refused connection may take to read its "ERR auth".
    static constexpr int64_t ClosingGraceMs = 2000;

    ClientHub(netproto::HmacFunction hmac, std::function<std::string()> nonces,
              size_t maxQueue = DefaultMaxQueue);

    /// The shared key for connections opened from now on.
    void SetKey(const std::string& key) { Key = key; }

    /// A new connection from address ("a.b.c.d:port"); the greeting is
    /// queued. Returns its id, or -1 when refused (too many connections
    /// from that address or in all): close it at once.
    int Open(const std::string& address, int64_t nowMs);
    void Input(int id, const char* data, size_t size, int64_t nowMs);
    /// Handshake deadlines and heartbeats.
    void Timers(int64_t nowMs);

    /// An event for every authenticated client.
    void Broadcast(const std::string& kind, const netproto::NamedValues& values);
    /// The UPS state summary; announce: send it to everyone now.
    void SetState(const netproto::NamedValues& state, bool announce, int64_t nowMs);
    /// The shutdown a client connecting now must hear of: reason, and the
    /// time (nowMs scale) when the UPS switches off, -1 when it does not.
    void SetPendingShutdown(bool pending, const std::string& reason, int64_t upsOffAtMs);

    /// Bytes waiting to be sent to a client (nullptr for an unknown id).
    const std::string* Output(int id) const;
    void Sent(int id, size_t n);
    /// The connection is to be closed: at once (dead) or once its output
    /// was sent (closing).
    bool Dead(int id) const;
    bool Closing(int id) const;
    /// false once nothing more is read from the connection (closing or dead).
    bool Reading(int id) const;
    void Close(int id);

    std::vector<int> Ids() const;
    size_t Count() const { return Sessions.size(); }
    size_t Authenticated() const;
    /// The refusal summaries due at nowMs (RefusalTally).
    std::vector<RefusalReport> TakeRefusals(int64_t nowMs, bool final = false);
    /// Why connections were dropped since the last call ("address: why"),
    /// at most a few and then how many more.
    std::vector<std::string> TakeDrops();

private:
    struct Session {
        Session(std::string address, std::string key, netproto::ServerHandshake handshake)
            : Address(std::move(address)), Key(std::move(key)), Handshake(std::move(handshake)) {}
        std::string Address, Key; ///< the key of the moment it connected
        netproto::ServerHandshake Handshake;
        netproto::LineFramer Framer;
        std::string Out;
        bool Authed = false, Dead = false, Closing = false;
        uint32_t Seq = 0;
        int64_t OpenedMs = 0, LastStateMs = 0, ClosingMs = 0;
        netproto::SessionLines Lines;
    };

    void Queue(Session& s, const std::string& line);
    void Refuse(Session& s, const std::string& why, int64_t nowMs);
    void StartClosing(Session& s, int64_t nowMs);
    void Drop(Session& s, const std::string& why);
    void SendState(Session& s, int64_t nowMs);
    void SendEvent(Session& s, const std::string& kind, const netproto::NamedValues& values);
    void OnLine(Session& s, const std::string& line, int64_t nowMs);

    netproto::HmacFunction Hmac;
    std::function<std::string()> Nonces;
    size_t MaxQueue;
    std::string Key;
    std::map<int, Session> Sessions;
    std::map<std::string, size_t> PerSource;
    int NextId = 1;
    netproto::NamedValues State;
    bool Pending = false;
    std::string PendingReason;
    int64_t PendingUpsOffMs = -1;
    int64_t LastNowMs = 0;
    RefusalTally Refusals;
    static constexpr size_t MaxDropNotes = 32;
    std::vector<std::string> Drops;
    size_t DropsUntold = 0;
};

} // namespace upssrv
