// testport: a port-access library for the driver tests (testport.dll on
// Windows, testport.so on the host). Each port number
// hosts a scripted UPS with a 64 KiB register space that answers the 6-byte
// protocol (identify, both reads, write, clear bits, set bits), logs every
// frame it receives and can be told to fail the open, fall silent or refuse.
// The test loads the same DLL by path, so it shares the library's state with
// the driver, and steers it through the Tp* functions.
#pragma once

#include "ports/PortAccess.h"

#include <cstdint>

enum TestPortMode {
    kTpNormal = 0,
    kTpSilent = 1,      // port opens, nothing ever answers
    kTpOpenFails = 2,   // OpenPort fails
    kTpRefuseWrites = 3 // writes are answered with a refusal
};

extern "C" {
typedef void(PORTACCESS_CALL* TpResetProc)();
typedef void(PORTACCESS_CALL* TpConfigureProc)(int port, int family);
typedef void(PORTACCESS_CALL* TpSetRegisterProc)(int port, int address, int value);
typedef int(PORTACCESS_CALL* TpGetRegisterProc)(int port, int address);
typedef void(PORTACCESS_CALL* TpSetModeProc)(int port, int mode);
typedef int(PORTACCESS_CALL* TpFrameCountProc)(int port);
typedef int(PORTACCESS_CALL* TpFrameProc)(int port, int index, uint8_t* out6);
typedef int(PORTACCESS_CALL* TpIsOpenProc)(int port);
// When the frame arrived, in microseconds of a steady clock.
typedef long long(PORTACCESS_CALL* TpFrameTimeUsProc)(int port, int index);
// From now on every port function goes to the library at path (frames are
// still logged and timed): a probe in front of another port library.
typedef int(PORTACCESS_CALL* TpForwardProc)(const char* path);
}
