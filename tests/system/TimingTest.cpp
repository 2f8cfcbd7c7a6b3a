#include "support/system/Timing.h"

#include "tests/common/Deadline.h"

#include <gtest/gtest.h>

TEST(Timing, SleepMsZeroStillSleeps) {
    uint32_t before = MicroTime();
    SleepMs(0);
    EXPECT_GE(MicroTime() - before, 500u);
}

TEST(Timing, SleepMsNegativeSleepsTheFloor) {
    // A negative count must not become a near-endless wait.
    for (int ms : {-1, -1000})
        WithinDeadline("SleepMs(negative)", [ms] { SleepMs(ms); });
}

TEST(Timing, CountersAdvanceAcrossASleep) {
    // The tick may move in steps of about 16 ms (Wine), so the sleep is
    // long enough for a coarse counter to show most of it.
    uint32_t t0 = TickCount(), u0 = MicroTime();
    SleepMs(60);
    uint32_t dt = TickCount() - t0, du = MicroTime() - u0;
    EXPECT_GE(dt, 30u);
    EXPECT_LT(dt, 5000u);
    EXPECT_GE(du, 50000u);
}

TEST(Timing, DelayMicroWaitsAtLeastItsLength) {
    uint32_t u0 = MicroTime();
    DelayMicro(0);
    DelayMicro(300);
    EXPECT_GE(MicroTime() - u0, 300u);
}
