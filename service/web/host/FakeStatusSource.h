// FakeStatusSource: a scripted UPS state for the stand-alone page host.
//
// State() reads the file it was given at every call, so a test changes what
// the page shows by rewriting that file. One "name=value" per line; missing
// names keep the defaults of a healthy UPS on mains:
//   haveUps link onBattery onBatterySince shutdownReason shutdownLeft
//   model subModel name firmware vin vout current power frequency vbat
//   charge temp status faults (words, decimal or 0x hex) countdown
//   powerOn powerOff nextPowerOff nextPowerOn nextDischarge
// Timestamps are local; "now+N" means N seconds from now.
#pragma once

#include "service/web/StatusSource.h"

#include <string>

class FakeStatusSource : public StatusSource {
public:
    explicit FakeStatusSource(std::string file) : file(std::move(file)) {}
    StatusSnapshot State() override;
    ScheduleSnapshot Schedule() override;

private:
    std::string file;
};
