/*
 * Drives ThClass through its life cycle. Resume starts or restarts the body on another thread.
 * Terminate only sets a flag that the body must poll. WaitFor blocks until the thread is done with
 * the object and returns the return value, Kill ends the thread from outside and runs OnFinish on
 * the caller, and the destructor stops a polling body. Worker is the shared test body, and its
 * atomics let the main thread watch its progress. The file also checks the priority mapping,
 * Windows-only suspension, and that ThLockClass is reentrant for its holder.
 */
#include "support/threads/ThClass.h"
#include "support/threads/ThLockClass.h"

#include "tests/common/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A body that counts its passes; it stops on Terminate when it polls, or
// when released.
class Worker : public ThClass {
public:
    // When poll is false the body ignores Terminate, and only release ends it.
    std::atomic<bool> poll{true};
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    std::atomic<long> passes{0};
    std::atomic<bool> sawStopAtStart{false};
    std::atomic<int> finishes{0};
    // Plain members, written by OnFinish and read only after WaitFor or Kill has returned.
    std::thread::id finishThread;
    int valueOnFinish = -1;

    // Terminate stops a polling body and release stops one with poll off; WaitFor(0) then blocks
    // until the thread is done with the object, before any member is destroyed.
    ~Worker() override {
        Terminate();
        release = true;
        WaitFor(0);
    }

    int Execute() override {
        runs++;
        // Records whether a stop request was still pending when the body began, which is used to
        // check that Resume clears it.
        sawStopAtStart = Terminated();
        while (!release && !(poll && Terminated())) {
            passes++;
            SleepMs(1);
        }
        return 0;
    }
    void OnFinish() override {
        finishThread = std::this_thread::get_id();
        // A negative valueOnFinish leaves the return value as Execute set it; otherwise it
        // overrides that value, which is what the exit-code check reads.
        if (valueOnFinish >= 0) SetReturnValue(valueOnFinish);
        finishes++;
    }
};

// Running is taken as "not suspended", the only state query ThClass offers here.
bool Running(ThClass& th) {
    return !th.Suspended();
}

TEST(ThClassTest, WaitForReturnsAtOnceWhenNothingRuns) {
    Worker w;
    // WaitFor on a thread that was never started returns the current return value at once: 0 by
    // default, and 7 after SetReturnValue.
    EXPECT_EQ(0, WithinDeadline("WaitFor before start", [&] { return w.WaitFor(0); }));
    w.SetReturnValue(7);
    EXPECT_EQ(7, WithinDeadline("WaitFor before start", [&] { return w.WaitFor(0); }));
    EXPECT_TRUE(w.Suspended());
    EXPECT_EQ(0, w.runs);
}

TEST(ThClassTest, ResumeRunsTheBodyAndWaitForWaitsWithoutLimit) {
    Worker w;
    w.valueOnFinish = 42;
    w.Resume();
    ASSERT_TRUE(WaitUntil([&] { return w.passes > 0; }));
    EXPECT_FALSE(w.Suspended());
    EXPECT_NE(nullptr, w.Handle());
    EXPECT_NE(0u, w.ThreadId());

    // The body ends only some time after the wait began.
    std::thread stopper([&] {
        // The delay makes sure WaitFor(0) is already blocking when Terminate arrives, so the wait
        // must have no time limit.
        SleepMs(100);
        w.Terminate();
    });
    EXPECT_EQ(42, WithinDeadline("WaitFor(0)", [&] { return w.WaitFor(0); }));
    stopper.join();
    EXPECT_TRUE(w.Suspended());
    EXPECT_EQ(1, w.finishes);
    // OnFinish ran on the worker thread, not on the thread that called WaitFor.
    EXPECT_NE(std::this_thread::get_id(), w.finishThread);
#ifdef _WIN32
    // The exit code is the return value as it stood after OnFinish.
    DWORD code = 0;
    // The handle stays usable after the thread ended, so its exit code can still be read.
    ASSERT_TRUE(GetExitCodeThread(w.Handle(), &code));
    EXPECT_EQ(42u, code);
#endif
}

TEST(ThClassTest, ResumeOnARunningThreadDoesNothing) {
    Worker w;
    w.Resume();
    ASSERT_TRUE(WaitUntil([&] { return w.passes > 0; }));
    void* handle = w.Handle();
    w.Resume();
    EXPECT_EQ(handle, w.Handle());
    w.Terminate();
    WithinDeadline("WaitFor", [&] { return w.WaitFor(0); });
    EXPECT_EQ(1, w.runs);
}

