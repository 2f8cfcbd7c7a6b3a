// Numeric helpers of the decoder and the commands: conversions from the
// description's real numbers to register bytes that never overflow, whatever
// a model file or the UPS supplies.
#pragma once

#include <cstdint>

// Truncation toward zero to a 32-bit integer; values outside its range (and
// NaN) saturate instead of being undefined.
int32_t TruncToInt(double x);

// Low byte of x truncated toward zero to a 16-bit integer.
uint8_t LowByteOf(double x);

// x rounded to single precision, saturating at the largest finite float of
// its sign instead of becoming infinite; NaN gives 0.
float SaturatedFloat(double x);
