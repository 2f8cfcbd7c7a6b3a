// ClientHub: the shutdown clients' connections, without the sockets
#include "service/ClientHub.h"

namespace upssrv {

using namespace netproto;

// maxQueue caps the bytes waiting in one session's output buffer; Queue drops a session that would
// go past it.
ClientHub::ClientHub(HmacFunction hmac, std::function<std::string()> nonces, size_t maxQueue)
    : Hmac(std::move(hmac)), Nonces(std::move(nonces)), MaxQueue(maxQueue) {}

// Returns a new session id, or -1 when this source already has MaxPerSource connections or the hub
// holds MaxSessions. The counter that operator[] creates for a new source is removed again if it
// is still zero. A session whose nonce is empty is still created and its id returned, but it is
// already dead. Like every other session, it stays counted against its source until Close.
int ClientHub::Open(const std::string& address, int64_t nowMs) {
    const std::string source = SourceAddress(address);
    size_t& mine = PerSource[source];
    if (mine >= MaxPerSource || Sessions.size() >= MaxSessions) {
        if (mine == 0) PerSource.erase(source);
        Refusals.Note(source, mine >= MaxPerSource ? "too many connections" : "server full", nowMs);
        return -1;
    }
    ++mine;
    const int id = NextId++;
    const std::string nonce = Nonces ? Nonces() : std::string();
    Session s{address, Key, ServerHandshake(Key, nonce, Hmac)};
    s.OpenedMs = nowMs;
    auto it = Sessions.emplace(id, std::move(s)).first;
    if (nonce.empty())
        Drop(it->second, "no random nonce");
    else
        Queue(it->second, it->second.Handshake.Hello());
    return id;
}

// Before authentication, lines go out as plain framed text. After it, each line is sealed first.
// When the whole framed line would push Out past MaxQueue, the session is dropped rather than sent
// a partial line. For example, MaxQueue 4096, Out 4000 and a 100-byte frame give 4100, so the
// session is dropped.
void ClientHub::Queue(Session& s, const std::string& line) {
    if (s.Dead || s.Closing) return;
    const std::string framed = FrameLine(s.Authed ? s.Lines.Seal(line) : line);
    if (framed.size() <= 1) return; // never sent: a line of ours that does not fit
    if (s.Out.size() + framed.size() > MaxQueue) {
        Drop(s, "too slow: output queue full");
        return;
    }
    s.Out += framed;
}

// Idempotent. Only the first MaxDropNotes reasons are kept; later ones only increase DropsUntold,
// which TakeDrops reports as one "N more" line.
void ClientHub::Drop(Session& s, const std::string& why) {
    if (s.Dead) return;
    s.Dead = true;
    s.Out.clear();
    if (Drops.size() < MaxDropNotes)
        Drops.push_back(s.Address + ": " + why);
    else
        ++DropsUntold;
}

void ClientHub::Refuse(Session& s, const std::string& why, int64_t nowMs) {
    // Counted with the refusals, not told one by one.
    Refusals.Note(s.Address, why, nowMs);
    s.Dead = true;
    s.Out.clear();
}

// A closing session neither reads nor queues, but keeps Out so its last lines can still be sent.
// Timers drops it after ClosingGraceMs.
void ClientHub::StartClosing(Session& s, int64_t nowMs) {
    s.Closing = true;
    s.ClosingMs = nowMs;
}

// LastStateMs is reset even when there is no state to send, so the heartbeat timer restarts either
// way.
void ClientHub::SendState(Session& s, int64_t nowMs) {
    if (!State.empty()) Queue(s, FormatState(State));
    s.LastStateMs = nowMs;
}

// Sequence numbers are counted per session and start at 1.
void ClientHub::SendEvent(Session& s, const std::string& kind, const NamedValues& values) {
    Event e;
    e.Seq = ++s.Seq;
    e.Kind = kind;
    e.Values = values;
    Queue(s, FormatEvent(e));
}

// An unknown id is ignored. A framing failure counts as a refusal before authentication and as a
// drop after it. The loop stops at the first line that kills or closes the session, and any lines
// still buffered are not handled.
void ClientHub::Input(int id, const char* data, size_t size, int64_t nowMs) {
    auto it = Sessions.find(id);
    if (it == Sessions.end()) return;
    Session& s = it->second;
    if (s.Dead || s.Closing) return;
    if (!s.Framer.Feed(data, size)) {
        if (s.Authed)
            Drop(s, "line too long or not text");
        else
            Refuse(s, "line too long or not text", nowMs);
        return;
    }
    std::string line;
    while (!s.Dead && !s.Closing && s.Framer.Next(line))
        OnLine(s, line, nowMs);
}

void ClientHub::OnLine(Session& s, const std::string& line, int64_t nowMs) {
    if (!s.Authed) {
        std::string reply;
        // On Done, the reply is queued while Authed is still false, so it goes out unsealed. Lines
        // after it are sealed with the new session keys.
        if (s.Handshake.OnLine(line, reply) == HandshakeStep::Done) {
            Queue(s, reply);
            s.Lines = SessionLines(SessionLines::Side::Server, s.Key, s.Handshake.OwnNonce(),
                                   s.Handshake.PeerNonce(), Hmac);
            s.Authed = true;
            if (!s.Lines.Ready()) {
                Drop(s, "no session keys");
                return;
            }
            // A pending shutdown comes right after OK, then the state.
            if (Pending) {
                // Seconds left, rounded up: an off time 1500 ms ahead gives (1500 + 999) / 1000 =
                // 2, a past time gives 0, and a negative PendingUpsOffMs gives -1.
                const int left =
                    PendingUpsOffMs < 0
                        ? -1
                        : int(PendingUpsOffMs > nowMs ? (PendingUpsOffMs - nowMs + 999) / 1000 : 0);
                SendEvent(s, KindShutdown,
                          {{"reason", PendingReason}, {"left", std::to_string(left)}});
            }
            SendState(s, nowMs);
        } else {
            // The refusal reply is still queued before closing, so the client can receive it
            // during the grace period.
            Queue(s, reply);
            StartClosing(s, nowMs);
            Refusals.Note(s.Address, "wrong key or malformed handshake", nowMs);
        }
        return;
    }
    std::string text;
    // A line that fails to open with the session keys is refused, with the reason the session
    // lines give.
    if (!s.Lines.Open(line, text)) {
        Refuse(s, s.Lines.Why(), nowMs);
        return;
    }
    if (text == "STATUS") {
        SendState(s, nowMs);
    } else if (text == "PING") {
        Queue(s, "PONG");
    } else if (text == "QUIT") {
        StartClosing(s, nowMs);
    } else {
        Drop(s, "unknown request");
    }
}

// Each session gets at most one timer action per call, checked in this order: closing grace, then
// handshake deadline, then heartbeat.
void ClientHub::Timers(int64_t nowMs) {
    LastNowMs = nowMs;
    for (auto& it : Sessions) {
        Session& s = it.second;
        if (s.Dead) continue;
        if (s.Closing) {
            if (nowMs - s.ClosingMs >= ClosingGraceMs) Drop(s, "did not take its last lines");
        } else if (!s.Authed && nowMs - s.OpenedMs >= HandshakeSeconds * 1000LL) {
            Refuse(s, "no handshake in time", nowMs);
        } else if (s.Authed && nowMs - s.LastStateMs >= HeartbeatSeconds * 1000LL) {
            SendState(s, nowMs);
        }
    }
}

void ClientHub::Broadcast(const std::string& kind, const NamedValues& values) {
    for (auto& it : Sessions)
        if (it.second.Authed) SendEvent(it.second, kind, values);
}

// With announce false, the state is only stored. Clients receive it on their next STATUS request
// or heartbeat.
void ClientHub::SetState(const NamedValues& state, bool announce, int64_t nowMs) {
    State = state;
    if (!announce) return;
    for (auto& it : Sessions)
        if (it.second.Authed) SendState(it.second, nowMs);
}

void ClientHub::SetPendingShutdown(bool pending, const std::string& reason, int64_t upsOffAtMs) {
    Pending = pending;
    PendingReason = reason;
    PendingUpsOffMs = upsOffAtMs;
}

// Points into the session's own buffer. It is null for an unknown id and stays valid only until
// Close erases that session.
const std::string* ClientHub::Output(int id) const {
    auto it = Sessions.find(id);
    return it == Sessions.end() ? nullptr : &it->second.Out;
}

// The caller reports how many bytes it sent, and those bytes are removed from the front of Out.
void ClientHub::Sent(int id, size_t n) {
    auto it = Sessions.find(id);
    if (it != Sessions.end()) it->second.Out.erase(0, n);
}

// An unknown id reports true, so a caller treats a session that is already gone as dead.
bool ClientHub::Dead(int id) const {
    auto it = Sessions.find(id);
    return it == Sessions.end() || it->second.Dead;
}

bool ClientHub::Closing(int id) const {
    auto it = Sessions.find(id);
    return it != Sessions.end() && it->second.Closing;
}

bool ClientHub::Reading(int id) const {
    auto it = Sessions.find(id);
    return it != Sessions.end() && !it->second.Dead && !it->second.Closing;
}

// Close is the only call that removes a session. It also lowers the source's count and removes
// that count when it reaches zero.
void ClientHub::Close(int id) {
    auto it = Sessions.find(id);
    if (it == Sessions.end()) return;
    auto src = PerSource.find(SourceAddress(it->second.Address));
    if (src != PerSource.end() && --src->second == 0) PerSource.erase(src);
    Sessions.erase(it);
}

std::vector<int> ClientHub::Ids() const {
    std::vector<int> ids;
    for (const auto& it : Sessions)
        ids.push_back(it.first);
    return ids;
}

size_t ClientHub::Authenticated() const {
    size_t n = 0;
    for (const auto& it : Sessions)
        n += it.second.Authed && !it.second.Dead ? 1 : 0;
    return n;
}

std::vector<RefusalReport> ClientHub::TakeRefusals(int64_t nowMs, bool final) {
    return Refusals.Take(nowMs, final);
}

// The swap leaves Drops empty for the next notes. The untold count is added as one line and then
// reset.
std::vector<std::string> ClientHub::TakeDrops() {
    std::vector<std::string> r;
    r.swap(Drops);
    if (DropsUntold > 0) r.push_back(std::to_string(DropsUntold) + " more");
    DropsUntold = 0;
    return r;
}

} // namespace upssrv
