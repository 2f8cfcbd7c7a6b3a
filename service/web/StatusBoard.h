// StatusBoard: the StatusSource the monitoring service hands to its page.
//
// The UPS loop posts a fresh snapshot after each state read and the
// schedule whenever it changes; page requests copy the latest under the
// same short lock. Neither side ever waits for more than one copy.
#pragma once

#include "service/web/StatusSource.h"

#include <mutex>

class StatusBoard : public StatusSource {
public:
    void Post(const StatusSnapshot& state);
    void PostSchedule(const ScheduleSnapshot& schedule);

    StatusSnapshot State() override;
    ScheduleSnapshot Schedule() override;

private:
    std::mutex mutex;
    StatusSnapshot state;
    ScheduleSnapshot schedule;
};
