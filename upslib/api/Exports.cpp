// The ten exports: each checks its handle and forwards to one operation of
// the driver the handle names.
#include "upslib/api/qvlups01.h"
#include "upslib/driver/TavrinNB.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace {
GenNB* Driver(NBHandle h) {
    return static_cast<GenNB*>(h);
}
} // namespace

extern "C" {

int QVLUPS_CALL Start(const char* portLibraryPath, int portNumber, const char* modelDir,
                      NBHandle* handle) {
    if (!handle) return 0;
    if (*handle) {
        delete Driver(*handle);
        *handle = nullptr;
    }
    void* memory = ::operator new(sizeof(TavrinNB), std::nothrow);
    if (!memory) return 0;
    std::memset(memory, 0, sizeof(TavrinNB));
    GenNB* driver = new (memory) TavrinNB();
    *handle = driver;
    return driver->Start(portLibraryPath, portNumber, modelDir);
}

int QVLUPS_CALL Stop(NBHandle* handle) {
    if (!handle) return 0;
    if (!*handle) return 1;
    GenNB* driver = Driver(*handle);
    int r = driver->Stop();
    delete driver;
    *handle = nullptr;
    return r;
}

int QVLUPS_CALL GetNBState(NBHandle handle, uint32_t* modelMask, NBState* state,
                           uint32_t* statusBits, uint16_t* faultBits) {
    return handle ? Driver(handle)->GetNBState(modelMask, state, statusBits, faultBits) : 0;
}

void QVLUPS_CALL SetVar(NBHandle handle, int enable, int which) {
    if (handle) Driver(handle)->SetVar(enable, which);
}

int QVLUPS_CALL ShutdownNoBreak(NBHandle handle, int seconds, int second) {
    return handle ? Driver(handle)->ShutdownNoBreak(seconds, second) : 0;
}

int QVLUPS_CALL ProgPowerOff(NBHandle handle, int seconds) {
    return handle ? Driver(handle)->ProgPowerOff(seconds) : 0;
}

int QVLUPS_CALL ProgPowerOn(NBHandle handle, int seconds, int option) {
    return handle ? Driver(handle)->ProgPowerOn(seconds, option) : 0;
}

int QVLUPS_CALL DischargeBattery(NBHandle handle) {
    return handle ? Driver(handle)->DischargeBattery() : 0;
}

int QVLUPS_CALL ChangeAutonomy(NBHandle handle, int value) {
    return handle ? Driver(handle)->ChangeAutonomy(value) : 0;
}

int QVLUPS_CALL ProgPowerLookTimer(NBHandle handle, int value) {
    return handle ? Driver(handle)->ProgPowerLookTimer(value) : 0;
}

} // extern "C"

// Each export has exactly the type its callers resolve it as, the calling
// convention included: the i686 build (the one that ships) tells __stdcall
// from the default, and a pointer of the wrong convention would unbalance
// the caller's stack on every call.
static_assert(std::is_same<decltype(&Start), StartProc>::value, "Start");
static_assert(std::is_same<decltype(&Stop), StopProc>::value, "Stop");
static_assert(std::is_same<decltype(&GetNBState), GetNBStateProc>::value, "GetNBState");
static_assert(std::is_same<decltype(&SetVar), SetVarProc>::value, "SetVar");
static_assert(std::is_same<decltype(&ShutdownNoBreak), ShutdownNoBreakProc>::value,
              "ShutdownNoBreak");
static_assert(std::is_same<decltype(&ProgPowerOff), ProgPowerOffProc>::value, "ProgPowerOff");
static_assert(std::is_same<decltype(&ProgPowerOn), ProgPowerOnProc>::value, "ProgPowerOn");
static_assert(std::is_same<decltype(&DischargeBattery), DischargeBatteryProc>::value,
              "DischargeBattery");
static_assert(std::is_same<decltype(&ChangeAutonomy), ChangeAutonomyProc>::value, "ChangeAutonomy");
static_assert(std::is_same<decltype(&ProgPowerLookTimer), ProgPowerLookTimerProc>::value,
              "ProgPowerLookTimer");
