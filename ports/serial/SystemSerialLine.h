//===- ports/serial/SystemSerialLine.h - Lines of the system ----*- C++ -*-===//
//
// Opens a serial line through the Windows communications API
// (SerialLine_win.cpp): a device such as "\\.\COM3", opened exclusively, with
// no flow control.
//
//===----------------------------------------------------------------------===//
#ifndef CVX_PORTS_SERIAL_SYSTEMSERIALLINE_H
#define CVX_PORTS_SERIAL_SYSTEMSERIALLINE_H

#include "ports/serial/SerialLine.h"

namespace cvx {
namespace ports {

/// The open line, or null when the device cannot be opened.
std::unique_ptr<SerialLine> OpenSystemSerialLine(const std::string &device);

} // namespace ports
} // namespace cvx

#endif
