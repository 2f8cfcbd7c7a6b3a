// SystemSerialLine: lines of the system
//
// Opens a serial line through the Windows communications API
// (SerialLine_win.cpp): a device such as "\\.\COM3", opened exclusively, with
// no flow control.
#pragma once

#include "ports/serial/SerialLine.h"

namespace cvx {
namespace ports {

/// The open line, or null when the device cannot be opened.
std::unique_ptr<SerialLine> OpenSystemSerialLine(const std::string& device);

} // namespace ports
} // namespace cvx
