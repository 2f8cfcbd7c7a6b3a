/*
 * Runs request-reply exchanges with the UPS over UpsLink. SendRequest sends one framed request;
 * ReadReply waits replyDelay ms, then expects a tag byte plus n data bytes. Identify finds the
 * family, ReadRanges stores range data in the description's variables, and ApplyInitEntry and
 * WriteVariable write single registers. The link is purged before each write and after each read.
 */
#include "upslib/protocol/UpsExchange.h"

#include "upslib/protocol/Frame.h"
#include "upslib/protocol/ModelDescription.h"
#include "upslib/protocol/Numeric.h"
#include "upslib/protocol/ReplyDistribution.h"
#include "upslib/protocol/UpsLink.h"

#include <cstring>

bool UpsExchange::SendRequest(int model, uint8_t code, uint8_t value, int address) {
    if (link_.Cancelled()) return false;
    RequestFrame f = BuildRequest(FrameTag(settings_.replyTag, model), code, address, value);
    // Purging first drops leftovers of an earlier exchange, so the coming read sees only this
    // reply.
    if (!link_.Purge()) return false;
    if (!link_.Write(f.data(), static_cast<int>(f.size()))) return false;
    return link_.Flush();
}

bool UpsExchange::ReadReply(uint8_t* buffer, int n) {
    link_.Pause(settings_.replyDelay);
    int got = link_.Read(buffer, n + 1);
    if (!link_.Purge()) return false;
    // A short read fails even if bytes arrived; only the tag's status nibble is checked here.
    if (got <= 0 || got < n + 1) return false;
    return StatusNibble(buffer[0]) == StatusNibble(settings_.replyTag);
}

int UpsExchange::Identify(int model) {
    const int retries = settings_.retries;
    bool found = false;
    uint8_t b = 0;
    for (int i = 0; i < retries; ++i) {
        if (!SendRequest(model, settings_.identifyCode, 1, settings_.identifyAddress)) continue;
        b = 0;
        ReadReply(&b, 0); // a refusal still names the family: only the byte counts
        // Only the second try's byte is examined, or the sole try's when retries is 1; every other
        // reply is discarded.
        if (i == 1 || retries == 1) {
            uint8_t nibble = StatusNibble(b);
            if (nibble == StatusNibble(settings_.replyTag) ||
                nibble == StatusNibble(settings_.refusalTag)) {
                found = true;
                break;
            }
        }
    }
    if (!found) return -1;
    // The low nibble is the family; 6 and 10 are not accepted.
    int family = b & 0x0F;
    if (family == 6 || family == 10) return -1;
    return family;
}

bool UpsExchange::ReadRange(ModelDescription& description, int model, int address, int length,
                            int type) {
    // A request carries the length in one byte; only that many data bytes are
    // asked for and handed on, whatever the range claims.
    const int n = static_cast<int>(static_cast<unsigned>(length) & 0xFF);
    uint8_t code = type == 0 ? settings_.readCode : settings_.readCode2;
    if (!SendRequest(model, code, static_cast<uint8_t>(n), address)) return false;
    uint8_t buffer[256 + 1];
    std::memset(buffer, 0, sizeof buffer);
    if (!ReadReply(buffer, n)) return false;
    // ReadReply matched only the status nibble; the whole tag must carry this model too.
    if (buffer[0] != FrameTag(settings_.replyTag, model)) return false;
    DistributeReply(description, address, buffer + 1, n);
    return true;
}

bool UpsExchange::ReadRanges(ModelDescription& description, int model,
                             const std::vector<RangeEntry>& ranges) {
    for (const RangeEntry& r : ranges) {
        bool ok = false;
        for (int t = 0; t < settings_.retries && !ok; ++t)
            ok = ReadRange(description, model, r.address, r.length, r.type);
        // A range that fails all its tries ends the pass; later ranges are not read.
        if (!ok) return false;
    }
    return true;
}

void UpsExchange::ApplyInitEntry(const ModelDescription& description, int model,
                                 const InitEntry& entry) {
    const ConstEntry* c = description.FindConst(entry.constant);
    const VarEntry* v = description.FindVar(entry.variable);
    if (!c || !v) return;
    double x = c->value;
    // When GERAIS2's first byte has bit 5 set, the constant is doubled before its low byte is
    // sent: 150 becomes 300, sent as 44.
    if (entry.variable == "ENVOLTREDE") {
        const VarEntry* g2 = description.FindVar("GERAIS2");
        if (g2 && !g2->value.empty() && (static_cast<uint8_t>(g2->value[0]) & 0x20))
            x = 2.0 * c->value;
    }
    uint8_t code = entry.mode == 1   ? settings_.clearBitsCode
                   : entry.mode == 2 ? settings_.setBitsCode
                                     : settings_.writeCode;
    SendRequest(model, code, LowByteOf(x), v->address);
    uint8_t ack[1] = {0};
    ReadReply(ack, 0);
}

int UpsExchange::WriteVariable(const ModelDescription& description, int model, const char* variable,
                               uint8_t code, uint8_t value) {
    const VarEntry* v = description.FindVar(variable);
    if (!v) return -1;
    int ok = SendRequest(model, code, value, v->address) ? 1 : 0;
    uint8_t ack[1] = {0};
    // Returns -1 for an unknown variable, 1 only when the request went out and the one-byte
    // acknowledgement passed ReadReply, else 0.
    if (!ReadReply(ack, 0)) ok = 0;
    return ok;
}
