// SessionLines: the lines after the handshake, sealed
#include "netproto/SessionLines.h"

#include "netproto/Message.h"

#include <utility>

namespace netproto {

namespace {

std::string Derive(const HmacFunction& hmac, const std::string& key, const char* label,
                   const std::string& sn, const std::string& cn) {
    if (!hmac || key.empty()) return std::string();
    const std::string k = hmac(key, std::string(label) + "|" + sn + "|" + cn);
    return k.size() == 32 ? k : std::string();
}

} // namespace

SessionLines::SessionLines(Side side, const std::string& key, const std::string& serverNonce,
                           const std::string& clientNonce, HmacFunction hmac)
    : Hmac(std::move(hmac)) {
    const std::string toClient = Derive(Hmac, key, "server-lines", serverNonce, clientNonce);
    const std::string toServer = Derive(Hmac, key, "client-lines", serverNonce, clientNonce);
    SendKey = side == Side::Server ? toClient : toServer;
    ReceiveKey = side == Side::Server ? toServer : toClient;
}

std::string SessionLines::Mac(const std::string& key, const std::string& data) const {
    const std::string m = Hmac ? Hmac(key, data) : std::string();
    return m.size() == 32 ? ToHex(m) : std::string();
}

std::string SessionLines::Seal(const std::string& text) {
    if (!Ready() || text.empty() || SentSeq == UINT32_MAX) return std::string();
    const std::string head = std::to_string(SentSeq + 1) + " " + text;
    const std::string mac = Mac(SendKey, head);
    if (mac.empty()) return std::string();
    ++SentSeq;
    return head + " " + mac;
}

bool SessionLines::Fail(const std::string& why) {
    if (Problem.empty()) Problem = why;
    return false;
}

bool SessionLines::Open(const std::string& line, std::string& text) {
    if (!Problem.empty()) return false;
    if (!Ready()) return Fail("no session keys");
    const size_t first = line.find(' '), last = line.rfind(' ');
    if (first == std::string::npos || first == last || first == 0 || first > 10 ||
        last + 1 + LineMacDigits != line.size() || last == first + 1)
        return Fail("line without a MAC");
    const std::string seq = line.substr(0, first), head = line.substr(0, last);
    if (seq.find_first_not_of("0123456789") != std::string::npos || seq[0] == '0')
        return Fail("line without a MAC");
    const std::string mac = Mac(ReceiveKey, head);
    if (mac.empty()) return Fail("HMAC failed");
    if (!ConstantTimeEqual(mac, line.substr(last + 1)))
        return Fail("line with a wrong MAC (forged or altered)");
    const unsigned long long n = std::stoull(seq);
    if (n != uint64_t(ReceivedSeq) + 1)
        return Fail("line " + seq + " out of turn, " + std::to_string(ReceivedSeq + 1ull) +
                    " expected (replayed, reordered or a line dropped)");
    ReceivedSeq = uint32_t(n);
    text = line.substr(first + 1, last - first - 1);
    return true;
}

} // namespace netproto
