// CommandPlan: the UPS commands as the register writes that carry them out.
//
// Each command is a short list of writes to named variables: write a value,
// clear the bits missing from a mask, or set bits. The driver sends them in
// order, skipping variables its model description lacks. Timers are 24-bit
// counters that count up and expire at zero, so a time of s seconds is
// stored as 2^24 - s.
#pragma once

#include <cstdint>
#include <vector>

enum class WriteKind { Value, ClearBits, SetBits };

struct RegisterWrite {
    const char* variable;
    WriteKind kind;
    uint8_t value;
};

// Command codes of the driver's mailbox.
enum CommandCode {
    kNoCommand = -1,
    kCmdShutdown = 0,
    kCmdPowerOff = 1,
    kCmdPowerOn = 2,
    kCmdDischarge = 3
};

struct TimerBytes {
    uint8_t low, mid, high;
};

TimerBytes EncodeTimer(int32_t seconds);

// The delay actually sent by a shutdown: even, 0 to 254.
uint8_t ShutdownDelay(int32_t seconds);

// Writes of the shutdown after its entry step (the start-up list).
std::vector<RegisterWrite> ShutdownWrites(int32_t seconds);
std::vector<RegisterWrite> PowerOffWrites(int32_t seconds, bool groupA, int timerCancelValue);
std::vector<RegisterWrite> PowerOnWrites(int32_t seconds, int32_t option, bool groupA);
std::vector<RegisterWrite> DischargeWrites();
