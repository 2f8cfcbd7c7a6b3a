// StateDecoder: turns the UPS variables of one reading pass into the state
// record, the status word and the fault word.
//
// Variables are found by name in the model description; one that is missing
// or empty contributes nothing. The standby hold (a standby that the UPS has
// just left is still reported until its counter moved on by more than the
// grace) is the only memory kept from pass to pass besides the timers and
// sample counts of absent variables.
#pragma once

#include "upslib/protocol/NBState.h"

#include <cstdint>

class ModelDescription;

// What one decoding pass reads and writes besides the description.
struct DecodeTarget {
    NBState& state;
    uint32_t& statusBits;
    uint16_t& faultBits;
    uint32_t& wakeupMark;
    bool& wakeupArmed;
    uint32_t standbyGrace;
};

// Model groups by family number.
bool InModelGroupA(int model); // 4, 5, 9, 15: timer bits in "GERAIS"
bool InModelGroupB(int model); // 2, 4, 5, 9, 15: event bit 1 moves to status bit 19

// (first byte + offset) x factor of a variable, 0 when missing, empty,
// negative or NaN; always finite (saturating at the largest float).
float VarNumber(const ModelDescription& description, const char* name);
// A constant's value, 0 when missing.
float ConstValue(const ModelDescription& description, const char* name);

// 2^24 minus the 24-bit counter: seconds until the UPS's timer reaches zero.
int32_t DecodeTimer(uint8_t low, uint8_t mid, uint8_t high);

// Rated power and voltage of a model and sub-model; 0 and 0 when unknown.
void RatedValues(int model, int subModel, float& power, float& voltage);

// Fills one sample array and its count from the named variable.
void ReadSamples(const ModelDescription& description, const char* name, uint8_t* array,
                 int32_t& count);

void DecodeVariables(const ModelDescription& description, DecodeTarget& target);
