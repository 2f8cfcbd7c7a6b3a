// The exported interface of qvlups01.dll, for programs that load it.
//
// Ten stdcall functions, each exported under its plain name and under its
// decorated name (Start and Start@16, ...). A handle is the address of one
// driver; 0 means none. Start creates a driver for one UPS on one serial
// line and starts its polling thread; Stop ends and frees it. Callers
// resolve the functions by name with GetProcAddress; the pointer types below
// match them.
#pragma once

#include "upslib/protocol/NBState.h"

#include <cstdint>

#if defined(_WIN32)
#define QVLUPS_CALL __stdcall
#else
#define QVLUPS_CALL
#endif

typedef void* NBHandle;

extern "C" {
typedef int(QVLUPS_CALL* StartProc)(const char* portLibraryPath, int portNumber,
                                    const char* modelDir, NBHandle* handle);
typedef int(QVLUPS_CALL* StopProc)(NBHandle* handle);
typedef int(QVLUPS_CALL* GetNBStateProc)(NBHandle handle, uint32_t* modelMask, NBState* state,
                                         uint32_t* statusBits, uint16_t* faultBits);
typedef void(QVLUPS_CALL* SetVarProc)(NBHandle handle, int enable, int which);
typedef int(QVLUPS_CALL* ShutdownNoBreakProc)(NBHandle handle, int seconds, int second);
typedef int(QVLUPS_CALL* ProgPowerOffProc)(NBHandle handle, int seconds);
typedef int(QVLUPS_CALL* ProgPowerOnProc)(NBHandle handle, int seconds, int option);
typedef int(QVLUPS_CALL* DischargeBatteryProc)(NBHandle handle);
typedef int(QVLUPS_CALL* ChangeAutonomyProc)(NBHandle handle, int value);
typedef int(QVLUPS_CALL* ProgPowerLookTimerProc)(NBHandle handle, int value);
}