TEST(ThClassTest, ResumeAfterTheBodyEndedRunsItAgainWithTheStopRequestCleared) {
    Worker w;
    for (int round = 1; round <= 2; round++) {
        w.Resume();
        // runs reaching round shows that the second Resume started a fresh body, and
        // sawStopAtStart being false shows that the earlier Terminate was cleared.
        ASSERT_TRUE(WaitUntil([&] { return w.runs == round; }));
        EXPECT_FALSE(w.sawStopAtStart) << "round " << round;
        w.Terminate();
        WithinDeadline("WaitFor", [&] { return w.WaitFor(0); });
        EXPECT_TRUE(w.Suspended());
    }
    EXPECT_EQ(2, w.finishes);
}

// A body that ends at once must leave the object "not started", however the
// two threads interleave, so that it can be started again.
TEST(ThClassTest, ABodyThatEndsAtOnceCanBeStartedAgain) {
    struct Quick : ThClass {
        std::atomic<int> runs{0};
        int Execute() override {
            runs++;
            return 0;
        }
    } q;
    for (int i = 1; i <= 50; i++) {
        q.Resume();
        // Fifty rounds give the start and the immediate end many chances to interleave; each round
        // must reach Suspended before the next Resume.
        ASSERT_TRUE(WaitUntil([&] { return q.runs == i && q.Suspended(); })) << "run " << i;
        WithinDeadline("WaitFor", [&] { return q.WaitFor(0); });
    }
}

// An owner frees the object as soon as WaitFor returned (the UPS driver's
// Stop does): the thread must be done with it by then, even when it reads
// "ended" while its last steps are slow. A step that comes too late finds
// the object destroyed (on Windows it would call through freed memory).
thread_local bool inBody = false;
std::atomic<bool> slowEndDestroyed{false}, slowEndLate{false};
TEST(ThClassTest, WaitForReturnsOnlyOnceTheThreadIsDoneWithTheObject) {
    struct SlowEnd : ThClass {
        std::atomic<bool> ran{false};
        // Sets a global flag rather than a member, because a member could not be read after
        // delete.
        ~SlowEnd() override { slowEndDestroyed = true; }
        int Execute() override {
            inBody = true;
            ran = true;
            return 0;
        }
        // Only calls made on the body's own thread are slowed, since inBody is thread_local, so
        // this stands for slow final steps taken after Execute returned.
        int ReturnValue() override {
            if (inBody) {
                SleepMs(30);
                if (slowEndDestroyed) slowEndLate = true;
            }
            return ThClass::ReturnValue();
        }
    };
    // Runs once with WaitFor before delete and once with delete alone, where the destructor has to
    // do the waiting.
    for (bool waitFirst : {true, false}) {
        for (int i = 0; i < 5; i++) {
            slowEndDestroyed = false;
            SlowEnd* s = new SlowEnd;
            s->Resume();
            ASSERT_TRUE(WaitUntil([&] { return s->ran && s->Suspended(); })) << "run " << i;
            if (waitFirst) WithinDeadline("WaitFor", [&] { return s->WaitFor(0); });
            WithinDeadline("destructor", [&] {
                delete s;
                return 0;
            });
            // Gives a late 30 ms step time to run and to set slowEndLate if it came after
            // destruction.
            SleepMs(60);
            ASSERT_FALSE(slowEndLate) << (waitFirst ? "after WaitFor, run " : "run ") << i;
        }
    }
}

TEST(ThClassTest, TerminateAloneDoesNotStopABodyThatDoesNotPoll) {
    Worker w;
    w.poll = false;
    w.Resume();
    ASSERT_TRUE(WaitUntil([&] { return w.passes > 0; }));
    w.Terminate();
    EXPECT_TRUE(w.Terminated());
    // With poll off, WaitFor(200) returns after its limit while the body is still running and
    // OnFinish has not been called.
    w.WaitFor(200);
    EXPECT_TRUE(Running(w));
    EXPECT_EQ(0, w.finishes);
    w.release = true;
    WithinDeadline("WaitFor", [&] { return w.WaitFor(0); });
    EXPECT_EQ(1, w.finishes);
}

TEST(ThClassTest, KillEndsTheThreadAndRunsOnFinishOnTheCaller) {
    Worker w;
    w.poll = false;
    w.Resume();
    ASSERT_TRUE(WaitUntil([&] { return w.passes > 0; }));
    void* handle = w.Handle();
    std::thread::id caller = WithinDeadline("Kill", [&] {
        // The caller's id is taken inside the same lambda, so it names the thread that ran Kill
        // and OnFinish.
        w.Kill();
        return std::this_thread::get_id();
    });
    EXPECT_TRUE(w.Suspended());
    EXPECT_TRUE(w.Terminated());
    EXPECT_EQ(1, w.finishes);
    EXPECT_EQ(caller, w.finishThread);
    long passes = w.passes;
    SleepMs(50);
    // The pass count no longer moves, so the thread really ended.
    EXPECT_EQ(passes, w.passes);
    // WaitFor after Kill returns 0 at once, because OnFinish here left the return value unchanged.
    EXPECT_EQ(0, WithinDeadline("WaitFor after Kill", [&] { return w.WaitFor(0); }));
#ifdef _WIN32
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(handle, &code));
    // After Kill the Windows exit code is 1, not the body's return value.
    EXPECT_EQ(1u, code);
