/*
 * Implements the register-protocol driver on top of GenNB. Each operation builds a fresh
 * UpsExchange over PortLink with a settings snapshot, so bytes reach the serial port only through
 * the link, whose pauses end early when the thread is to stop. Start loads the port library and
 * starts the polling thread, which drives the operations below. ExecuteCommand turns the mailbox
 * command into CommandPlan writes. The range list and the mailbox are copied under the driver
 * lock, and results are published under it, while the byte exchanges themselves run unlocked.
 */
#include "upslib/driver/TavrinNB.h"

#include "upslib/driver/NBThread.h"
#include "upslib/protocol/CommandPlan.h"
#include "upslib/protocol/Numeric.h"
#include "upslib/protocol/StateDecoder.h"
#include "upslib/protocol/UpsExchange.h"
#include "support/system/Timing.h"

#include <cstring>

bool TavrinNB::PortLink::Purge() {
    return d_.port.PurgePort() != 0;
}
bool TavrinNB::PortLink::Write(const uint8_t* bytes, int count) {
    return d_.port.WritePort(bytes, count) != 0;
}
bool TavrinNB::PortLink::Flush() {
    return d_.port.FlushPort() != 0;
}

// The result always lies in 0..count: a negative value from the library becomes 0 bytes read, and
// asking for 6 but being told 9 yields 6.
int TavrinNB::PortLink::Read(uint8_t* buffer, int count) {
    int got = d_.port.ReadPort(buffer, count);
    // A library that claims more than was asked for is not believed.
    if (got < 0) return 0;
    return got > count ? count : got;
}

void TavrinNB::PortLink::Pause(int ms) {
    d_.PauseUnlessStopping(ms);
}
bool TavrinNB::PortLink::Cancelled() {
    return d_.StopRequested();
}

TavrinNB::TavrinNB() = default;

TavrinNB::~TavrinNB() {
    // The polling thread runs this class's operations: end it while they
    // still exist, before the base part's destruction does.
    EndThread();
}

// Gathers the protocol parameters that SetDefaults fills into one value, built afresh for every
// exchange.
ProtocolSettings TavrinNB::Settings() const {
    ProtocolSettings s;
    s.writeCode = writeCode;
    s.clearBitsCode = clearBitsCode;
    s.setBitsCode = setBitsCode;
    s.readCode = readCode;
    s.readCode2 = readCode2;
    s.identifyCode = identifyCode;
    s.identifyAddress = identifyAddress;
    s.replyTag = replyTag;
    s.refusalTag = refusalTag;
    s.replyDelay = replyDelay;
    s.retries = retries;
    return s;
}

void TavrinNB::UpdateModelMask() {
    const int m = state.model;
    const bool reduced = m == 2 || m == 4 || m == 5 || m == 7 || m == 15;
    DriverLock lock(*this);
    modelMask = reduced ? kModelMaskReduced : kModelMaskAll;
}

// Base defaults come first, then this family's line and protocol values; Start calls this on every
// start, so earlier changes to these fields are overwritten.
void TavrinNB::SetDefaults() {
    GenNB::SetDefaults();
    baudRate = 2400;
    dataBits = 8;
    lineOption = 0;
    parityLetter = 'N';
    readTimeout = 50;
    retries = 3;
    passDelay = 100;
    replyDelay = 50;
    writeCode = 1;
    clearBitsCode = 2;
    setBitsCode = 3;
    readCode = 4;
    readCode2 = 5;
    identifyCode = 0xFE;
    identifyAddress = 0x85;
    replyTag = 0xA0;
    refusalTag = 0xC0;
    standbyGrace = 4;
    // With the grace of 4 this gives 5, the low timer byte that PowerOffWrites sends when a
    // power-off is cancelled.
    timerCancelValue = static_cast<int>(standbyGrace) + 1;
}

// A failure in opening or configuring returns false without closing the port; on success DTR is
// left low and RTS high.
bool TavrinNB::OpenLine() {
    if (!port.OpenPort(portNumber)) return false;
    if (!port.ConfigPort(baudRate, dataBits, lineOption, parityLetter, readTimeout)) return false;
    port.SetPortDTR(0);
    port.SetPortRTS(1);
    return true;
}

// Passes the current family to the exchange; a negative answer leaves state.model unchanged. On
// success the family is stored under the lock before UpdateModelMask runs, because that method
// reads it.
bool TavrinNB::Identify(int& model) {
    UpsExchange x(link_, Settings());
    const int family = x.Identify(state.model);
    if (family < 0) return false;
    {
        DriverLock lock(*this);
        state.model = static_cast<int16_t>(family);
    }
    model = family;
    UpdateModelMask();
    return true;
}

// Works on a copy of the range list taken under the lock, so the byte exchange runs unlocked.
// Start sets firstPass to 1, so passes before the first success have no pause. After a pass
// succeeds, every later pass pauses passDelay ms (100 by default) after its read.
bool TavrinNB::ReadVariables() {
    std::vector<RangeEntry> ranges;
    {
        DriverLock lock(*this);
        ranges = description.ranges;
    }
    UpsExchange x(link_, Settings());
    const bool ok = x.ReadRanges(description, state.model, ranges);
    if (firstPass == 0) PauseUnlessStopping(passDelay);
    if (ok) firstPass = 0;
    return ok;
}

