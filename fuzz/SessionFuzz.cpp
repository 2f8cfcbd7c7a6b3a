// Fuzz target: the lines of protocol version 2 after the handshake, and
// the service's client sessions.
//
// The input is what a peer sends after the handshake, cut into lines. Each
// line goes (a) to a session's receiving side, which must refuse it: no
// input can carry the MAC of a key it does not know, so nothing from the
// input is ever taken; (b) as text to a sender whose sealed line must open
// to the same text on the other side, and fail once any byte of it is
// changed; (c) as raw bytes to a ClientHub session that authenticated
// properly, which must never answer more than its queue holds and must
// drop the connection on the first such line. Properties as said.
#include "fuzz/FuzzSupport.h"
#include "netproto/Handshake.h"
#include "netproto/LineFramer.h"
#include "netproto/SessionLines.h"
#include "netproto/Sha256.h"
#include "service/ClientHub.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace netproto;

namespace {

const std::string Key = "fuzzing key, long enough";
const std::string SN(32, 'a'), CN(32, 'b');

SessionLines Side(SessionLines::Side side) {
    return SessionLines(side, Key, SN, CN, SoftHmacSha256);
}

// A hub with one properly authenticated session; its id.
int Authenticated(upssrv::ClientHub& hub, SessionLines& client) {
    const int id = hub.Open("192.0.2.1:1000", 0);
    ClientHandshake c(Key, CN, SoftHmacSha256);
    LineFramer f;
    const std::string* out = hub.Output(id);
    f.Feed(out->data(), out->size());
    hub.Sent(id, out->size());
    std::string hello, auth, none;
    f.Next(hello);
    c.OnLine(hello, auth);
    auth += "\n";
    hub.Input(id, auth.data(), auth.size(), 0);
    out = hub.Output(id);
    const size_t end = out->find('\n');
    FUZZ_CHECK(end != std::string::npos);
    FUZZ_CHECK(c.OnLine(out->substr(0, end), none) == HandshakeStep::Done);
    hub.Sent(id, out->size());
    client = SessionLines(SessionLines::Side::Client, Key, c.PeerNonce(), CN, SoftHmacSha256);
    return id;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    SessionLines receiver = Side(SessionLines::Side::Client);
    SessionLines sender = Side(SessionLines::Side::Server);
    SessionLines opener = Side(SessionLines::Side::Client);
    upssrv::ClientHub hub(
        SoftHmacSha256, [] { return std::string(SN); }, 4096);
    hub.SetKey(Key);
    SessionLines client;
    const int id = Authenticated(hub, client);

    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(at, end - at);
        at = end + 1;

        std::string text;
        FUZZ_CHECK(!receiver.Open(line, text));

        if (line.empty() || line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            continue;
        const std::string sealed = sender.Seal(line);
        if (sealed.empty() || FrameLine(sealed).empty()) continue;
        std::string altered = sealed;
        altered[line.size() % altered.size()] ^= 0x20;
        SessionLines copy = opener;
        FUZZ_CHECK(!copy.Open(altered, text));
        FUZZ_CHECK(opener.Open(sealed, text) && text == line);
    }

    const bool wasLive = !hub.Dead(id);
    hub.Input(id, input.data(), input.size(), 0);
    FUZZ_CHECK(hub.Output(id) == nullptr || hub.Output(id)->size() <= 4096);
    // Raw input is never a sealed line: the first complete line ends it.
    if (wasLive && input.find('\n') != std::string::npos) FUZZ_CHECK(hub.Dead(id));
    hub.Timers(60000);
    hub.TakeRefusals(60000);
    hub.TakeDrops();
    (void)client;
    return 0;
}
