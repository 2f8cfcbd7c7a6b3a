// SimPortSystem: what the simulated-UPS port library takes from the system
// it runs on: a monotonic millisecond clock fine enough for the line time of
// a few bytes, a sleep, the directory of the library itself (where it finds
// simportN.cfg and the model files) and the SIMPORT_SCENARIO variable.
#pragma once

#include "ports/sim/SimPortHub.h"

SimPortEnv SystemSimPortEnv();
