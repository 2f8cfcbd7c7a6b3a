// simport: the exports of the simulated-UPS port-access library over one
// process-wide SimPortHub, with the system's clock, sleep and the directory
// of the library (SimPortSystem_win.cpp, SimPortSystem_posix.cpp): simport.dll
// on Windows, simport.so on the host.
#include "ports/sim/SimPort.h"
#include "ports/sim/SimPortHub.h"
#include "ports/sim/SimPortSystem.h"

#include <algorithm>
#include <cstring>

namespace {

// Holds one hub per process, built on the first call to any export and shared by all of them, so a
// handle from OpenPort is valid in every other export. The language makes the first construction
// of a function-local static run once, even if threads race into it.
SimPortHub& Hub() {
    static SimPortHub hub(SystemSimPortEnv());
    return hub;
}

} // namespace

extern "C" {

// Each export forwards its arguments unchanged to the hub, which takes its own lock, and returns
// the hub's result as it is.
int PORTACCESS_CALL OpenPort(int* handle, int port) {
    return Hub().OpenPort(handle, port);
}
int PORTACCESS_CALL OpenPortByName(int* handle, const char* name) {
    return Hub().OpenPortByName(handle, name);
}
int PORTACCESS_CALL ConfigPort(int handle, int baudRate, int dataBits, int lineOption,
                               signed char parity, int timeoutMs) {
    return Hub().ConfigPort(handle, baudRate, dataBits, lineOption, parity, timeoutMs);
}
int PORTACCESS_CALL WritePort(int handle, const void* bytes, int count) {
    return Hub().WritePort(handle, bytes, count);
}
int PORTACCESS_CALL ReadPort(int handle, void* buffer, int count, int timeoutMs) {
    return Hub().ReadPort(handle, buffer, count, timeoutMs);
}
int PORTACCESS_CALL ClosePort(int* handle) {
    return Hub().ClosePort(handle);
}
int PORTACCESS_CALL FlushPort(int handle) {
    return Hub().FlushPort(handle);
}
int PORTACCESS_CALL PurgePort(int handle) {
    return Hub().PurgePort(handle);
}
int PORTACCESS_CALL GetPortCTS(int handle) {
    return Hub().GetPortCTS(handle);
}
int PORTACCESS_CALL GetPortDSR(int handle) {
    return Hub().GetPortDSR(handle);
}
int PORTACCESS_CALL GetPortRI(int handle) {
    return Hub().GetPortRI(handle);
}
int PORTACCESS_CALL GetPortRLSD(int handle) {
    return Hub().GetPortRLSD(handle);
}
int PORTACCESS_CALL SetPortDTR(int handle, int state) {
    return Hub().SetPortDTR(handle, state);
}
int PORTACCESS_CALL SetPortRTS(int handle, int state) {
    return Hub().SetPortRTS(handle, state);
}

// Passes the port number and action text straight to the hub's Control.
int PORTACCESS_CALL SimPortControl(int port, const char* action) {
    return Hub().Control(port, action);
}

// Copies at most size - 1 bytes and always ends them with a NUL, but returns the full length so
// the caller can see the text was cut. For example, a 20-byte message and size 8 give 7 bytes plus
// NUL, and a return of 20. A null buffer or a size of 0 or less copies nothing, so the call serves
// as a length query.
int PORTACCESS_CALL SimPortMessage(int port, char* buffer, int size) {
    std::string m = Hub().Message(port);
    if (buffer && size > 0) {
        size_t n = std::min(m.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, m.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(m.size());
}

} // extern "C"
