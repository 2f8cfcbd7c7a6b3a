// The exports of serialport.dll: each forwards to the one library object,
// whose lines come from the Windows communications API.
#include "ports/PortAccess.h"
#include "ports/serial/SerialPortLibrary.h"
#include "ports/serial/SystemSerialLine.h"

using cvx::ports::ModemLine;
using cvx::ports::SerialPortLibrary;

namespace {
// The one library object, built on the first export call as a function-local static, whose
// initialisation C++ makes thread-safe. Every handle the DLL hands out lives in its table.
SerialPortLibrary& Library() {
    static SerialPortLibrary library(cvx::ports::OpenSystemSerialLine);
    return library;
}
} // namespace

extern "C" {

// Returns 1 with the new handle in *handle; on failure returns 0 and leaves *handle at -1 whenever
// handle is not null.
int PORTACCESS_CALL OpenPort(int* handle, int port) {
    return Library().OpenPort(handle, port);
}
int PORTACCESS_CALL OpenPortByName(int* handle, const char* name) {
    return Library().OpenPortByName(handle, name);
}
int PORTACCESS_CALL ConfigPort(int handle, int baudRate, int dataBits, int lineOption,
                               signed char parity, int timeoutMs) {
    return Library().ConfigPort(handle, baudRate, dataBits, lineOption, parity, timeoutMs);
}
// Either writes all count bytes or reports 0. A count of 0 on an open port succeeds without
// touching the line.
int PORTACCESS_CALL WritePort(int handle, const void* bytes, int count) {
    return Library().WritePort(handle, bytes, count);
}
int PORTACCESS_CALL ReadPort(int handle, void* buffer, int count, int timeoutMs) {
    return Library().ReadPort(handle, buffer, count, timeoutMs);
}
// Sets *handle to -1 on success.
int PORTACCESS_CALL ClosePort(int* handle) {
    return Library().ClosePort(handle);
}
int PORTACCESS_CALL FlushPort(int handle) {
    return Library().FlushPort(handle);
}
int PORTACCESS_CALL PurgePort(int handle) {
    return Library().PurgePort(handle);
}
// The four modem-line exports return 1 only when the line is active. 0 covers an inactive line, a
// bad handle and an unreadable state.
int PORTACCESS_CALL GetPortCTS(int handle) {
    return Library().GetModemLine(handle, ModemLine::CTS);
}
int PORTACCESS_CALL GetPortDSR(int handle) {
    return Library().GetModemLine(handle, ModemLine::DSR);
}
int PORTACCESS_CALL GetPortRI(int handle) {
    return Library().GetModemLine(handle, ModemLine::RI);
}
int PORTACCESS_CALL GetPortRLSD(int handle) {
    return Library().GetModemLine(handle, ModemLine::RLSD);
}
int PORTACCESS_CALL SetPortDTR(int handle, int state) {
    return Library().SetPortDTR(handle, state);
}
int PORTACCESS_CALL SetPortRTS(int handle, int state) {
    return Library().SetPortRTS(handle, state);
}

} // extern "C"
