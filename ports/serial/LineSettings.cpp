#include "ports/serial/LineSettings.h"

#include <climits>

namespace cvx {
namespace ports {

bool MakeLineSettings(int baudRate, int dataBits, int lineOption, signed char parity,
                      LineSettings& out) {
    if (baudRate < 110 || baudRate > 921600) return false;
    if (dataBits < 5 || dataBits > 8) return false;
    LineSettings s;
    s.baudRate = baudRate;
    s.dataBits = dataBits;
    switch (lineOption) {
    case 0:
        s.stopBits = StopBits::One;
        break;
    case 1:
        s.stopBits = StopBits::OneAndHalf;
        break;
    case 2:
        s.stopBits = StopBits::Two;
        break;
    default:
        return false;
    }
    switch (parity) {
    case 'N':
    case 'n':
        s.parity = Parity::None;
        break;
    case 'E':
    case 'e':
        s.parity = Parity::Even;
        break;
    case 'O':
    case 'o':
        s.parity = Parity::Odd;
        break;
    case 'M':
    case 'm':
        s.parity = Parity::Mark;
        break;
    case 'S':
    case 's':
        s.parity = Parity::Space;
        break;
    default:
        return false;
    }
    out = s;
    return true;
}

int WritePerByteMs(const LineSettings& settings) {
    return (10 * 1000 + settings.baudRate - 1) / settings.baudRate;
}

int WriteTimeoutMs(const LineSettings& settings, int count) {
    long long ms =
        static_cast<long long>(WritePerByteMs(settings)) * (count < 0 ? 0 : count) + WriteMarginMs;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

} // namespace ports
} // namespace cvx
