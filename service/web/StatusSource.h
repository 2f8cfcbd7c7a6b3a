// StatusSource: what the monitoring service tells its status page.
//
// The page's server runs on threads of its own and asks the service for a
// snapshot at each request; the service answers with a copy it keeps under a
// short lock, so a page request never waits for the UPS and the UPS loop
// never waits for a browser. The logs are not part of the snapshot: the page
// reads them from the UPS directory itself (LogFiles).
#pragma once

#include "upslib/protocol/NBState.h"

#include <cstdint>
#include <string>

// Event codes of the event log run from 1 to kEventKinds (StatusJson names
// them).
constexpr int kEventKinds = 14;

struct StatusSnapshot {
    int32_t time = 0;     // local timestamp of the snapshot (seconds since 1970)
    bool haveUps = false; // false while no UPS driver runs (library missing)
    bool link = false;    // the UPS answers
    bool onBattery = false;
    // Pending shutdown: reason code of the event log (0 none, 1 autonomy,
    // 2 low battery, 3 scheduled, 4 local, 5 command) and seconds left.
    int shutdownReason = 0;
    int32_t shutdownLeft = -1;
    int32_t onBatterySince = -1; // local timestamp, -1 when on mains
    // What GetNBState handed over.
    uint32_t modelMask = 0;
    NBState state{};
    uint32_t statusBits = 0;
    uint16_t faultBits = 0;
    // Events logged since the service started, by code (index 0 unused).
    uint32_t eventCounts[kEventKinds + 1] = {};
};

struct ScheduleSnapshot {
    // Local timestamps, -1 when none.
    int32_t nextPowerOff = -1;
    int32_t nextPowerOn = -1;
    int32_t nextDischarge = -1;
};

class StatusSource {
public:
    virtual ~StatusSource() = default;
    // Called from the page's threads, possibly several at once: must copy
    // and return quickly.
    virtual StatusSnapshot State() = 0;
    virtual ScheduleSnapshot Schedule() = 0;
};
