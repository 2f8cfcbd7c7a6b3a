// NBThread: the polling thread of one driver.
//
// Runs the driver's Run() loop until Terminate() is asked for; its lock is
// the driver lock.
#pragma once

#include "support/threads/ThClass.h"

class GenNB;

class NBThread : public ThClass {
public:
    explicit NBThread(GenNB* owner) : driver(owner) {}
    int Execute() override;
    bool Terminated() override { return ThClass::Terminated(); }
    ~NBThread() override = default;

    GenNB* driver;
};
