// Request frames of the UPS's byte protocol, as the driver sends them, for
// tests that speak to a UPS (scripted, simulated) or check what was sent.
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

// Six bytes: head (0xA0 | family, 0xFF before the family is known), code,
// register address high and low, value, and the low byte of the sum of the
// five.
inline std::vector<uint8_t> UpsFrame(uint8_t head, uint8_t code, int address, uint8_t value) {
    std::vector<uint8_t> f = {
        head, code, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), value, 0};
    f[5] = static_cast<uint8_t>(f[0] + f[1] + f[2] + f[3] + f[4]);
    return f;
}

} // namespace test_support
