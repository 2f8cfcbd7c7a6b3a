// UpsSimulator: A simulated UPS on a serial line
//
// One simulated UPS: a family number, a sub-model, a 64 KiB byte register
// space and the UPS's side of the byte protocol. It is driven by the same
// model description file the driver reads (through a reader of its own,
// SimModel), so every register it serves lies
// where the description's variables say, scaled as they say.
//
// Interface, in three parts:
// - Line: `Receive(bytes, now)` takes the request bytes that arrived at time
//   `now` (milliseconds on the host's clock) and returns the bytes the UPS
//   sends back, possibly none. Requests are 6-byte frames; a frame with a bad
//   checksum, a foreign address byte or a gap of more than kFrameGapMs inside
//   it is ignored as a real UPS would.
// - Time: `AdvanceTo(now)` moves the simulation on. The UPS acts once per
//   simulated second (battery, timer counter, countdown, battery test) and
//   applies the scheduled scenario actions whose time has come. Receive calls
//   AdvanceTo itself. Time never runs backwards; an earlier `now` is ignored.
// - Control: `Apply("MAINS OFF")` and friends change the world or the line
//   (see simulator/README.md for every action); scenarios are lists of such
//   actions at given seconds.
//
// The engine is platform-free and single-threaded: the host serialises calls.
#pragma once

#include "simulator/SimModel.h"

#include <cstdint>
#include <string>
#include <vector>

// A scheduled action: at `at` seconds after the simulation started, apply
// `action` (text as `UpsSimulator::Apply` takes it).
struct SimEvent {
    double at = 0.0;
    std::string action;
};

// What a simulated UPS starts with. Defaults give a healthy unit on mains.
struct SimSetup {
    int family = 1;
    int subModel = 0;
    double mainsNominal = 0.0;   // 110 or 220; 0: 220 for family 7 and odd sub-models
    double batteryNominal = 0.0; // 24 or 48; 0: 48 for families 2 and 7 from sub-model 2
    double ratedPower = 1500.0;  // watts at 100 % load
    bool mainsPresent = true;
    double inputVoltage = 0.0; // 0: the mains nominal voltage
    double frequency = 60.0;
    double loadPercent = 40.0;
    double charge = 100.0; // battery charge, percent
    double temperature = 32.0;
    double firmware = 2.3;
    double autonomy = 600.0;      // seconds on battery from full charge
    double recharge = 3600.0;     // seconds to recharge from empty
    double testSeconds = 20.0;    // length of a battery test
    std::vector<SimEvent> events; // actions at 0 s apply right after start
};

// One parsed action (see simulator/README.md): the verb, its word or number
// argument, a register address for REG, a repeat count for the line faults.
struct SimAction {
    std::string verb;
    std::string word;
    double number = 0.0;
    int address = 0;
    int count = 1;
};

class UpsSimulator {
public:
    static constexpr int kFrameGapMs = 30;
    // Seconds from a restart (programmed power-on, mains back) to the output.
    static constexpr int kStartSeconds = 2;

    // Status bytes: high nibble of every reply.
    static constexpr uint8_t kReplyTag = 0xA0;
    static constexpr uint8_t kRefusalTag = 0xC0;

    // Request codes.
    enum : uint8_t {
        kWrite = 1,
        kClearBits = 2,
        kSetBits = 3,
        kRead = 4,
        kReadSampled = 5,
        kIdentify = 0xFE,
    };

    // `model` must be the family's description with the sub-model merged.
    // The simulation's clock starts at `startMs`.
    UpsSimulator(const SimSetup& setup, const SimModel& model, uint64_t startMs = 0);
    virtual ~UpsSimulator();

    // Line.
    std::vector<uint8_t> Receive(const uint8_t* data, size_t count, uint64_t nowMs);

    // Time.
    void AdvanceTo(uint64_t nowMs);
    uint64_t Now() const { return nowMs_; }
    // Whole seconds simulated since start.
    uint64_t Seconds() const { return seconds_; }

    // Control. Returns false for an action it does not understand, or one
    // naming a variable the description lacks.
    bool Apply(const std::string& action);
    static bool ParseAction(const std::string& text, SimAction& out);

    // Registers, raw.
    uint8_t Reg(int address) const { return regs_[address & 0xFFFF]; }
    void SetReg(int address, uint8_t value) { regs_[address & 0xFFFF] = value; }
    // First byte of a named variable; false when the description lacks it.
    bool VarByte(const std::string& name, uint8_t& out) const;
    bool SetVarByte(const std::string& name, uint8_t value);
    // The 24-bit timer counter (WAKEUPHI, WAKEUPMID, WAKEUPLOW).
    uint32_t Counter() const;

    // World, as the UPS sees it.
    int Family() const { return setup_.family; }
    bool MainsPresent() const { return setup_.mainsPresent; }
    bool OnBattery() const;
    // Mains present with its voltage inside the transfer limits.
    bool MainsUsable() const;
    bool OutputOn() const { return outputOn_; }
    bool Standby() const { return standby_; }
    bool TestRunning() const { return testRunning_; }
    double Charge() const { return setup_.charge; }
    bool Silent() const;

    // Counters for tests and the demo.
    int FramesIgnored() const { return framesIgnored_; }
    int RequestsServed() const { return requestsServed_; }

private:
    enum class ReplyFault { Drop, Truncate, Garble };

    std::vector<uint8_t> Serve(const uint8_t* frame);
    void Write(int address, uint8_t code, uint8_t value);
    void Tick();
    void RunEvents();
    void Refresh();
    void SetOutput(bool on, bool standby);
    void Wake();
    bool InputInRange() const;
    void RestartIfMainsBack();
    void SetBits(const char* var, uint8_t mask, bool on);
    bool Bit(const char* var, uint8_t mask) const;
    void StoreValue(const char* var, double value);
    void SetCounter(uint32_t value);
    void FillSamples(const char* var, double amplitude);
    bool GroupA() const;
    uint8_t PowerOnBit() const;
    uint8_t PowerOffBit() const;
    uint8_t PowerOnOptionBit() const;
    const char* TimerRegister() const;
    std::vector<uint8_t> Deliver(std::vector<uint8_t> reply);

    SimSetup setup_;
    SimModel model_;
    std::vector<uint8_t> regs_;
    uint64_t startMs_;
    uint64_t nowMs_;
    uint64_t seconds_ = 0;
    size_t nextEvent_ = 0;

    // Frame assembly.
    std::vector<uint8_t> pending_;
    uint64_t lastByteMs_ = 0;

    // UPS state.
    bool outputOn_ = true;
    bool standby_ = false;
    bool restartOnMains_ = false; // switched off on battery: back on when mains returns
    int64_t wakeAt_ = -1;         // second at which a restart brings the output on
    bool countdownRunning_ = false;
    bool testRunning_ = false;
    double testEndsAt_ = 0.0;

    // Line faults.
    double silentUntil_ = -1.0; // seconds; < 0 none
    bool silentForever_ = false;
    std::vector<ReplyFault> replyFaults_;
    int refuseWrites_ = 0;

    int framesIgnored_ = 0;
    int requestsServed_ = 0;
};
