// ServerLink: the client's side of one connection to the monitoring service
#include "client/ServerLink.h"

// The handshake is built from the same key and nonce that the session keys are later derived from.
ServerLink::ServerLink(const std::string& key, const std::string& nonce,
                       netproto::HmacFunction hmac)
    : key_(key), nonce_(nonce), hmac_(hmac), handshake_(key, nonce, hmac) {}

std::string ServerLink::Request(const std::string& text) {
    // An empty string comes back both before the handshake and after any failure, so unsealed text
    // is never framed.
    if (!authenticated_ || failed_) return std::string();
    return netproto::FrameLine(lines_.Seal(text));
}

bool ServerLink::Fail(const std::string& why) {
    failed_ = true;
    // Only the first reason is kept. A later Fail cannot overwrite what Error() reports.
    if (error_.empty()) error_ = why;
    return false;
}

bool ServerLink::OnData(const char* data, size_t size, std::string& send,
                        std::vector<netproto::Event>& events) {
    if (failed_) return false;
    // The complete lines before a framing error still count.
    const bool framed = framer_.Feed(data, size);
    std::string line;
    while (framer_.Next(line)) {
        if (!authenticated_) {
            std::string reply;
            netproto::HandshakeStep step = handshake_.OnLine(line, reply);
            // The handshake's reply is appended even on a step that fails, before the failure is
            // checked.
            if (!reply.empty()) send += netproto::FrameLine(reply);
            if (step == netproto::HandshakeStep::Failed) {
                // Only a failing line that starts with "ERR" or "OK " marks AuthFailed. Any other
                // malformed handshake line ends the link with AuthFailed false.
                authFailed_ = line.compare(0, 3, "ERR") == 0 || line.compare(0, 3, "OK ") == 0;
                return Fail("handshake failed: " + handshake_.Error());
            }
            if (step == netproto::HandshakeStep::Done) {
                // The session mixes the key with both nonces, the server's from the handshake and
                // ours. Lines received before Done are never passed to lines_.
                lines_ = netproto::SessionLines(netproto::SessionLines::Side::Client, key_,
                                                handshake_.PeerNonce(), nonce_, hmac_);
                if (!lines_.Ready()) return Fail("no session keys");
                authenticated_ = true;
            }
            continue;
        }
        std::string text;
        // Every line after the handshake must open under the session. The first line that does not
        // ends the link, and the lines after it in this chunk are not read.
        if (!lines_.Open(line, text)) return Fail("line refused: " + lines_.Why());
        netproto::Event event;
        netproto::NamedValues state;
        // Each line is tried first as an EVENT, then as a STATE. PONG is accepted and dropped, and
        // any other text is fatal.
        if (netproto::ParseEvent(text, event)) {
            events.push_back(event);
            ++events_;
        } else if (netproto::ParseState(text, state)) {
            state_ = state;
            ++states_;
            // This is set only once per link. For example, a pending SHUTDOWN followed by the
            // first STATE gives 1; a STATE with no event before it gives 0.
            if (eventsBeforeState_ < 0) eventsBeforeState_ = events_;
        } else if (text != "PONG")
            return Fail("unexpected line from the server");
    }
    // Events appended before the framing error still reach the caller, together with the false
    // result.
    if (!framed) return Fail("the server broke the line framing");
    return true;
}

// For failures 0, 1, 2 and 3 the pause is 500, 1000, 2000 and 4000 ms; from 4 on it is 5000 ms,
// and a negative count is treated as 0. The early return keeps the shift at no more than 4.
int ReconnectPauseMs(int failures) {
    if (failures < 0) failures = 0;
    if (failures >= 4) return 5000;
    return 500 << failures;
}