// The sub-model is MODELO's first byte taken as signed, plus offset, times factor, then truncated:
// byte 0x03 with offset 0 and factor 1 gives 3, and byte 0xFE gives -2. A failed read, or a
// missing or empty MODELO, gives -2 and false.
bool TavrinNB::ReadSubModel(int& subModel) {
    if (ReadVariables()) {
        const VarEntry* m = description.FindVar("MODELO");
        if (m && !m->value.empty()) {
            const int8_t raw = static_cast<int8_t>(static_cast<uint8_t>(m->value[0]));
            subModel = TruncToInt((raw + static_cast<double>(m->offset)) * m->factor);
            return true;
        }
    }
    subModel = -2;
    return false;
}

void TavrinNB::ApplyInitEntry(const InitEntry& entry) {
    UpsExchange x(link_, Settings());
    x.ApplyInitEntry(description, state.model, entry);
}

// End entries are sent exactly like start-up entries.
void TavrinNB::ApplyEndEntry(const InitEntry& entry) {
    ApplyInitEntry(entry);
}

void TavrinNB::DecodeState() {
    // Decode into a private copy, then publish it in one step under the lock,
    // so a reader never sees a half-decoded state.
    NBState next = state;
    uint32_t status = statusBits;
    uint16_t faults = faultBits;
    DecodeTarget target{next, status, faults, wakeupMark, wakeupArmed, standbyGrace};
    DecodeVariables(description, target);
    DriverLock lock(*this);
    state = next;
    statusBits = status;
    faultBits = faults;
}

int TavrinNB::SendWrites(UpsExchange& x, const std::vector<RegisterWrite>& writes, int result) {
    for (const RegisterWrite& w : writes) {
        const uint8_t code = w.kind == WriteKind::Value       ? writeCode
                             : w.kind == WriteKind::ClearBits ? clearBitsCode
                                                              : setBitsCode;
        // A failed write clears the result, but the remaining writes are still sent: with three
        // writes where the second fails, all three go out and 0 is returned.
        if (x.WriteVariable(description, state.model, w.variable, code, w.value) == 0) result = 0;
    }
    return result;
}

// Reads the code and a copy of its arguments under the lock and sends the writes without it. It
// then stores the result and empties the mailbox together under the lock, so whoever posted the
// command sees both at once.
void TavrinNB::ExecuteCommand() {
    int code;
    std::vector<int> args;
    {
        DriverLock lock(*this);
        code = pendingCommand;
        if (code != kNoCommand) args = commandArgs;
    }
    if (code == kNoCommand) return;
    // Arguments that were not posted read as 0.
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : 0; };
    const bool groupA = InModelGroupA(state.model);
    UpsExchange x(link_, Settings());
    // An unknown code sends nothing, reports 1 and still empties the mailbox.
    int result = 1;
    switch (code) {
    case kCmdShutdown:
        // Entry step: the start-up list, through the end-entry operation.
        for (size_t i = 0; i < description.StartupCount(); ++i)
            if (const InitEntry* e = description.Startup(i)) ApplyEndEntry(*e);
        result = SendWrites(x, ShutdownWrites(arg(0)), result);
        break;
    case kCmdPowerOff:
        // With no argument the power-off is cancelled (-1); ProgPowerOff always posts one
        // argument, so a cancel needs an explicit -1.
        result = SendWrites(x, PowerOffWrites(args.empty() ? -1 : arg(0), groupA, timerCancelValue),
                            result);
        break;
    case kCmdPowerOn:
        result = SendWrites(x, PowerOnWrites(args.empty() ? -1 : arg(0), arg(1), groupA), result);
        break;
    case kCmdDischarge:
        result = SendWrites(x, DischargeWrites(), result);
        break;
    default:
        break;
    }
    DriverLock lock(*this);
    commandResult = result;
    pendingCommand = kNoCommand;
}

// Stores the model directory with a trailing backslash and resets the defaults, the state and the
// wakeup fields before anything else. If the library is already loaded, it returns 1 at once; a
// failed load returns 0.
int TavrinNB::Start(const char* portLibraryPath, int portNumberArg, const char* modelDirArg) {
    modelDir.clear();
    if (modelDirArg && *modelDirArg) {
        modelDir = modelDirArg;
        if (modelDir.back() != '\\') modelDir += '\\';
    }
    SetDefaults();
    ResetState();
    wakeupMark = 0;
    wakeupArmed = false;
    portNumber = portNumberArg;
    firstPass = 1;
    if (port.IsModuleLoaded()) return 1;
    if (port.LoadModule(portLibraryPath) != 1 || !port.IsModuleLoaded()) return 0;
    // An existing thread is kept, so only one is ever started.
    if (thread) return 1;
    thread = new NBThread(this);
    thread->Resume();
    return 1;
}

// The thread is ended before the port closes, so no exchange runs on a closing line. If closing or
// unloading fails, 0 is returned and the state is not reset.
int TavrinNB::Stop() {
    EndThread();
    if (port.IsModuleLoaded()) {
        const int closed = port.ClosePort();
        const int unloaded = port.UnloadModule();
        if (!closed || !unloaded) return 0;
        ResetState();
    }
    return 1;
}

int TavrinNB::ProgPowerOff(int seconds) {
    return PostCommand(kCmdPowerOff, {seconds});
}

int TavrinNB::DischargeBattery() {
    return PostCommand(kCmdDischarge, {});
}
