// The same four functions over the POSIX monotonic clock, so the
// platform-free code that sleeps or measures also builds on the host.
#include "support/system/Timing.h"

#include <time.h>

namespace {
uint64_t MonotonicMicro() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
} // namespace

void SleepMs(int ms) {
    if (ms <= 0) ms = 1;
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

uint32_t TickCount() {
    return static_cast<uint32_t>(MonotonicMicro() / 1000u);
}

void DelayMicro(int us) {
    if (us <= 0) us = 1;
    uint64_t start = MonotonicMicro();
    while (MonotonicMicro() - start < static_cast<uint64_t>(us)) {
    }
}

uint32_t MicroTime() {
    return static_cast<uint32_t>(MonotonicMicro());
}
