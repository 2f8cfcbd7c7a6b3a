// NBState: the UPS state record that GetNBState hands to the caller.
//
// The record crosses the library boundary, so its layout is fixed: packed,
// little-endian, 884 bytes, every field at the offset the callers were built
// against. The status and fault bit names below are the positions of the two
// words kept beside the record.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct NBState {
    int16_t model;    // family number, -1 until identified
    int16_t subModel; // from "MODELO", -1 until known
    float inputVoltage;
    float outputVoltage;
    float outputCurrent;
    float outputPower;
    float outputFrequency;
    float batteryVoltage;
    float temperature;
    float batteryCharge;
    float firmwareVersion;
    int16_t chargeCurrentHigh;
    uint8_t padding1[2];       // never written by GetNBState
    int32_t shutdownCountdown; // seconds, -1 when none runs
    int32_t powerOnTimer;      // seconds, -1 when none is programmed
    int32_t powerOffTimer;     // seconds, -1 when none is programmed
    float batteryNominalVoltage;
    float mainsNominalVoltage;
    float ratedPower;
    float ratedVoltage;
    char modelName[30];  // NUL-padded, not terminated when full
    uint8_t padding2[2]; // never written by GetNBState
    int32_t inputSampleCount;
    uint8_t inputSamples[256];
    int32_t outputVoltageSampleCount;
    uint8_t outputVoltageSamples[256];
    int32_t outputCurrentSampleCount;
    uint8_t outputCurrentSamples[256];
};
#pragma pack(pop)

static_assert(sizeof(NBState) == 884, "NBState must stay 884 bytes");
static_assert(offsetof(NBState, model) == 0, "layout");
static_assert(offsetof(NBState, subModel) == 2, "layout");
static_assert(offsetof(NBState, inputVoltage) == 4, "layout");
static_assert(offsetof(NBState, outputVoltage) == 8, "layout");
static_assert(offsetof(NBState, outputCurrent) == 12, "layout");
static_assert(offsetof(NBState, outputPower) == 16, "layout");
static_assert(offsetof(NBState, outputFrequency) == 20, "layout");
static_assert(offsetof(NBState, batteryVoltage) == 24, "layout");
static_assert(offsetof(NBState, temperature) == 28, "layout");
static_assert(offsetof(NBState, batteryCharge) == 32, "layout");
static_assert(offsetof(NBState, firmwareVersion) == 36, "layout");
static_assert(offsetof(NBState, chargeCurrentHigh) == 40, "layout");
static_assert(offsetof(NBState, padding1) == 42, "layout");
static_assert(offsetof(NBState, shutdownCountdown) == 44, "layout");
static_assert(offsetof(NBState, powerOnTimer) == 48, "layout");
static_assert(offsetof(NBState, powerOffTimer) == 52, "layout");
static_assert(offsetof(NBState, batteryNominalVoltage) == 56, "layout");
static_assert(offsetof(NBState, mainsNominalVoltage) == 60, "layout");
static_assert(offsetof(NBState, ratedPower) == 64, "layout");
static_assert(offsetof(NBState, ratedVoltage) == 68, "layout");
static_assert(offsetof(NBState, modelName) == 72, "layout");
static_assert(offsetof(NBState, padding2) == 102, "layout");
static_assert(offsetof(NBState, inputSampleCount) == 104, "layout");
static_assert(offsetof(NBState, inputSamples) == 108, "layout");
static_assert(offsetof(NBState, outputVoltageSampleCount) == 364, "layout");
static_assert(offsetof(NBState, outputVoltageSamples) == 368, "layout");
static_assert(offsetof(NBState, outputCurrentSampleCount) == 624, "layout");
static_assert(offsetof(NBState, outputCurrentSamples) == 628, "layout");
static_assert(sizeof(float) == 4, "IEEE single precision");

// Bits of the status word kept beside the record.
namespace StatusBit {
enum : uint32_t {
    linkUp = 1u << 0,
    stateBit3 = 1u << 1,
    outputOff = 1u << 2,
    stateBit5 = 1u << 3,
    standby = 1u << 4,
    eventBit0 = 1u << 5,
    eventBit1 = 1u << 6,
    eventBit2 = 1u << 7,
    generalBit0 = 1u << 8,
    eventBit3 = 1u << 9,
    eventBit4 = 1u << 10,
    inputAbsent = 1u << 11,
    eventBit6 = 1u << 12,
    eventBit7 = 1u << 13,
    generalBit1 = 1u << 14,
    countdownActive = 1u << 15,
    general2Bit3 = 1u << 16,
    noData = 1u << 17,
    stateBit7 = 1u << 18,
    eventBit1Alt = 1u << 19,
};
}

// Model masks handed to the caller unchanged.
constexpr uint32_t kModelMaskAll = 0x03FFFFFFu;
constexpr uint32_t kModelMaskReduced = 0x03BFF7FFu;
