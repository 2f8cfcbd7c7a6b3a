// SimPort: the simulated-UPS port-access library
//
// simport.dll is a port-access library (the 14 functions of
// ports/PortAccess.h, exported under their plain names and also under their
// decorated ones, "OpenPort@8") whose ports lead to simulated UPSs
// running inside the calling process. Starting the UPS library with this
// library's path runs a UPS without hardware.
//
// One simulated UPS per port number. It is created on the first open of the
// port (or the first SimPortControl naming it) and keeps running, on the
// system clock, until the library is unloaded: closing and reopening the port
// finds the same UPS, as a reconnecting driver would. A port can be open
// through one handle at a time.
//
// Where a port's scenario comes from (simulator/README.md gives the format):
// 1. the file named by the environment variable SIMPORT_SCENARIO, for every
//    port, when the variable is set and not empty;
// 2. otherwise "simportN.cfg" (N the port number, without leading zeros) in
//    the directory of simport.dll, when that file exists;
// 3. otherwise the built-in default: family 1, sub-model 0, on mains, 40 %
//    load, full battery, no events.
// The model description file "upscfgNN.cfg" is read from the scenario's
// [UPS] MODELDIR, else from the directory of simport.dll. An unreadable or
// invalid scenario, or a missing model file, makes the open fail;
// SimPortMessage then says why.
//
// Extra keys of a scenario, section [LINE]:
//   TIMING = 1        model the line's time: a request and its reply take ten
//                     bits per byte at the configured rate (2400 baud: 25 ms
//                     for a request, 4.2 ms per reply byte). Default 0: the
//                     reply is there as soon as the request is written.
//   FAILOPEN = n      the next n OpenPort calls fail (-1: every one)
//   FAILCONFIG = n    likewise ConfigPort
//   FAILWRITE = n     likewise WritePort
//   FAILFLUSH = n     likewise FlushPort
//   FAILPURGE = n     likewise PurgePort
// Reply faults (DROP, TRUNCATE, GARBLE, SILENT) are scenario events or
// actions of the UPS itself.
//
// The UPS hears requests only at 2400 baud, 8 data bits, no parity (the
// settings OpenPort starts with); at other settings it hears noise and stays
// silent. The modem lines read CTS and DSR active, RI and RLSD inactive;
// DTR and RTS can be set and are otherwise ignored.
#pragma once

#include "ports/PortAccess.h"

#ifdef __cplusplus
extern "C" {
#endif

// Acts on the simulated UPS of a port number (1 to 255), creating it from its
// scenario when it does not exist yet. `action` is one of:
// - an action of the simulated UPS (simulator/README.md): "MAINS OFF",
//   "SILENT 10", "GARBLE 2", "REFUSE", "SET FALHAS 4", "CLEAR" ...;
// - "FAIL OPEN|CONFIG|WRITE|FLUSH|PURGE [n]": the next n calls (default 1;
//   -1 every call; 0 none) of that function on this port fail;
// - "TIMING ON|OFF": switch the line-time model;
// - "RESTART": forget this port's UPS (it must not be open); the next open
//   builds it afresh from its scenario.
// "CLEAR" also ends the port's injected failures. Returns non-zero when the
// action was understood and done, 0 otherwise (SimPortMessage says why).
int PORTACCESS_CALL SimPortControl(int port, const char* action);

// Copies the last error message of a port number (why an open or an action
// failed; empty when none) into buffer, NUL-terminated and cut to size
// bytes. Returns the full length of the message.
int PORTACCESS_CALL SimPortMessage(int port, char* buffer, int size);

#ifdef __cplusplus
}
#endif

typedef int(PORTACCESS_CALL* SimPortControlProc)(int port, const char* action);
typedef int(PORTACCESS_CALL* SimPortMessageProc)(int port, char* buffer, int size);

#ifdef __cplusplus
PORTACCESS_SAME_TYPE(SimPortControl);
PORTACCESS_SAME_TYPE(SimPortMessage);
#endif
