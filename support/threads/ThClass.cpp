#include "support/threads/ThClass.h"

#include "support/threads/SystemThread.h"

namespace {
// System relative priorities of the levels 0 to 6.
const int kSystemPriority[] = {-15, -2, -1, 0, 1, 2, 15};
} // namespace

ThClass::ThClass() = default;

ThClass::~ThClass() {
    if (created_) {
        Terminate();
        WaitFor(10000);
        if (created_) Kill();
    }
    // A body that has just ended may still be on its last steps in Run:
    // they are short, and the object must outlive them.
    if (handle_ && !parked_) systhread::Wait(handle_, 0);
    if (handle_) systhread::Close(handle_);
}

int ThClass::Run(void* self) {
    ThClass* th = static_cast<ThClass*>(self);
    th->Execute();
    th->OnFinish();
    // Read before the object says "ended": from then on its owner may free
    // it (after WaitFor), so nothing below may call into it.
    const int value = th->ReturnValue();
    th->created_ = false;
    th->suspended_ = true;
    return value;
}

void ThClass::OnFinish() {}

bool ThClass::Terminated() {
    return stopRequest_;
}

void ThClass::SetReturnValue(int value) {
    returnValue_ = value;
}

void ThClass::Resume() {
    if (!suspended_) return;
    if (!created_) {
        stopRequest_ = false;
        created_ = true;
        // The handle of the previous run is released only now: until here a
        // WaitFor that raced with the end of that run could still use it.
        if (handle_) {
            systhread::Close(handle_);
            handle_ = nullptr;
        }
        uint32_t id = 0;
        parked_ = true;
        if (!systhread::CreateSuspended(&ThClass::Run, this, &handle_, &id)) {
            created_ = false;
            return;
        }
        threadId_ = id;
    }
    // Marked running before the thread may run: a body that ends at once
    // then leaves the object in "not started", never in "running".
    suspended_ = false;
    if (systhread::Resume(handle_))
        parked_ = false;
    else
        suspended_ = true;
}

void ThClass::Suspend() {
    if (!created_ || suspended_) return;
    if (systhread::Suspend(handle_)) suspended_ = parked_ = true;
}

void ThClass::Terminate() {
    stopRequest_ = true;
}

int ThClass::WaitFor(int ms) {
    // Waits for the system thread itself, not for the flags: they read
    // "ended" a few steps before the thread is done with the object. The
    // handle of an ended thread answers at once.
    if (handle_ && !parked_) systhread::Wait(handle_, ms);
    return ReturnValue();
}

void ThClass::Kill() {
    if (!created_) return;
    stopRequest_ = true;
    if (handle_) systhread::Kill(handle_, 1);
    created_ = false;
    suspended_ = true;
    OnFinish();
}

void ThClass::SetPriority(int level) {
    if (!created_) return;
    int system = (level >= 0 && level <= 6) ? kSystemPriority[level] : 0;
    if (handle_) systhread::SetPriority(handle_, system);
    priority_ = level;
}

int ThClass::Priority() {
    return priority_;
}

void ThClass::Lock() {
    lock_.Lock();
}

void ThClass::Unlock() {
    lock_.Unlock();
}

int ThClass::ReturnValue() {
    return returnValue_;
}

bool ThClass::Suspended() {
    return suspended_;
}

void* ThClass::Handle() {
    return handle_;
}

uint32_t ThClass::ThreadId() {
    return threadId_;
}

void* ThClass::LockHandle() {
    return lock_.Handle();
}
