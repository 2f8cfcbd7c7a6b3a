// Helpers that keep a thread test from hanging: conditions are awaited with
// a generous deadline, and a call that may block forever runs under a
// watchdog that ends the test program with a message.
#pragma once

#include "support/system/Timing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

const int kDeadlineMs = 10000;

// Polls cond every millisecond; false if it did not hold within ms.
inline bool WaitUntil(const std::function<bool()>& cond, int ms = kDeadlineMs) {
    uint32_t start = TickCount();
    while (!cond()) {
        if (TickCount() - start > static_cast<uint32_t>(ms)) return false;
        SleepMs(1);
    }
    return true;
}

// Runs fn; if it has not returned within ms the program ends, since the
// blocked thread cannot be recovered.
template <typename Fn>
auto WithinDeadline(const char* what, Fn fn, int ms = kDeadlineMs) -> decltype(fn()) {
    auto task = std::make_shared<std::packaged_task<decltype(fn())()>>(fn);
    auto result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready) {
        std::fprintf(stderr, "hang: %s did not return within %d ms\n", what, ms);
        std::fflush(stderr);
        std::_Exit(3);
    }
    return result.get();
}
