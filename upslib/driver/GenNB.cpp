/*
 * Holds the behaviour every UPS driver shares: the UPS record, the status and fault words, the
 * model description and one pending command. These are shared between caller threads and the
 * polling thread and are guarded by DriverLock. Start sets defaults and creates an NBThread, and
 * Run is the loop that connects, identifies the model, loads its description and polls. Callers
 * post a command with PostCommand and wait until ExecuteCommand or ResetState clears it. Identify,
 * ReadSubModel and ReadVariables return false here, so Run gets no further than opening the line
 * until a derived driver supplies them.
 */
#include "upslib/driver/GenNB.h"

#include "upslib/driver/NBThread.h"
#include "upslib/protocol/CommandPlan.h"
#include "support/system/Timing.h"

#include <algorithm>
#include <cstring>
#include <utility>

// With no thread nothing is locked, so calls made before Start or after Stop run unguarded.
GenNB::DriverLock::DriverLock(const GenNB& d) : thread_(d.thread) {
    if (thread_) thread_->Lock();
}

GenNB::DriverLock::~DriverLock() {
    if (thread_) thread_->Unlock();
}

GenNB::GenNB() = default;

GenNB::~GenNB() {
    // The polling thread is ended before the port is closed, so it is no longer using the port at
    // that point.
    GenNB::Stop();
    // A driver destroyed while started still holds its port: close it while
    // the port-access library is loaded, before the binding frees it.
    if (port.IsModuleLoaded() && port.PortHandle() != -1) port.ClosePort();
}

void GenNB::UpdateModelMask() {
    modelMask = kModelMaskAll;
}

bool GenNB::Identify(int&) {
    return false;
}

bool GenNB::ReadSubModel(int&) {
    return false;
}

bool GenNB::ReadVariables() {
    return false;
}

void GenNB::ExecuteCommand() {
    int code;
    {
        DriverLock lock(*this);
        code = pendingCommand;
    }
    if (code == kNoCommand) return;
    if (code == kCmdShutdown) ApplyInitList();
    DriverLock lock(*this);
    // Clearing pendingCommand releases the caller waiting in PostCommand with this result. In this
    // class only shutdown does any work (it reapplies the startup list); power-on is just
    // acknowledged.
    commandResult = 1;
    pendingCommand = kNoCommand;
}

void GenNB::DecodeState() {
    DriverLock lock(*this);
    // Counts down from the programmed value, e.g. 60 s set with 15 500 ms elapsed gives 60 - 15 =
    // 45. It stops at 0, and once the timer is 0, or -1 for none, it is no longer updated.
    if (state.powerOffTimer > 0) {
        int32_t left =
            powerOffSeconds - static_cast<int32_t>((TickCount() - powerOffStartTick) / 1000);
        state.powerOffTimer = left < 0 ? 0 : left;
    }
}

void GenNB::ResetState() {
    DriverLock lock(*this);
    // The programmed power-off timer survives the reset, so a reconnect does not cancel it.
    const int32_t powerOffTimer = state.powerOffTimer;
    statusBits = 0;
    faultBits = 0;
    std::memset(&state, 0, sizeof state);
    state.model = -1;
    state.subModel = -1;
    // strncpy leaves the name without a NUL when it fills the array; GetNBState terminates its
    // copy.
    std::strncpy(state.modelName, defaultModelName ? defaultModelName : "", sizeof state.modelName);
    state.powerOffTimer = powerOffTimer;
    state.powerOnTimer = -1;
    state.shutdownCountdown = -1;
    statusBits |= StatusBit::noData;
    // A waiting caller is released; its command was not carried out.
    if (pendingCommand != kNoCommand) commandResult = 0;
    pendingCommand = kNoCommand;
}

void GenNB::SetDefaults() {
    baudRate = 9600;
    dataBits = 8;
    lineOption = 0;
    parityLetter = 'N';
    readTimeout = 40;
    retries = 3;
    // Set before ResetState, which keeps this value, so a new start begins with no power-off
    // programmed.
    state.powerOffTimer = -1;
    UpdateModelMask();
    ResetState();
}

void GenNB::ApplyInitEntry(const InitEntry&) {}

void GenNB::ApplyEndEntry(const InitEntry&) {}

