// Handshake: the mutual challenge-response that opens every connection
//
// Both sides prove that they hold the shared key without sending it: the
// server greets with a random nonce, the client answers with its own nonce
// and an HMAC-SHA256 over both, the server checks it and answers with its
// own proof over both nonces, which the client checks in turn. The "client|"
// and "server|" labels keep one side's proof from being replayed as the
// other's; fresh nonces on both sides keep an old exchange from being
// replayed at all. Every line after OK is sealed under keys derived from
// the shared key and both nonces (SessionLines.h).
//
//   server: CVX2 HELLO <sn>
//   client: AUTH <cn> <hex(HMAC(key, "client|" + sn + "|" + cn))>
//   server: OK <hex(HMAC(key, "server|" + sn + "|" + cn))>   or  ERR auth
//
// Nonces are 16 random bytes written as 32 lower-case hex digits; proofs are
// compared in constant time. An empty key fails on either side. Each side is
// a small state machine fed with the other side's lines; the HMAC function
// is injected (Windows CNG in the programs, Hmac.h). Sockets and the
// deadline (HandshakeSeconds, after which either side closes) belong to the
// caller.
#pragma once

#include <functional>
#include <string>

namespace netproto {

using HmacFunction = std::function<std::string(const std::string& key, const std::string& data)>;

constexpr int HandshakeSeconds = 5;
constexpr unsigned NonceBytes = 16;
/// The first word of the greeting: the protocol's version.
extern const char* const ProtocolTag;

enum class HandshakeStep { Pending, Done, Failed };

/// A fresh nonce as hex digits from the system's generator; empty on failure.
std::string NewNonce();

/// true when both strings are equal; the time taken does not depend on
/// where they differ.
bool ConstantTimeEqual(const std::string& a, const std::string& b);

class ServerHandshake {
public:
    /// nonce: 32 hex digits (NewNonce()).
    ServerHandshake(std::string key, std::string nonce, HmacFunction hmac);
    /// The greeting to send first.
    std::string Hello() const;
    /// Feeds the client's line; reply receives the line to send back ("OK
    /// ..." or "ERR auth"). Failed: send the reply, then close.
    HandshakeStep OnLine(const std::string& line, std::string& reply);
    HandshakeStep Step() const { return State; }
    const std::string& OwnNonce() const { return Nonce; }
    /// Once Done: the client's nonce.
    const std::string& PeerNonce() const { return Peer; }

private:
    std::string Key, Nonce, Peer;
    HmacFunction Hmac;
    HandshakeStep State = HandshakeStep::Pending;
};

class ClientHandshake {
public:
    ClientHandshake(std::string key, std::string nonce, HmacFunction hmac);
    /// Feeds the server's line; reply receives the line to send (the AUTH
    /// line), empty when there is none. Failed: close; Error() says why.
    HandshakeStep OnLine(const std::string& line, std::string& reply);
    HandshakeStep Step() const { return State; }
    const std::string& Error() const { return Why; }
    /// Once the greeting was answered: the server's nonce.
    const std::string& PeerNonce() const { return ServerNonce; }

private:
    HandshakeStep Fail(const char* why);

    std::string Key, Nonce, ServerNonce, Expected;
    HmacFunction Hmac;
    HandshakeStep State = HandshakeStep::Pending;
    bool Sent = false;
    std::string Why;
};

} // namespace netproto
