// SimulatedUps: the UPS ptyups serves
//
// Builds the simulated UPS that ptyups puts on its pseudo-terminal: the
// scenario file (if any), a family that overrides the scenario's, and the
// family's model description from the model directory (the option, else the
// scenario's MODELDIR, else the directory of ptyups itself, where the build
// puts the model files).
#pragma once

#include "simulator/UpsSimulator.h"

#include <cstdint>
#include <memory>
#include <string>

namespace cvx {
namespace ptyups {

struct UpsOptions {
    std::string scenarioFile; // empty: a healthy unit of the default family
    int family = 0;           // > 0: overrides the scenario's
    std::string modelDir;     // empty: the scenario's, else defaultModelDir
    std::string defaultModelDir;
};

/// The simulated UPS, its clock started at `nowMs`; null with `error` set
/// when the scenario or the model description cannot be used.
std::unique_ptr<UpsSimulator> MakeSimulatedUps(const UpsOptions& options, uint64_t nowMs,
                                               std::string& error);

} // namespace ptyups
} // namespace cvx
