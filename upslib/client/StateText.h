// StateText: the UPS state as the monitor prints it.
//
// A snapshot (record plus model mask, status and fault words) becomes a list
// of named fields with their text; the monitor prints the fields that changed
// between two snapshots, and status and fault bits as names set or cleared.
#pragma once

#include "upslib/protocol/NBState.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct UpsSnapshot {
    uint32_t modelMask = 0;
    NBState state{};
    uint32_t statusBits = 0;
    uint16_t faultBits = 0;
};

using FieldList = std::vector<std::pair<std::string, std::string>>;

// The named fields of a snapshot, in print order.
FieldList DescribeFields(const UpsSnapshot& s);

// Names of the set bits of the status word, and of the fault word.
std::vector<std::string> StatusBitNames(uint32_t statusBits);
std::vector<std::string> FaultBitNames(uint16_t faultBits);

// One line per group of changes between two snapshots ("+name" for a bit
// that came on, "-name" for one that went off); empty when nothing changed.
std::vector<std::string> DescribeChanges(const UpsSnapshot& before, const UpsSnapshot& after);

// Every field of a snapshot, for the first print.
std::vector<std::string> DescribeAll(const UpsSnapshot& s);
