/*
 * Clamps doubles to the int32 or float range before converting, so no input is undefined.
 */
#include "upslib/protocol/Numeric.h"

#include <cfloat>
#include <cmath>

int32_t TruncToInt(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

uint8_t LowByteOf(double x) {
    // Keeps the low byte modulo 256: 300.7 truncates to 300, giving 44.
    return static_cast<uint8_t>(static_cast<uint32_t>(TruncToInt(x)) & 0xFF);
}

float SaturatedFloat(double x) {
    if (std::isnan(x)) return 0.0f;
    if (x >= FLT_MAX) return FLT_MAX;
    if (x <= -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(x);
}
