// TimeOutClass: a millisecond time-out over the system tick counter.
//
// Restart takes the current tick; Expired answers whether the counter has
// advanced by at least the time-out since. The difference is taken in 32-bit
// unsigned arithmetic, so the answer stays right across the wrap of the tick
// counter (every 49.7 days). Both values may be read by one thread while
// another changes them.
#pragma once

#include <atomic>
#include <cstdint>

class TimeOutClass {
public:
    explicit TimeOutClass(uint32_t ms = 1000);
    virtual ~TimeOutClass();

    virtual void SetTimeOut(uint32_t ms);
    virtual uint32_t TimeOut();
    virtual void Restart(uint32_t ms);
    virtual void Restart();
    virtual bool Expired();

private:
    std::atomic<uint32_t> timeOut_;
    std::atomic<uint32_t> start_;
};
