/*
 * Keeps the time-out together with the tick count read at construction and at each Restart.
 */
#include "support/threads/TimeOutClass.h"

#include "support/system/Timing.h"

TimeOutClass::TimeOutClass(uint32_t ms) : timeOut_(ms), start_(TickCount()) {}

TimeOutClass::~TimeOutClass() = default;

void TimeOutClass::SetTimeOut(uint32_t ms) {
    timeOut_ = ms;
}

uint32_t TimeOutClass::TimeOut() {
    return timeOut_;
}

void TimeOutClass::Restart(uint32_t ms) {
    SetTimeOut(ms);
    Restart();
}

void TimeOutClass::Restart() {
    start_ = TickCount();
}

bool TimeOutClass::Expired() {
    // Across the wrap, a start of 0xFFFFFF00 and a now of 0x10 give 0x110, that is 272 ticks.
    return static_cast<uint32_t>(TickCount() - start_) >= timeOut_;
}
