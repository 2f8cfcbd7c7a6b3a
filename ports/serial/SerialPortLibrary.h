// SerialPortLibrary: the 14 port functions
//
// What the serial port-access library does behind its exports, free of any
// platform call: argument checks, the handle table and the per-port read
// time-out. The lines themselves come from an opener (the Windows
// communications API in the DLL, a fake in tests). Every operation fails with
// 0 on a bad handle, a closed port, a bad argument or a failing line.
#pragma once

#include "ports/serial/PortTable.h"
#include "ports/serial/SerialLine.h"

#include <string>

namespace cvx {
namespace ports {

class SerialPortLibrary {
public:
    explicit SerialPortLibrary(SerialLineOpener opener, int slots = PortTable::DefaultSlots);

    /// "\\.\COMn" for n in 1..255; empty for any other number.
    static std::string DeviceForPort(int port);
    /// A name without a backslash gets the "\\.\" prefix; empty stays empty.
    static std::string DeviceForName(const char* name);

    int OpenPort(int* handle, int port);
    int OpenPortByName(int* handle, const char* name);
    int ConfigPort(int handle, int baudRate, int dataBits, int lineOption, signed char parity,
                   int timeoutMs);
    int WritePort(int handle, const void* bytes, int count);
    int ReadPort(int handle, void* buffer, int count, int timeoutMs);
    int ClosePort(int* handle);
    int FlushPort(int handle);
    int PurgePort(int handle);
    int GetModemLine(int handle, ModemLine line);
    int SetPortDTR(int handle, int state);
    int SetPortRTS(int handle, int state);

private:
    int OpenDevice(int* handle, const std::string& device);

    SerialLineOpener opener_;
    PortTable table_;
};

} // namespace ports
} // namespace cvx