// The port library path argument is not used here.
int GenNB::Start(const char*, int portNumberArg, const char* modelDirArg) {
    modelDir = modelDirArg ? modelDirArg : "";
    SetDefaults();
    description.Clear();
    ResetState();
    portNumber = portNumberArg;
    // A second Start reuses the running thread instead of creating another one.
    if (!thread) {
        thread = new NBThread(this);
        thread->Resume();
    }
    return 1;
}

void GenNB::EndThread() {
    if (!thread) return;
    thread->Terminate();
    thread->WaitFor(0);
    delete thread;
    thread = nullptr;
}

int GenNB::Stop() {
    if (!thread) return 1;
    EndThread();
    // The reset runs after the thread has gone, so no poll can overwrite the cleared state.
    ResetState();
    description.Clear();
    return 1;
}

int GenNB::PostCommand(int code, std::vector<int> args) {
    // Without a polling thread nobody would ever take the command.
    if (!thread) return 0;
    {
        DriverLock lock(*this);
        // Overwrites any command still pending; its caller then gets the new command's result.
        pendingCommand = code;
        commandArgs = std::move(args);
    }
    for (;;) {
        SleepMs(1);
        DriverLock lock(*this);
        // The result is 1 when ExecuteCommand ran the command and 0 when ResetState dropped it.
        if (pendingCommand == kNoCommand) return commandResult;
    }
}

int GenNB::ShutdownNoBreak(int seconds, int second) {
    return PostCommand(kCmdShutdown, {seconds, second});
}

// Runs on the caller's thread without going through the command queue; a negative value switches
// the timer off, and DecodeState counts it down from the start tick.
int GenNB::ProgPowerOff(int seconds) {
    DriverLock lock(*this);
    if (seconds < 0) {
        state.powerOffTimer = -1;
    } else {
        state.powerOffTimer = powerOffSeconds = seconds;
        powerOffStartTick = TickCount();
    }
    return 1;
}

int GenNB::ProgPowerOn(int seconds, int option) {
    return PostCommand(kCmdPowerOn, {seconds, option});
}

int GenNB::DischargeBattery() {
    return 1;
}

int GenNB::ChangeAutonomy(int) {
    return 1;
}

int GenNB::ProgPowerLookTimer(int) {
    return 1;
}

bool GenNB::StopRequested() const {
    return thread && thread->Terminated();
}

void GenNB::PauseUnlessStopping(int ms) {
    // Timed with the microsecond counter: the millisecond tick can be as
    // coarse as 16 ms, which would stretch every pause of a pass.
    const uint32_t start = MicroTime();
    // At least 1 ms. Sleeping in slices of at most 50 ms lets a stop request end the pause within
    // about 50 ms, e.g. 2000 ms becomes 40 slices. Unsigned subtraction keeps the elapsed time
    // right across a counter wrap.
    const uint32_t total = static_cast<uint32_t>(ms < 1 ? 1 : ms) * 1000u;
    for (;;) {
        if (StopRequested()) return;
        const uint32_t elapsed = MicroTime() - start;
        if (elapsed >= total) return;
        // Rounds up to whole milliseconds, e.g. 1500 µs left gives 2.
        const uint32_t left = (total - elapsed + 999) / 1000;
        SleepMs(static_cast<int>(std::min<uint32_t>(50, left)));
    }
}

void GenNB::ShowModelName(int subModel) {
    const std::string* name = description.ModelName(subModel);
    DriverLock lock(*this);
    std::strncpy(state.modelName, name ? name->c_str() : (defaultModelName ? defaultModelName : ""),
                 sizeof state.modelName);
}

bool GenNB::LoadDescription(int model, int subModel) {
    // Files are read without the lock; the result is put in place under it.
    ModelDescription fresh;
    bool ok = fresh.LoadModel(model, subModel, modelDir);
    DriverLock lock(*this);
    // Swapped even when loading failed, so a failed load leaves whatever fresh holds.
    description.variables.swap(fresh.variables);
    description.constants.swap(fresh.constants);
    description.ranges.swap(fresh.ranges);
    description.startupList.swap(fresh.startupList);
    description.endList.swap(fresh.endList);
    description.modelNames.swap(fresh.modelNames);
    return ok;
}

void GenNB::ApplyInitList() {
    for (size_t i = 0; i < description.StartupCount(); ++i)
        if (const InitEntry* e = description.Startup(i)) ApplyInitEntry(*e);
}

