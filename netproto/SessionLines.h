// SessionLines: the lines after the handshake, sealed
//
// Once both sides proved the shared key, every line either side sends is
//
//   <seq> <text> <hex(HMAC(k, "<seq> <text>"))>
//
// where k is the sending direction's session key, derived from the shared
// key and both nonces (HMAC(key, "server-lines|" or "client-lines|" + sn +
// "|" + cn)), and seq counts that direction's lines from 1. The receiver
// takes a line only with the right MAC and the next number, so a line
// injected, altered, replayed, reordered or dropped (the next one then
// arrives out of turn) ends the connection; the caller closes it and logs
// why (Why()). Separate keys per direction keep a line from being
// reflected back to its sender; fresh nonces keep one session's lines out
// of another.
#pragma once

#include "netproto/Handshake.h"

#include <cstdint>
#include <string>

namespace netproto {

/// Hex digits of a line's MAC.
constexpr size_t LineMacDigits = 64;
/// Room a sealed line needs beyond its text.
constexpr size_t SealOverhead = 10 + 1 + 1 + LineMacDigits;

class SessionLines {
public:
    enum class Side { Server, Client };

    SessionLines() = default;
    /// side: which end this is; serverNonce/clientNonce: the handshake's.
    SessionLines(Side side, const std::string& key, const std::string& serverNonce,
                 const std::string& clientNonce, HmacFunction hmac);

    /// false until set up with a working HMAC.
    bool Ready() const { return !SendKey.empty() && !ReceiveKey.empty(); }
    /// The line to send for text (without line end); empty when text is
    /// empty or the HMAC failed.
    std::string Seal(const std::string& text);
    /// The text of a received line; false when the line is not the next
    /// sealed line of the peer (Why() says how), and from then on.
    bool Open(const std::string& line, std::string& text);
    const std::string& Why() const { return Problem; }

private:
    std::string Mac(const std::string& key, const std::string& data) const;
    bool Fail(const std::string& why);

    HmacFunction Hmac;
    std::string SendKey, ReceiveKey, Problem;
    uint32_t SentSeq = 0, ReceivedSeq = 0;
};

} // namespace netproto
