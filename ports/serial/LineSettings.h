// LineSettings: serial line parameters
//
// The settings of one serial line as ConfigPort receives them, checked and
// turned into values a line implementation can apply, and the bounds on how
// long a write may take at a given rate.
#pragma once

namespace cvx {
namespace ports {

enum class StopBits { One, OneAndHalf, Two };
enum class Parity { None, Even, Odd, Mark, Space };

struct LineSettings {
    int baudRate = 2400;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;
    Parity parity = Parity::None;
};

/// Checks ConfigPort's arguments (rate 110 to 921600, data bits 5 to 8, line
/// option 0 to 2, parity letter N, E, O, M or S in either case) and fills
/// `out`. Returns false and leaves `out` alone when one of them is invalid.
bool MakeLineSettings(int baudRate, int dataBits, int lineOption, signed char parity,
                      LineSettings& out);

/// Milliseconds a write of `count` bytes may take at the settings' rate: ten
/// bits per byte, rounded up, plus a fixed margin of WriteMarginMs.
constexpr int WriteMarginMs = 500;
int WritePerByteMs(const LineSettings& settings);
int WriteTimeoutMs(const LineSettings& settings, int count);

} // namespace ports
} // namespace cvx
