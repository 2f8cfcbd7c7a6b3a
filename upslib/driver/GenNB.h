// GenNB: the base of a UPS driver.
//
// Owns the line settings, the live state record with the model mask, status
// and fault words beside it, the model description, the port-access binding,
// the polling thread and the one-slot command mailbox between callers and
// that thread. The run loop (connect, identify and load, poll) lives here;
// a derived driver supplies the protocol of its UPS family through the
// virtual operations, declared in their fixed slot order.
//
// Locking: the driver lock is the polling thread's lock. It guards the
// record and its words, the mailbox and the description's range list, and
// is never held while bytes travel on the serial line.
#pragma once

#include "upslib/driver/CommDL.h"
#include "upslib/protocol/NBState.h"
#include "upslib/protocol/ModelDescription.h"

#include <cstdint>
#include <string>
#include <vector>

class NBThread;

class GenNB {
public:
    GenNB();
    GenNB(const GenNB&) = delete;
    GenNB& operator=(const GenNB&) = delete;

    virtual void UpdateModelMask();
    virtual bool Identify(int& model);
    virtual bool ReadSubModel(int& subModel);
    virtual bool ReadVariables();
    virtual void ExecuteCommand();
    virtual void DecodeState();
    virtual void ResetState();
    virtual void SetDefaults();
    virtual void ApplyInitEntry(const InitEntry& entry);
    virtual void ApplyEndEntry(const InitEntry& entry);
    virtual bool OpenLine() = 0;
    virtual ~GenNB();
    virtual int Start(const char* portLibraryPath, int portNumber, const char* modelDir);
    virtual int Stop();
    virtual int ShutdownNoBreak(int seconds, int second);
    virtual int ProgPowerOff(int seconds);
    virtual int ProgPowerOn(int seconds, int option);
    virtual int DischargeBattery();
    virtual int ChangeAutonomy(int value);
    virtual int ProgPowerLookTimer(int value);
    virtual void Run();

    int GetNBState(uint32_t* modelMaskOut, NBState* stateOut, uint32_t* statusOut,
                   uint16_t* faultOut);
    void SetVar(int enable, int which);

    // Whether the polling thread was asked to end (false without a thread).
    bool StopRequested() const;

protected:
    // Takes the driver lock while a polling thread exists.
    class DriverLock {
    public:
        explicit DriverLock(const GenNB& d);
        ~DriverLock();
        DriverLock(const DriverLock&) = delete;
        DriverLock& operator=(const DriverLock&) = delete;

    private:
        NBThread* thread_;
    };

    // Posts a command to the mailbox and waits until the polling thread has
    // executed it or a reset cancelled it.
    int PostCommand(int code, std::vector<int> args);
    // Sleeps ms, in short steps, ending early when the thread is to end.
    void PauseUnlessStopping(int ms);
    // Sets state.modelName from the description (or the default name).
    void ShowModelName(int subModel);
    // Loads the description of a family (and sub-model) and puts it in place
    // under the lock.
    bool LoadDescription(int model, int subModel);
    void ApplyInitList();
    void EndThread();

    // Line settings.
    int baudRate = 0;
    int dataBits = 0;
    int lineOption = 0;
    char parityLetter = 0;
    int readTimeout = 0;
    const char* defaultModelName = "AUTO";
    int retries = 0;
    int portNumber = 0;
    uint16_t faultBits = 0;
    uint32_t statusBits = 0;
    NBState state{};
    uint32_t modelMask = 0;
    ModelDescription description;
    CommDL port;
    NBThread* thread = nullptr;
    // Command mailbox.
    int pendingCommand = -1;
    std::vector<int> commandArgs;
    int commandResult = 0;
    uint32_t powerOffStartTick = 0;
    int powerOffSeconds = 0;
    std::string modelDir;
};
