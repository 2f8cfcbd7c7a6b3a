// SimScenario: scenario files of the simulated UPS
//
// A scenario is a text configuration file that says which UPS to simulate,
// how the world starts and what happens at given seconds:
//
//   [UPS]        FAMILY, SUBMODEL, MODELDIR, MAINSNOMINAL, BATTERYNOMINAL,
//                RATEDPOWER, FIRMWARE, AUTONOMY, RECHARGE, TESTSECONDS
//   [START]      MAINS (1/0), VIN, FREQUENCY, LOAD, CHARGE, TEMPERATURE
//   [REGISTERS]  <variable name or hex address> = <byte>, set right after start
//   [EVENTS]     <seconds> = <action>; <action>; ...
//
// simulator/README.md describes every key and action. Host-specific
// sections (the [LINE] section of the in-process port library) are read by
// their host from the same file.
#pragma once

#include "simulator/UpsSimulator.h"

#include <string>

class CfgClass;

struct SimScenario {
    SimSetup setup;
    std::string modelDir; // empty: the host's default
};

// Reads the scenario sections of an open file into `out`, which keeps its
// values for every key the file lacks. False, with a message naming the
// section and key, for a value that cannot be used (the rest is still read).
bool ReadScenario(CfgClass& cfg, SimScenario& out, std::string& error);

// Opens `path` read-only and reads it. False when the file cannot be read
// or holds a bad value.
bool LoadScenario(const std::string& path, SimScenario& out, std::string& error);
