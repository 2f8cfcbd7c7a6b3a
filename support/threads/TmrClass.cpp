/*
 * Runs a timer on its own ThTimer thread. Enable starts that thread and restarts the count, and
 * while the timer is enabled the thread calls the owner's OnTimer each time the count expires.
 * Restarts of the count and changes to enabled_ are made under the thread's lock.
 */
#include "support/threads/TmrClass.h"

#include "support/system/Timing.h"

ThTimer::ThTimer(TmrClass* owner) : owner_(owner) {}

ThTimer::~ThTimer() = default;

int ThTimer::Execute() {
    while (!Terminated()) {
        if (owner_->Enabled() && owner_->timeOut_.Expired()) {
            owner_->OnTimer();
            Lock();
            owner_->timeOut_.Restart();
            Unlock();
        }
        SleepMs(0);
    }
    return 0;
}

TmrClass::TmrClass() : timeOut_(1000), thread_(this) {
    timeOut_.SetTimeOut(1000);
}

TmrClass::~TmrClass() {
    // Each step does nothing when the thread was never started.
    thread_.Terminate();
    thread_.WaitFor(10000);
    thread_.Kill();
}

bool TmrClass::Terminated() {
    return thread_.Terminated();
}

void TmrClass::SetInterval(uint32_t ms) {
    if (ms == 0) return;
    bool wasEnabled = Enabled();
    // Disabling and enabling again restarts the count, so the next tick is measured afresh under
    // the new interval.
    if (wasEnabled) Disable();
    timeOut_.SetTimeOut(ms);
    if (wasEnabled) Enable();
}

uint32_t TmrClass::Interval() {
    return timeOut_.TimeOut();
}

void TmrClass::Enable(uint32_t ms) {
    SetInterval(ms);
    Enable();
}

void TmrClass::Enable() {
    if (Enabled()) return;
    thread_.Resume();
    thread_.Lock();
    // Done under the same lock as the restart in Execute.
    timeOut_.Restart();
    enabled_ = true;
    thread_.Unlock();
}

void TmrClass::Disable() {
    if (!Enabled()) return;
    thread_.Lock();
    enabled_ = false;
    thread_.Unlock();
}

bool TmrClass::Enabled() {
    return enabled_;
}

ThTimer& TmrClass::Thread() {
    return thread_;
}
