/*
 * Request arithmetic: the checksum covers bytes 0 to 4 only and wraps at 256.
 */
#include "upslib/protocol/Frame.h"

uint8_t FrameChecksum(const uint8_t* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

// Example: replyTag 0xA0 with family 3 gives 0xA3, and family -1 gives 0xFF.
uint8_t FrameTag(uint8_t replyTag, int model) {
    return static_cast<uint8_t>(replyTag | (static_cast<unsigned>(model) & 0xFF));
}

// Address 0x0185 is sent as 0x01 then 0x85, and bits above 16 are dropped.
RequestFrame BuildRequest(uint8_t tag, uint8_t code, int address, uint8_t value) {
    RequestFrame f{};
    f[0] = tag;
    f[1] = code;
    f[2] = static_cast<uint8_t>((static_cast<unsigned>(address) >> 8) & 0xFF);
    f[3] = static_cast<uint8_t>(static_cast<unsigned>(address) & 0xFF);
    f[4] = value;
    f[5] = FrameChecksum(f.data(), 5);
    return f;
}
