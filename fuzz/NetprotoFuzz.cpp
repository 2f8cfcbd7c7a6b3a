// Fuzz target: the client protocol as it arrives from the network.
//
// The input is a byte stream from a peer, cut into pieces of varying size
// (the first byte seeds the cut): the line framer, the message parsers and
// both sides of the handshake take it as a connection would. Properties:
// framed lines are within the limit and hold no LF or NUL; a parsed EVENT
// or STATE line formats back into a line that parses to the same values;
// percent-decoding undoes encoding; and no handshake ever completes, since
// the input cannot hold a proof of the key.
#include "fuzz/FuzzSupport.h"
#include "netproto/Handshake.h"
#include "netproto/Hmac.h"
#include "netproto/LineFramer.h"
#include "netproto/Message.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace netproto;

namespace {

const std::string Key = "fuzzing key";
const std::string ServerNonce(32, 'a');
const std::string ClientNonce(32, 'b');

void CheckMessages(const std::string& line) {
    std::vector<std::string> words;
    if (SplitWords(line, words)) {
        NamedValues values;
        if (ParseNamedValues(words, 1, values)) {
            for (const auto& nv : values) {
                std::string back;
                FUZZ_CHECK(PercentDecode(PercentEncode(nv.second), back) && back == nv.second);
            }
        }
    }
    Event event;
    if (ParseEvent(line, event)) {
        Event again;
        FUZZ_CHECK(ParseEvent(FormatEvent(event), again));
        FUZZ_CHECK(again.Seq == event.Seq && again.Kind == event.Kind &&
                   again.Values == event.Values);
    }
    NamedValues state;
    if (ParseState(line, state)) {
        NamedValues again;
        FUZZ_CHECK(ParseState(FormatState(state), again) && again == state);
    }
    std::string bytes;
    if (FromHex(line, bytes)) FUZZ_CHECK(ToHex(bytes) == line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned cut = data[0] % 17 + 1;
    ++data;
    --size;

    LineFramer framer;
    ServerHandshake server(Key, ServerNonce, SystemHmacSha256);
    ClientHandshake client(Key, ClientNonce, SystemHmacSha256);
    for (size_t at = 0; at < size; at += cut) {
        const size_t n = size - at < cut ? size - at : cut;
        if (!framer.Feed(reinterpret_cast<const char*>(data) + at, n)) break;
        FUZZ_CHECK(framer.Pending() <= MaxLineBytes);
        std::string line;
        while (framer.Next(line)) {
            FUZZ_CHECK(line.size() < MaxLineBytes);
            FUZZ_CHECK(line.find('\n') == std::string::npos);
            FUZZ_CHECK(line.find('\0') == std::string::npos);
            CheckMessages(line);
            std::string reply;
            if (server.Step() == HandshakeStep::Pending) server.OnLine(line, reply);
            if (client.Step() == HandshakeStep::Pending) client.OnLine(line, reply);
            FUZZ_CHECK(server.Step() != HandshakeStep::Done);
            FUZZ_CHECK(client.Step() != HandshakeStep::Done);
        }
    }
    return 0;
}
