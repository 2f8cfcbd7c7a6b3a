// TmrClass: a periodic timer whose callback OnTimer runs on a thread of its
// own, and ThTimer, that thread.
//
// The thread polls every millisecond; when the timer is enabled and its
// interval has passed it calls OnTimer (without any lock held) and restarts
// the count after the callback returned. The period is thus the interval
// plus the callback's own time plus up to one polling step. Disable only
// stops the calls: the thread keeps polling until the timer is destroyed.
// A callback may still be under way when Disable returns, so a derived
// timer whose callback uses its own members stops the thread
// (Thread().Terminate(), Thread().WaitFor(0)) before its part is destroyed.
#pragma once

#include "support/threads/ThClass.h"
#include "support/threads/TimeOutClass.h"

#include <atomic>
#include <cstdint>

class TmrClass;

class ThTimer : public ThClass {
public:
    explicit ThTimer(TmrClass* owner);
    int Execute() override;
    ~ThTimer() override;

private:
    TmrClass* owner_;
};

class TmrClass {
public:
    TmrClass();

    TmrClass(const TmrClass&) = delete;
    TmrClass& operator=(const TmrClass&) = delete;

    virtual void OnTimer() = 0;
    virtual bool Terminated();
    virtual ~TmrClass();
    // 0 is ignored; a new interval on an enabled timer restarts the count.
    virtual void SetInterval(uint32_t ms);
    virtual uint32_t Interval();
    virtual void Enable(uint32_t ms);
    virtual void Enable();
    virtual void Disable();
    virtual bool Enabled();
    virtual ThTimer& Thread();

private:
    friend class ThTimer;

    std::atomic<bool> enabled_{false};
    TimeOutClass timeOut_;
    ThTimer thread_;
};
