#include "support/system/Timing.h"

#include <windows.h>

#include <cmath>

namespace {
// The performance-counter frequency, queried once for the process. Any thread
// that races here stores the same value. 0: not known yet; -1: no counter.
volatile LONGLONG counterFrequency = 0;

LONGLONG Frequency() {
    if (counterFrequency == 0) {
        LARGE_INTEGER f;
        counterFrequency = (QueryPerformanceFrequency(&f) && f.QuadPart > 0) ? f.QuadPart : -1;
    }
    return counterFrequency;
}
} // namespace

// A negative count would turn into a wait of weeks (or INFINITE for -1); it
// sleeps the floor of 1 ms like 0.
void SleepMs(int ms) {
    Sleep(ms <= 0 ? 1 : static_cast<DWORD>(ms));
}

uint32_t TickCount() {
    return GetTickCount();
}

void DelayMicro(int us) {
    if (us == 0) us = 1;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    LONGLONG freq = Frequency();
    if (freq < 0) {
        Sleep(static_cast<DWORD>(std::llround(us * 0.001)));
        return;
    }
    LONGLONG ticks = std::llround(us * 1e-6 * static_cast<double>(freq));
    LARGE_INTEGER now;
    do {
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < ticks);
}

uint32_t MicroTime() {
    LONGLONG freq = Frequency();
    if (freq < 0) return TickCount() * 1000u;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and the remainder separately, so the product never overflows.
    LONGLONG secs = now.QuadPart / freq, rest = now.QuadPart % freq;
    uint64_t us = static_cast<uint64_t>(secs) * 1000000u +
                  static_cast<uint64_t>(std::llround(rest * 1e6 / static_cast<double>(freq)));
    return static_cast<uint32_t>(us);
}
