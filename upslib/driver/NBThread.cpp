/*
 * Thread body: runs the owner driver's Run loop, or returns 0 at once without a driver.
 */
#include "upslib/driver/NBThread.h"

#include "upslib/driver/GenNB.h"

int NBThread::Execute() {
    if (driver) driver->Run();
    return 0;
}
