#include "support/threads/TimeOutClass.h"
#include "support/threads/TmrClass.h"

#include "tests/common/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class CountingTimer : public TmrClass {
public:
    std::atomic<int> ticks{0};
    std::atomic<uint32_t> firstTick{0};
    void OnTimer() override {
        if (ticks++ == 0) firstTick = TickCount();
    }
};

TEST(TimeOutClassTest, ExpiresWhenTheTimeOutHasPassed) {
    TimeOutClass t;
    EXPECT_EQ(1000u, t.TimeOut());
    t.Restart(60000);
    EXPECT_EQ(60000u, t.TimeOut());
    EXPECT_FALSE(t.Expired());
    t.SetTimeOut(0);
    EXPECT_TRUE(t.Expired());
    t.Restart(20);
    EXPECT_TRUE(WaitUntil([&] { return t.Expired(); }));
}

TEST(TmrClassTest, CallsBackWhileEnabledAndTheThreadOutlivesDisable) {
    CountingTimer t;
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(1000u, t.Interval());
    EXPECT_TRUE(t.Thread().Suspended()) << "no thread before the first Enable";

    t.Enable(10);
    EXPECT_TRUE(t.Enabled());
    EXPECT_EQ(10u, t.Interval());
    ASSERT_TRUE(WaitUntil([&] { return t.ticks >= 3; }));

    t.Disable();
    EXPECT_FALSE(t.Enabled());
    SleepMs(50); // lets a callback that was already under way return
    int ticks = t.ticks;
    SleepMs(100);
    EXPECT_EQ(ticks, t.ticks);
    EXPECT_FALSE(t.Thread().Suspended()) << "the thread keeps polling";
    EXPECT_FALSE(t.Terminated());

    t.Enable();
    EXPECT_TRUE(WaitUntil([&] { return t.ticks > ticks; }));
}

TEST(TmrClassTest, SetIntervalZeroChangesNothing) {
    CountingTimer t;
    t.SetInterval(250);
    t.SetInterval(0);
    EXPECT_EQ(250u, t.Interval());
    EXPECT_FALSE(t.Enabled());
}

// Both timers are enabled together with the same interval and touched again
// 1.5 s later: a second Enable leaves the count alone, a new interval
// restarts it, so the second timer's first call comes clearly later.
TEST(TmrClassTest, NewIntervalRestartsTheCountRepeatedEnableDoesNot) {
    CountingTimer enabledTwice, newInterval;
    uint32_t start = TickCount();
    enabledTwice.Enable(2000);
    newInterval.Enable(2000);
    SleepMs(1500);
    enabledTwice.Enable();
    newInterval.SetInterval(2000);
    ASSERT_TRUE(WaitUntil([&] { return enabledTwice.ticks > 0 && newInterval.ticks > 0; }));
    EXPECT_LT(static_cast<int32_t>(enabledTwice.firstTick - start),
              static_cast<int32_t>(newInterval.firstTick - start));
    EXPECT_GE(newInterval.firstTick - start, 3400u);
}

// The timer thread polls on after Disable; destruction must end it.
TEST(TmrClassTest, DestructionEndsThePollingThread) {
    WithinDeadline(
        "timer destructor",
        [] {
            CountingTimer t;
            t.Enable(5);
            WaitUntil([&] { return t.ticks > 0; });
            t.Disable();
            SleepMs(20); // a callback already under way returns
            return 0;
        },
        20000);
}

} // namespace
