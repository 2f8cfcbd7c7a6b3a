// Sleeping and timing: the library's notion of time.
//
// SleepMs sleeps with a one-millisecond floor, TickCount is the system's
// wrapping millisecond counter, DelayMicro busy-waits for delays far below a
// millisecond and MicroTime is a wrapping microsecond counter. Callers compare
// differences of two readings, never absolute values.
#pragma once

#include <cstdint>

// ms 0 (or below) sleeps 1 ms.
void SleepMs(int ms);
uint32_t TickCount();
void DelayMicro(int us);
uint32_t MicroTime();