#else
    (void)handle;
#endif
    // A second Kill has nothing to end.
    w.Kill();
    EXPECT_EQ(1, w.finishes);
}

std::atomic<int> pollerStarted{0}, pollerEnded{0};

// The base destructor asks a body that is still running to stop, and waits.
TEST(ThClassTest, DestructionStopsABodyThatPolls) {
    struct Poller : ThClass {
        int Execute() override {
            pollerStarted++;
            while (!Terminated())
                SleepMs(1);
            pollerEnded++;
            return 0;
        }
    };
    // Creation, start and delete all run under a 20 s deadline, so a destructor that never stops
    // the body fails the test instead of hanging it.
    WithinDeadline(
        "destructor",
        [&] {
            ThClass* p = new Poller;
            p->Resume();
            WaitUntil([&] { return pollerStarted > 0; });
            delete p;
            return 0;
        },
        20000);
    EXPECT_EQ(1, pollerEnded);
}

TEST(ThClassTest, PriorityIsAppliedOnlyToACreatedThread) {
    Worker w;
    // Before the thread exists, SetPriority(5) has no effect: Priority stays at 3 and the new
    // thread runs at normal priority.
    w.SetPriority(5);
    EXPECT_EQ(3, w.Priority());
    w.Resume();
    ASSERT_TRUE(WaitUntil([&] { return w.passes > 0; }));
#ifdef _WIN32
    EXPECT_EQ(THREAD_PRIORITY_NORMAL, GetThreadPriority(w.Handle()));
#endif
    struct Case {
        int level;
        int system;
    };
    // Levels 0 to 6 map onto seven system priorities; the out-of-range levels 9 and -1 are
    // reported back as given, while the thread runs at priority 0.
    const Case cases[] = {{0, -15}, {1, -2}, {2, -1}, {3, 0}, {4, 1},
                          {5, 2},   {6, 15}, {9, 0},  {-1, 0}};
    for (const Case& c : cases) {
        w.SetPriority(c.level);
        EXPECT_EQ(c.level, w.Priority());
#ifdef _WIN32
        EXPECT_EQ(c.system, GetThreadPriority(w.Handle())) << "level " << c.level;
#endif
    }
}

#ifdef _WIN32
TEST(ThClassTest, SuspendHoldsTheBodyAndWaitForDoesNotWaitForIt) {
    Worker w;
    w.Resume();
    ASSERT_TRUE(WaitUntil([&] { return w.passes > 0; }));
    w.Suspend();
    EXPECT_TRUE(w.Suspended());
    long passes = w.passes;
    // WaitFor on a suspended thread returns 0 at once instead of waiting for the held body.
    EXPECT_EQ(0, WithinDeadline("WaitFor while suspended", [&] { return w.WaitFor(0); }));
    SleepMs(50);
    EXPECT_EQ(passes, w.passes);
    w.Resume();
    EXPECT_FALSE(w.Suspended());
    EXPECT_TRUE(WaitUntil([&] { return w.passes > passes; }));
    EXPECT_EQ(1, w.runs);
}
#endif

TEST(ThClassTest, LockHandleIsTheLocksCriticalSection) {
    Worker w;
    // LockHandle exists before any thread starts, and two Locks followed by two Unlocks on one
    // thread show that the lock is reentrant.
    EXPECT_NE(nullptr, w.LockHandle());
    w.Lock();
    w.Lock();
    w.Unlock();
    w.Unlock();
}

TEST(ThLockClassTest, ReentrantForItsHolderExclusiveForOthers) {
    ThLockClass lock;
    std::atomic<bool> otherHasIt{false};
    lock.Lock();
    lock.Lock();
    std::thread other([&] {
        lock.Lock();
        otherHasIt = true;
        lock.Unlock();
    });
    // The sleeps give the other thread time to take the lock if it could; releasing one of two
    // holds still keeps it from that thread.
    SleepMs(50);
    EXPECT_FALSE(otherHasIt);
    lock.Unlock();
    SleepMs(50);
    EXPECT_FALSE(otherHasIt) << "held once more, still the holder's";
    lock.Unlock();
    EXPECT_TRUE(WaitUntil([&] { return otherHasIt.load(); }));
    other.join();
    EXPECT_NE(nullptr, lock.Handle());
}

} // namespace
