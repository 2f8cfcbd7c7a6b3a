// SerialLine: one open serial line
//
// The operations the serial port-access library needs from an open line.
// The Windows communications API provides the real one (SerialLine_win.cpp);
// tests provide their own. Destroying the object closes the line.
#pragma once

#include "ports/serial/LineSettings.h"

#include <functional>
#include <memory>
#include <string>

namespace cvx {
namespace ports {

enum class ModemLine { CTS, DSR, RI, RLSD };

class SerialLine {
public:
    virtual ~SerialLine() = default;
    /// Applies rate, framing and parity; no flow control.
    virtual bool Configure(const LineSettings& settings) = 0;
    /// Writes all `count` bytes (count > 0), waiting at most `timeoutMs`.
    virtual bool Write(const void* bytes, int count, int timeoutMs) = 0;
    /// Reads up to `count` bytes (count > 0), returning once they are there or
    /// `timeoutMs` has passed; 0 takes only what has arrived. The number read,
    /// -1 on a system error.
    virtual int Read(void* buffer, int count, int timeoutMs) = 0;
    virtual bool Flush() = 0;
    virtual bool Purge() = 0;
    /// 1 active, 0 inactive, -1 when the state cannot be read.
    virtual int GetModemLine(ModemLine line) = 0;
    virtual bool SetDTR(bool on) = 0;
    virtual bool SetRTS(bool on) = 0;
};

/// Opens a line by device path ("\\.\COM3"); null when it cannot be opened.
using SerialLineOpener = std::function<std::unique_ptr<SerialLine>(const std::string& device)>;

} // namespace ports
} // namespace cvx
