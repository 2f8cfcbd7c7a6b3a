// ClientHub: the shutdown clients' connections, without the sockets
//
// One session per connection: the handshake (netproto's server side, with
// its 5-second deadline), then the events pushed to it with their sequence
// numbers, STATE after the handshake, on request and as a heartbeat, and
// the answers to STATUS and PING. The socket layer (TcpServer_win.cpp)
// only moves bytes: it feeds what a client sent into Input and sends what
// Output holds.
//
// Nobody can slow the others down: each session's output is a queue of at
// most MaxQueue bytes; a client that lets it fill is dropped. A line that
// breaks the framing, an unknown request or a failed handshake closes the
// connection (after "ERR auth" for the handshake); a refusal is reported
// through TakeRefusals so the service can log it.
#pragma once

#include "netproto/Handshake.h"
#include "netproto/LineFramer.h"
#include "netproto/Message.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace upssrv {

class ClientHub {
public:
    static constexpr size_t DefaultMaxQueue = 64 * 1024;

    ClientHub(netproto::HmacFunction hmac, std::function<std::string()> nonces,
              size_t maxQueue = DefaultMaxQueue);

    /// The shared key for connections opened from now on.
    void SetKey(const std::string& key) { Key = key; }

    /// A new connection from address; the greeting is queued. Returns its id.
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
    void Close(int id);

    std::vector<int> Ids() const;
    size_t Count() const { return Sessions.size(); }
    size_t Authenticated() const;
    /// Addresses refused since the last call.
    std::vector<std::string> TakeRefusals();
    /// Why connections were dropped since the last call ("address: why").
    std::vector<std::string> TakeDrops();

private:
    struct Session {
        std::string Address;
        netproto::ServerHandshake Handshake;
        netproto::LineFramer Framer;
        std::string Out;
        bool Authed = false, Dead = false, Closing = false;
        uint32_t Seq = 0;
        int64_t OpenedMs = 0, LastStateMs = 0;
    };

    void Queue(Session& s, const std::string& line);
    void Drop(Session& s, const std::string& why);
    void SendState(Session& s, int64_t nowMs);
    void SendEvent(Session& s, const std::string& kind, const netproto::NamedValues& values);
    void OnLine(Session& s, const std::string& line, int64_t nowMs);

    netproto::HmacFunction Hmac;
    std::function<std::string()> Nonces;
    size_t MaxQueue;
    std::string Key;
    std::map<int, Session> Sessions;
    int NextId = 1;
    netproto::NamedValues State;
    bool Pending = false;
    std::string PendingReason;
    int64_t PendingUpsOffMs = -1;
    int64_t LastNowMs = 0;
    std::vector<std::string> Refusals, Drops;
};

} // namespace upssrv
