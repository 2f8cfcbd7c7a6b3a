// StatusBoard: the StatusSource the monitoring service hands to its page.
//
// The UPS loop posts a fresh snapshot after each state read and the
// schedule whenever it changes; page requests copy the latest under the
// same short lock. Neither side ever waits for more than one copy. The board
// also counts the events the service logs, for the metrics' counters; the
// loop's snapshot does not carry them, State() adds them.
#pragma once

#include "service/web/StatusSource.h"

#include <mutex>

class StatusBoard : public StatusSource {
public:
    void Post(const StatusSnapshot& state);
    void PostSchedule(const ScheduleSnapshot& schedule);
    // One more event of this code; codes outside 1..kEventKinds are ignored.
    void CountEvent(int code);

    StatusSnapshot State() override;
    ScheduleSnapshot Schedule() override;

private:
    std::mutex mutex;
    StatusSnapshot state;
    ScheduleSnapshot schedule;
    uint32_t counts[kEventKinds + 1] = {};
};
