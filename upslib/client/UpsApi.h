// UpsApi: qvlups01.dll loaded by path, its ten exports resolved by name. The
// monitoring service and the console monitor both load the library with it.
#pragma once

#include "upslib/api/qvlups01.h"

#include <string>

struct UpsApi {
    StartProc Start = nullptr;
    StopProc Stop = nullptr;
    GetNBStateProc GetNBState = nullptr;
    SetVarProc SetVar = nullptr;
    ShutdownNoBreakProc ShutdownNoBreak = nullptr;
    ProgPowerOffProc ProgPowerOff = nullptr;
    ProgPowerOnProc ProgPowerOn = nullptr;
    DischargeBatteryProc DischargeBattery = nullptr;
    ChangeAutonomyProc ChangeAutonomy = nullptr;
    ProgPowerLookTimerProc ProgPowerLookTimer = nullptr;

    // Loads the library and resolves every export; on failure says why.
    bool Load(const std::string& path, std::string& error);
    void Unload();
    ~UpsApi() { Unload(); }

    void* module = nullptr;
};

// Directory of the running program, with a trailing backslash.
std::string ProgramDir();
// Whether a file exists.
bool FileExists(const std::string& path);
