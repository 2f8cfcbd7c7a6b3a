/*
 * Keeps the latest snapshot, schedule and event counts under one mutex. Posts replace the stored
 * copy, and readers take a copy.
 */
#include "service/web/StatusBoard.h"

#include <algorithm>
#include <iterator>

void StatusBoard::Post(const StatusSnapshot& s) {
    std::lock_guard<std::mutex> g(mutex);
    state = s;
}

void StatusBoard::PostSchedule(const ScheduleSnapshot& s) {
    std::lock_guard<std::mutex> g(mutex);
    schedule = s;
}

void StatusBoard::CountEvent(int code) {
    // The range check runs before locking, so an out-of-range code never indexes counts.
    if (code < 1 || code > kEventKinds) return;
    std::lock_guard<std::mutex> g(mutex);
    ++counts[code];
}

StatusSnapshot StatusBoard::State() {
    std::lock_guard<std::mutex> g(mutex);
    StatusSnapshot s = state;
    // Overwrites whatever eventCounts the posted snapshot held with the board's counters at
    // indices 0..kEventKinds.
    std::copy(std::begin(counts), std::end(counts), std::begin(s.eventCounts));
    return s;
}

ScheduleSnapshot StatusBoard::Schedule() {
    std::lock_guard<std::mutex> g(mutex);
    return schedule;
}
