// Request frames of the UPS byte protocol.
//
// Every exchange starts with one 6-byte request: a tag byte that names the
// family the driver talks to (0xFF before identification), a command code,
// the 16-bit register address high byte first, a value byte and an additive
// checksum. Replies carry no checksum; their first byte is a status byte
// whose high nibble says accepted (0xA) or refused (0xC).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using RequestFrame = std::array<uint8_t, 6>;

// Sum of the bytes, modulo 256.
uint8_t FrameChecksum(const uint8_t* bytes, size_t count);

// The tag byte: replyTag OR the low byte of the family number (-1 gives 0xFF).
uint8_t FrameTag(uint8_t replyTag, int model);

RequestFrame BuildRequest(uint8_t tag, uint8_t code, int address, uint8_t value);

// High nibble of a reply's status byte.
inline uint8_t StatusNibble(uint8_t status) {
    return status & 0xF0;
}
