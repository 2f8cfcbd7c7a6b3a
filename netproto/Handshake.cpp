// Handshake: the mutual challenge-response that opens every connection
#include "netproto/Handshake.h"

#include "netproto/Hmac.h"
#include "netproto/Message.h"

#include <utility>
#include <vector>

namespace netproto {

// The client checks this word in the greeting and fails with "unsupported protocol version" when
// it differs, so changing it stops old and new peers from talking.
const char* const ProtocolTag = "CVX2";

namespace {

// Accepts only strings of exactly NonceBytes * 2 = 32 characters that FromHex decodes; the decoded
// bytes are thrown away.
bool IsNonce(const std::string& s) {
    std::string bytes;
    return s.size() == NonceBytes * 2 && FromHex(s, bytes);
}

// hex of the proof, empty when the HMAC failed.
std::string Proof(const HmacFunction& hmac, const std::string& key, const char* label,
                  const std::string& sn, const std::string& cn) {
    // The MAC covers label, server nonce and client nonce joined by "|". A missing function or a
    // result that is not 32 bytes (the SHA-256 length) yields empty, which every caller treats as
    // failure.
    const std::string mac = hmac ? hmac(key, std::string(label) + "|" + sn + "|" + cn) : "";
    return mac.size() == 32 ? ToHex(mac) : std::string();
}

} // namespace

// An empty result on generator failure is later rejected by IsNonce, so a side without a nonce
// fails rather than proceeding.
std::string NewNonce() {
    unsigned char b[NonceBytes];
    if (!SystemRandomBytes(b, sizeof b)) return std::string();
    return ToHex(std::string(reinterpret_cast<const char*>(b), sizeof b));
}

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
    // Starting from the length difference means unequal lengths never match: for "ab" and "abc", 2
    // ^ 3 = 1 keeps diff non-zero. The loop has no early exit.
    unsigned diff = unsigned(a.size() ^ b.size());
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

ServerHandshake::ServerHandshake(std::string key, std::string nonce, HmacFunction hmac)
    : Key(std::move(key)), Nonce(std::move(nonce)), Hmac(std::move(hmac)) {}

std::string ServerHandshake::Hello() const {
    return std::string(ProtocolTag) + " HELLO " + Nonce;
}

HandshakeStep ServerHandshake::OnLine(const std::string& line, std::string& reply) {
    // Preset so that every failure path sends the same "ERR auth" and reveals nothing about which
    // check failed.
    reply = "ERR auth";
    if (State != HandshakeStep::Pending) {
        State = HandshakeStep::Failed;
        return State;
    }
    // Marked Failed before any check, so each early return leaves it Failed and only the full
    // success path below sets Done; the handshake accepts one line.
    State = HandshakeStep::Failed;
    std::vector<std::string> w;
    // The server's own empty key or malformed nonce fails here too. 64 characters is the hex of a
    // 32-byte HMAC.
    if (Key.empty() || !IsNonce(Nonce) || !SplitWords(line, w) || w.size() != 3 || w[0] != "AUTH" ||
        !IsNonce(w[1]) || w[2].size() != 64)
        return State;
    const std::string expected = Proof(Hmac, Key, "client", Nonce, w[1]);
    const std::string mine = Proof(Hmac, Key, "server", Nonce, w[1]);
    if (expected.empty() || mine.empty() || !ConstantTimeEqual(expected, w[2])) return State;
    reply = "OK " + mine;
    // Stored only on success, so PeerNonce stays empty until Done.
    Peer = w[1];
    State = HandshakeStep::Done;
    return State;
}

ClientHandshake::ClientHandshake(std::string key, std::string nonce, HmacFunction hmac)
    : Key(std::move(key)), Nonce(std::move(nonce)), Hmac(std::move(hmac)) {}

HandshakeStep ClientHandshake::Fail(const char* why) {
    Why = why;
    State = HandshakeStep::Failed;
    return State;
}

HandshakeStep ClientHandshake::OnLine(const std::string& line, std::string& reply) {
    reply.clear();
    // A further line after Done also turns the state to Failed.
    if (State != HandshakeStep::Pending) return Fail("line after the handshake ended");
    std::vector<std::string> w;
    if (!SplitWords(line, w)) return Fail("malformed line from the service");
    // Sent tells the greeting (first line) from the OK or ERR answer (second line).
    if (!Sent) {
        // Shape is checked before the tag so that a foreign peer is told apart from a version
        // mismatch.
        if (w.size() != 3 || w[1] != "HELLO") return Fail("not a monitoring service");
        if (w[0] != ProtocolTag) return Fail("unsupported protocol version");
        if (!IsNonce(w[2])) return Fail("malformed greeting");
        // Kept before the key checks, so PeerNonce holds it even when a later check fails.
        ServerNonce = w[2];
        if (Key.empty()) return Fail("no shared key");
        if (!IsNonce(Nonce)) return Fail("no random nonce");
        const std::string mine = Proof(Hmac, Key, "client", w[2], Nonce);
        // Computed now and kept for the answer line; it is non-empty whenever Sent is set.
        Expected = Proof(Hmac, Key, "server", w[2], Nonce);
        if (mine.empty() || Expected.empty()) return Fail("HMAC failed");
        reply = "AUTH " + Nonce + " " + mine;
        Sent = true;
        return State;
    }
    // Only a two-word ERR line counts as a refusal; anything else that is not "OK <proof>" is
    // malformed.
    if (w.size() == 2 && w[0] == "ERR") return Fail("the service refused the key");
    if (w.size() != 2 || w[0] != "OK") return Fail("malformed answer from the service");
    if (!ConstantTimeEqual(Expected, w[1])) return Fail("the service's proof is wrong");
    State = HandshakeStep::Done;
    return State;
}

} // namespace netproto
