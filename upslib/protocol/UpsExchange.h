// UpsExchange: request/reply exchanges with one UPS over an UpsLink.
//
// One request of 6 bytes, a fixed pause, then a reply of exactly n + 1 bytes
// read within the line's time-out, the port purged before every request and
// after every reply. On top of that: identification, range reads that feed
// the model description's variables, a full reading pass, start-up writes
// and single register writes. Nothing here takes the driver lock: callers
// hand in the family number and the range list they copied under it.
#pragma once

#include "upslib/protocol/ProtocolSettings.h"

#include <cstdint>
#include <vector>

class ModelDescription;
class UpsLink;
struct InitEntry;
struct RangeEntry;

class UpsExchange {
public:
    UpsExchange(UpsLink& link, const ProtocolSettings& settings)
        : link_(link), settings_(settings) {}

    // Purge, write the frame, flush; all three must succeed.
    bool SendRequest(int model, uint8_t code, uint8_t value, int address);
    // Reads n + 1 bytes into buffer (which holds at least n + 1); succeeds
    // only for a complete reply whose status byte is not a refusal.
    bool ReadReply(uint8_t* buffer, int n);

    // Asks for the family; only the second reply counts (or the first when a
    // single try is allowed). Returns the family number, or -1.
    int Identify(int model);

    // Reads one address range into the variables of the description.
    bool ReadRange(ModelDescription& description, int model, int address, int length, int type);
    // Reads every range, each up to `retries` times; false at the first
    // range that never answered.
    bool ReadRanges(ModelDescription& description, int model,
                    const std::vector<RangeEntry>& ranges);

    // Sends one start-up (or end) entry; results are not checked.
    void ApplyInitEntry(const ModelDescription& description, int model, const InitEntry& entry);

    // Writes value with code into the named variable's register and reads the
    // one-byte acknowledgement. Returns 1 when both succeeded, 0 when either
    // failed, -1 when the description lacks the variable (nothing sent).
    int WriteVariable(const ModelDescription& description, int model, const char* variable,
                      uint8_t code, uint8_t value);

    const ProtocolSettings& Settings() const { return settings_; }

private:
    UpsLink& link_;
    ProtocolSettings settings_;
};
