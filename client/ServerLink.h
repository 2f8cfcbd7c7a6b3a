// ServerLink: the client's side of one connection to the monitoring service
//
// Bytes in, lines out, without sockets: the handshake (the client proves the
// shared key and checks the server's proof; a server that cannot prove it
// is never obeyed), then EVENT and STATE lines. A line that breaks the
// framing or does not parse, an unexpected line, or a failed handshake ends
// the link; the caller closes the connection and reconnects after
// ReconnectPauseMs. Events are handed out only once the server has proved
// the key, and every line after that must carry the session's MAC and the
// next number (netproto's SessionLines): a line injected, altered,
// replayed, reordered or dropped on the way ends the link, and Error()
// says which.
#pragma once

#include "netproto/Handshake.h"
#include "netproto/LineFramer.h"
#include "netproto/Message.h"
#include "netproto/SessionLines.h"

#include <string>
#include <vector>

class ServerLink {
public:
    /// nonce: the client's fresh nonce (netproto::NewNonce()).
    ServerLink(const std::string& key, const std::string& nonce, netproto::HmacFunction hmac);

    /// Feeds received bytes. send receives the lines to send (framed),
    /// events the events of an authenticated server. false: the link is
    /// over, Error() says why.
    bool OnData(const char* data, size_t size, std::string& send,
                std::vector<netproto::Event>& events);

    bool Authenticated() const { return authenticated_; }
    /// The server refused our key or could not prove its own.
    bool AuthFailed() const { return authFailed_; }
    const std::string& Error() const { return error_; }
    /// The last STATE values the server sent.
    const netproto::NamedValues& State() const { return state_; }
    /// How many events came before the connection's first STATE; -1 until
    /// one came (a pending SHUTDOWN comes before it).
    int EventsBeforeFirstState() const { return eventsBeforeState_; }
    /// How many STATE lines came.
    int States() const { return states_; }
    /// A request ("PING", "STATUS", "QUIT") sealed and framed for sending;
    /// empty before the handshake is done.
    std::string Request(const std::string& text);

private:
    bool Fail(const std::string& why);

    std::string key_, nonce_;
    netproto::HmacFunction hmac_;
    netproto::LineFramer framer_;
    netproto::ClientHandshake handshake_;
    netproto::SessionLines lines_;
    bool authenticated_ = false, authFailed_ = false, failed_ = false;
    std::string error_;
    netproto::NamedValues state_;
    int events_ = 0, eventsBeforeState_ = -1, states_ = 0;
};

/// The pause before the next connection attempt after `failures` attempts
/// in a row failed (0 for the first retry): 500 ms doubling up to 5 s.
int ReconnectPauseMs(int failures);
