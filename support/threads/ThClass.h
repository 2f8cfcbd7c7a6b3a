// ThClass: a worker thread whose body a derived class supplies in Execute.
//
// Resume starts the body on a new system thread (or continues a suspended
// one); the body polls Terminated to learn that Terminate asked it to stop.
// After Execute, OnFinish runs on the same thread and the object returns to
// "not started", so a later Resume runs the body again on a new thread.
// The object carries a re-entrant lock (Lock/Unlock) for the data its body
// shares with other threads. Owners stop the body (Terminate, WaitFor)
// before destroying a derived object.
#pragma once

#include "support/threads/ThLockClass.h"

#include <atomic>
#include <cstdint>

class ThClass {
public:
    ThClass();

    ThClass(const ThClass&) = delete;
    ThClass& operator=(const ThClass&) = delete;

    // The body; its result is not used.
    virtual int Execute() = 0;
    // Runs on the worker right after Execute, or on the caller after Kill.
    virtual void OnFinish();
    virtual bool Terminated();
    virtual void SetReturnValue(int value);
    virtual ~ThClass();
    virtual void Resume();
    virtual void Suspend();
    virtual void Terminate();
    // Waits for the body to end (ms 0: without limit) if it runs, and
    // answers the return value in every case.
    virtual int WaitFor(int ms);
    virtual void Kill();
    // Levels 0 (idle) to 6 (time-critical), 3 normal; only while created.
    virtual void SetPriority(int level);
    virtual int Priority();
    virtual void Lock();
    virtual void Unlock();
    virtual int ReturnValue();
    virtual bool Suspended();
    virtual void* Handle();
    virtual uint32_t ThreadId();
    virtual void* LockHandle();

private:
    static int Run(void* self);

    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> suspended_{true};
    std::atomic<bool> created_{false};
    std::atomic<int> returnValue_{0};
    std::atomic<int> priority_{3};
    ThLockClass lock_;
    std::atomic<uint32_t> threadId_{0};
    // The system thread is held: created suspended or suspended by Suspend,
    // so waiting for it would never end.
    std::atomic<bool> parked_{true};
    void* handle_ = nullptr;
};