void GenNB::Run() {
    int failCount = 0;
    bool needReset = true;
    int model = 0;
    // -2 means the sub-model has not been read yet. It stays -2 when ReadSubModel leaves it unset,
    // and the first poll then takes it from the state record.
    int subModel = -2;
    bool wasOutputOff = false;
    for (;;) {
        // Connect.
        if (StopRequested()) return;
        if (needReset) {
            {
                DriverLock lock(*this);
                description.Clear();
            }
            ResetState();
        }
        // With 3 retries, attempts 1 to 3 proceed. The 4th sets needReset, so the next pass clears
        // the description and state before trying again.
        if (++failCount > retries) {
            failCount = 0;
            needReset = true;
            continue;
        }
        if (!OpenLine()) {
            // The wait can be interrupted, so a failed open does not hold up Stop for 2 s.
            PauseUnlessStopping(2000);
            continue;
        }
        needReset = false;

        // Identify and load.
        if (!Identify(model) || !LoadDescription(model, -1) || !ReadSubModel(subModel) ||
            !LoadDescription(model, subModel)) {
            SleepMs(1);
            continue;
        }
        failCount = 0;
        if (StopRequested()) return;
        ShowModelName(subModel);

        // Poll.
        while (ReadVariables()) {
            // linkUp is cleared by ResetState, so the first good read after a reset reapplies the
            // startup list.
            if (!(statusBits & StatusBit::linkUp)) {
                ApplyInitList();
                DriverLock lock(*this);
                statusBits |= StatusBit::linkUp;
            }
            if (StopRequested()) break;
            DecodeState();
            if (subModel == -2) {
                subModel = state.subModel;
                LoadDescription(model, subModel);
                ShowModelName(subModel);
            }
            const bool outputOff = (statusBits & StatusBit::outputOff) != 0;
            // When the output comes back on, the startup list is applied again.
            if (wasOutputOff && !outputOff) ApplyInitList();
            wasOutputOff = outputOff;
            ExecuteCommand();
            SleepMs(1);
        }
        if (StopRequested()) return;
        SleepMs(1);
    }
}

int GenNB::GetNBState(uint32_t* modelMaskOut, NBState* stateOut, uint32_t* statusOut,
                      uint16_t* faultOut) {
    // If any pointer is null, nothing is written and 0 is returned.
    if (!modelMaskOut || !stateOut || !statusOut || !faultOut) return 0;
    DriverLock lock(*this);
    *modelMaskOut = modelMask;
    *statusOut = statusBits;
    *faultOut = faultBits;
    // Everything but the two padding fields, which keep the caller's bytes.
    auto* out = reinterpret_cast<unsigned char*>(stateOut);
    const auto* in = reinterpret_cast<const unsigned char*>(&state);
    std::memcpy(out, in, offsetof(NBState, padding1));
    std::memcpy(out + offsetof(NBState, shutdownCountdown),
                in + offsetof(NBState, shutdownCountdown),
                offsetof(NBState, padding2) - offsetof(NBState, shutdownCountdown));
    std::memcpy(out + offsetof(NBState, inputSampleCount), in + offsetof(NBState, inputSampleCount),
                sizeof(NBState) - offsetof(NBState, inputSampleCount));
    // The copy's last byte is set to 0 only when the source name has no NUL, so callers always get
    // a terminated string.
    if (std::memchr(state.modelName, 0, sizeof state.modelName) == nullptr)
        stateOut->modelName[sizeof stateOut->modelName - 1] = 0;
    return 1;
}

void GenNB::SetVar(int enable, int which) {
    static const char* const names[] = {"SAMPVENT", "SAMPVSAI", "SAMPISAI"};
    // Does nothing when no thread is running.
    if (which < 0 || which > 2 || !thread) return;
    DriverLock lock(*this);
    const VarEntry* v = description.FindVar(names[which]);
    if (!v) return;
    std::vector<RangeEntry>& ranges = description.ranges;
    // Disabling removes the first range at the variable's address that is not permanent. Enabling
    // adds a range only when no range is at that address yet, so repeated calls do not add
    // duplicates.
    if (enable == 0) {
        auto it = std::find_if(ranges.begin(), ranges.end(), [&](const RangeEntry& r) {
            return r.address == v->address && r.permanent == 0;
        });
        if (it != ranges.end()) ranges.erase(it);
    } else {
        bool present = std::any_of(ranges.begin(), ranges.end(),
                                   [&](const RangeEntry& r) { return r.address == v->address; });
        if (!present) ranges.push_back(RangeEntry{v->address, v->size, 1, 0});
    }
}
