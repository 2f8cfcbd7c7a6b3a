// Hands the data bytes of a range reply to the variables that lie at those
// addresses.
//
// Walking the range, each variable found at the current address takes up to
// its size in bytes (never past the end of the data); further variables that
// start at the same address receive a copy. A variable whose bytes lie in no
// range read keeps its previous value. Addresses end at INT_MAX: the data of
// a range that reaches past it is handed on up to there.
#pragma once

#include <cstdint>

class ModelDescription;

void DistributeReply(ModelDescription& description, int address, const uint8_t* data, int length);
